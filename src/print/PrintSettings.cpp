#include "print/PrintSettings.h"

#include "sheet/TemplateLocation.h"
#include "shell/MessageText.h"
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

Result<std::chrono::seconds> PrintSettings::holdWait() {
    const auto text = ReadSetting(SettingKey::HoldWait);
    if (!text)
        return text.error();
    // An empty value (a settings file that names every key, or a box left empty) is
    // the default wait, not "no wait": a run must not skip held POs at once unasked.
    const QString given = text->trimmed().isEmpty()
                              ? QString::fromLatin1(SettingInfo(SettingKey::HoldWait).defaultValue)
                              : text->trimmed();
    bool ok = false;
    const int seconds = given.toInt(&ok);
    if (!ok || seconds < 0 || seconds > 3600)
        return Error{
            ErrorCode::SettingValue,
            QStringLiteral("設定 PRINT HoldWaitSeconds の値「%1」は使えません。0 から 3600 "
                           "までの秒数を指定してください。")
                .arg(Displayed(*text))};
    return std::chrono::seconds(seconds);
}

QString PrintSettings::installedTemplate() {
    return TemplateLocation::find(QCoreApplication::applicationDirPath());
}
