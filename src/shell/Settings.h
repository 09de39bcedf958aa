#pragma once

#include "shell/Result.h"
#include "shell/SettingKey.h"

#include <QString>
#include <QStringList>

#include <functional>

// The settings store under gAppName: the user's own file, over system-wide defaults.
//
// A setting reads as the user's own value, an empty one included; where the user has
// no value of their own, as the first system-wide file that has a value for it; else
// as its default from the table. The password is the user's alone: never taken from a
// system file. Values come back exactly as written. The password is kept encrypted and
// reads back in clear; an unreadable protected password is a failure with
// ErrorCode::PasswordUnreadable (never garbage, never the stored bytes). A settings
// folder that is not the user's own is a failure too: another account could decide
// where the password goes.
Result<QString> ReadSetting(SettingKey key);
// Writes the user's own value and nothing else: every other line of the user's file
// stays as it was. A value equal to the system-wide default is kept as no value of the
// user's own, so the user follows when the default changes later; any other value,
// empty text included, is the user's own and wins over the default. A failure leaves
// the file unchanged; success means the setting reads back as written. A password no
// connection can carry is refused (see CheckPasswordStorable).
Status WriteSetting(SettingKey key, const QString& value);
// Drops the user's own value, so that the setting reads as the default again and
// follows it. Nothing is written where the user has no value of their own.
Status UnsetSetting(SettingKey key);

// Where the value in force comes from.
enum class SettingOrigin {
    User,    // the user's own value (file: the user's settings file)
    System,  // a system-wide default (file: the defaults file that gave it)
    Default, // neither has one: the table's default (no file)
};
struct SettingInForce {
    QString value;
    SettingOrigin origin = SettingOrigin::Default;
    QString file;
};
// ReadSetting, with where its value comes from.
Result<SettingInForce> ReadSettingInForce(SettingKey key);

// The same by section and key names, as a user types them: matched without regard to
// letter case, the table's settings' names onto it; any other names address an
// entry of their own.
Result<QString> ReadSetting(const QString& section, const QString& key);
Result<SettingInForce> ReadSettingInForce(const QString& section, const QString& key);
Status WriteSetting(const QString& section, const QString& key, const QString& value);
Status UnsetSetting(const QString& section, const QString& key);

// Whether a password can be stored: a connection string cannot carry '}' (nor NUL), so
// such a password is refused before anything is written.
Status CheckPasswordStorable(const QString& password);

// Where the user's store of the current gAppName lives (for messages and tests).
QString SettingsFilePath();
// The system-wide defaults of the current gAppName, the first one winning:
// <dir>/tavlo/<gAppName>.ini for each folder of $XDG_CONFIG_DIRS (default /etc/xdg).
// A file that someone other than root or the user could change, or that is no regular
// file, or that cannot be read, is not read (with a warning).
QStringList SystemSettingsFilePaths();

// Test hook: sees every read and write as the caller named it, in call order, so
// tests can check which entries an action reads or writes and in what order.
using SettingsTrace = std::function<void(bool write, const QString& section, const QString& key)>;
void SetSettingsTraceForTesting(SettingsTrace trace);
