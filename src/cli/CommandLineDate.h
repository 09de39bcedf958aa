#pragma once

#include "cli/CommandLineText.h"

#include <QDate>
#include <QString>

#include <optional>

// A date as the commands take it: "YYYY/MM/DD" or the ISO form "YYYY-MM-DD" (four-digit
// year, two-digit month and day, one kind of separator) naming a day that exists;
// nothing for anything else.
std::optional<QDate> ParseCommandLineDate(const QString& text);

// Why a command refuses a value that is no such date: %1 the value, %2 the option.
inline constexpr CommandLineText kCommandLineNotADate{
    "'%1' is not a date; %2 takes a date of the form YYYY/MM/DD or YYYY-MM-DD (e.g. "
    "2026/12/01)",
    "「%1」は日付ではありません。%2 には YYYY/MM/DD か YYYY-MM-DD の形の日付（例: "
    "2026/12/01）を指定してください。",
};
