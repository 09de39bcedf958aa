#include "PrintSettings.h"

#include "Settings.h"
#include "TemplateLocation.h"

#include <QCoreApplication>

Result<PrintSettings> PrintSettings::read() {
    const auto folder = ReadSetting(QStringLiteral("DIRSET"), QStringLiteral("POPATH"));
    if (!folder)
        return folder.error();
    const auto printer = ReadSetting(QStringLiteral("PRINTER"), QStringLiteral("Defprinter"));
    if (!printer)
        return printer.error();
    return PrintSettings{*folder, *printer, installedTemplate()};
}

QString PrintSettings::installedTemplate() {
    return TemplateLocation::find(QCoreApplication::applicationDirPath());
}
