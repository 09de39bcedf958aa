#pragma once

#include "shell/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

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

// A text with a count in both languages, %1 the count in every form: English takes its
// one form for a count of 1 and its other form for any other count; Japanese has one
// form. Further placeholders (%2 ...) stay for arg().
struct CommandLineCount {
    const char* englishOne;
    const char* englishOther;
    const char* japanese;
    QString text(qint64 count) const;
};

// Refuses an option given twice (the later value would silently win): once() is asked
// for every word met before the end of the options.
class CommandLineOptionsSeen {
public:
    // The problem when word is a long option ("--name" or "--name=value", the help
    // aside) whose name was met before, else nothing.
    std::optional<QString> once(const QString& word);

private:
    QStringList m_seen;
};

// A failure as the command line tells it: the lead, then the error's number and its
// description (the description as the system gave it).
QString CommandLineFailure(const QString& lead, const Error& error);

// The exit status of every command: done (its help too), failed (why on the error
// output), a wrong command line (CommandLineUsageError).
inline constexpr int kCommandLineDoneExit = 0;
inline constexpr int kCommandLineFailedExit = 1;
inline constexpr int kCommandLineUsageExit = 2;

// The word a command takes for its help, here or in any command: "--help" or "-h".
bool IsHelpOption(const QString& arg);

// A command's help, in the current language, on out. Returns the exit status of a
// command done.
int CommandLineHelp(QTextStream& out, const CommandLineText& help);

// A wrong command line: "<command>: <problem>" and where the help is, on err. Returns
// the exit status of a wrong command line, 2. command is "tavlo" or "tavlo print".
int CommandLineUsageError(QTextStream& err, const QString& command, const QString& problem);

// The problem of an option the command does not know, shownOption as the command
// shows it (its control characters made visible).
QString CommandLineUnknownOption(const QString& shownOption);

// Writes UTF-8 text to out as it is: straight to its device when it has one (after
// what out holds), so that long output costs no string of its own.
void CommandLineWriteUtf8(QTextStream& out, QByteArrayView text);

// Whether out writes to a terminal.
bool CommandLineIsTerminal(QTextStream& out);
