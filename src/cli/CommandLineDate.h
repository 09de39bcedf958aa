#pragma once

#include <QDate>
#include <QString>

#include <optional>

// A date as the commands take it: exactly "YYYY/MM/DD" (four-digit year, two-digit
// month and day) naming a day that exists; nothing for anything else.
std::optional<QDate> ParseCommandLineDate(const QString& text);
