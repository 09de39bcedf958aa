#pragma once

#include "shell/Result.h"

#include <QString>
#include <QTextStream>

// The command line speaks the user's language, Japanese or English: its usage, its
// hints and its own messages (progress, summaries, refusals). What it passes on from
// below (the database's, the office's, sheet generation's messages) stays as the
// system words it, and the windows stay Japanese whatever the locale.

enum class CommandLineLanguage { English, Japanese };

// The language a locale's environment asks for. The first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty names the locale of messages, as setlocale reads
// them; Japanese when that names Japanese ("ja", "ja_JP.UTF-8", "ja_JP@...",
// "japanese"), English for anything else and for none. Only the names are read, so
// a Japanese locale counts even on a machine where it was never generated.
CommandLineLanguage LanguageOfLocale(const QString& lcAll, const QString& lcMessages,
                                     const QString& lang);

// The process's language: from its environment when first asked, unless set before.
CommandLineLanguage CurrentCommandLineLanguage();
void SetCommandLineLanguage(CommandLineLanguage language);

// One text of the command line in both languages (UTF-8 literals), kept together so
// that a command's texts live in one table.
struct CommandLineText {
    const char* english;
    const char* japanese;
    // In the current language.
    QString text() const;
    QString in(CommandLineLanguage language) const;
};

// A failure as the command line tells it: the lead, then the error's number and its
// description (the description as the system gave it).
QString CommandLineFailure(const QString& lead, const Error& error);

// The word a command takes for its help, here or in any command: "--help" or "-h".
bool IsHelpOption(const QString& arg);

// A wrong command line: "<command>: <problem>" and where the help is, on err. Returns
// the exit status of a wrong command line, 2. command is "tavlo" or "tavlo print".
int CommandLineUsageError(QTextStream& err, const QString& command, const QString& problem);

inline constexpr int kCommandLineUsageExit = 2;
