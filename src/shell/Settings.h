#pragma once

#include "Result.h"

#include <QString>

// The per-user settings store under gAppName. Section and key match without regard
// to letter case; values come back exactly as written. SERVER/PASSWORD is kept
// encrypted and reads back in clear; an unreadable protected password is a failure
// with ErrorCode::PasswordUnreadable (never garbage, never the stored bytes).
Result<QString> ReadSetting(const QString& section, const QString& key);
Status WriteSetting(const QString& section, const QString& key, const QString& value);

// Where the store of the current gAppName lives (for messages and tests).
QString SettingsFilePath();
