#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The tool's settings. Code names a setting by its SettingKey; section and key names
// exist for the settings file and for what a user types on the command line.
enum class SettingKey {
    ServerName,
    UserId,
    Password,
    DbName,
    SheetFolder,
    Printer,
    PdfCopy,
    HistoryFolder,
    HoldWait,
    Offices
};

struct SettingKeyInfo {
    SettingKey key;
    const char* section;
    const char* name;
    // Kept encrypted, and taken only from the user's own file, never from system-wide
    // defaults.
    bool isPassword;
    // What the setting reads as when neither the user nor the system has a value.
    const char* defaultValue;
};

// In the order of SettingKey. The store upper-cases the names in its file, so the
// spelling here only has to match without regard to case.
inline constexpr std::array<SettingKeyInfo, 10> kSettingKeys{{
    {SettingKey::ServerName, "SERVER", "NAME", false, ""},
    {SettingKey::UserId, "SERVER", "USERID", false, ""},
    {SettingKey::Password, "SERVER", "PASSWORD", true, ""},
    {SettingKey::DbName, "DATABASE", "DBNAME", false, ""},
    {SettingKey::SheetFolder, "DIRSET", "POPATH", false, ""},
    {SettingKey::Printer, "PRINTER", "DefPrinter", false, ""},
    // "1": every printed sheet's PDF is kept as "<PO>.pdf" beside "<PO>.xls"; empty or
    // anything else: none is kept (see SettingIsOn).
    {SettingKey::PdfCopy, "DIRSET", "PDFCOPY", false, "0"},
    // A folder the office shares for its print record: each desktop appends its own
    // history to "<user>@<host>.jsonl" there and reads everyone's (SharedHistory);
    // empty: the history stays the user's own.
    {SettingKey::HistoryFolder, "HISTORY", "SharedFolder", false, ""},
    // Seconds a run that marks waits for a PO another run holds before it passes
    // over it (see POHold).
    {SettingKey::HoldWait, "PRINT", "HoldWaitSeconds", false, "30"},
    // The most offices a big batch makes its sheets in at once (OfficePool); empty or
    // 0: as many as the machine's cores and memory allow; 1: the tool's one office.
    {SettingKey::Offices, "PRINT", "Offices", false, ""},
}};

constexpr const SettingKeyInfo& SettingInfo(SettingKey key) {
    return kSettingKeys[static_cast<std::size_t>(key)];
}

static_assert([] {
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i)
        if (static_cast<std::size_t>(kSettingKeys[i].key) != i)
            return false;
    return true;
}());

// The setting a section and key name, matched without regard to case; none for names
// that are not one of the table's.
std::optional<SettingKey> FindSettingKey(const QString& section, const QString& key);

// A setting that is a switch: on only for "1", so that an empty or missing value, and
// anything typed by hand that is not "1", leaves it off.
inline bool SettingIsOn(const QString& value) {
    return value.trimmed() == QLatin1String("1");
}
