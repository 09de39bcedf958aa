#include "print/PrintSettings.h"

#include "sheet/TemplateLocation.h"
#include "shell/Settings.h"

#include <QCoreApplication>

Result<PrintSettings> PrintSettings::read() {
    const auto folder = ReadSetting(SettingKey::SheetFolder);
    if (!folder)
        return folder.error();
    const auto printer = ReadSetting(SettingKey::Printer);
    if (!printer)
        return printer.error();
    const auto pdfCopy = ReadSetting(SettingKey::PdfCopy);
    if (!pdfCopy)
        return pdfCopy.error();
    return PrintSettings{*folder, *printer, installedTemplate(), SettingIsOn(*pdfCopy)};
}

QString PrintSettings::installedTemplate() {
    return TemplateLocation::find(QCoreApplication::applicationDirPath());
}
