/*
 * Joins the two stored settings with the located template path, stopping at the first failed read.
 */
#include "PrintSettings.h"

#include "Settings.h"
#include "TemplateLocation.h"

#include <QCoreApplication>

Result<PrintSettings> PrintSettings::read() {
    const auto folder = ReadSetting(SettingKey::SheetFolder);
    if (!folder)
        return folder.error();
    const auto printer = ReadSetting(SettingKey::Printer);
    // Tests the read, not the text: an empty name passes.
    if (!printer)
        return printer.error();
    return PrintSettings{*folder, *printer, installedTemplate()};
}

QString PrintSettings::installedTemplate() {
    // Needs an existing QCoreApplication; without one Qt returns an empty path.
    return TemplateLocation::find(QCoreApplication::applicationDirPath());
}
