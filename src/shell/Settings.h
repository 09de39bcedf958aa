#pragma once

#include "Result.h"

#include <QString>

#include <functional>

// The per-user settings store under gAppName. Section and key match without regard
// to letter case; values come back exactly as written. SERVER/PASSWORD is kept
// encrypted and reads back in clear; an unreadable protected password is a failure
// with ErrorCode::PasswordUnreadable (never garbage, never the stored bytes).
Result<QString> ReadSetting(const QString& section, const QString& key);
// Writes one entry and nothing else: every other line of the file stays as it was. A
// failure leaves the file unchanged; success means the entry reads back as written.
// A password no connection can carry is refused (see CheckPasswordStorable).
Status WriteSetting(const QString& section, const QString& key, const QString& value);

// Whether a password can be stored: a connection string cannot carry '}' (nor NUL), so
// such a password is refused before anything is written.
Status CheckPasswordStorable(const QString& password);

// Where the store of the current gAppName lives (for messages and tests).
QString SettingsFilePath();

// Test hook: sees every read and write as the caller named it, in call order, so
// tests can check which entries an action reads or writes and in what order.
using SettingsTrace = std::function<void(bool write, const QString& section, const QString& key)>;
void SetSettingsTraceForTesting(SettingsTrace trace);
