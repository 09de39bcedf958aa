#pragma once

#include "shell/LocaleText.h"
#include "shell/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// The command line speaks the user's language, Japanese or English: its usage, its
// hints and its own messages (progress, summaries, refusals), in the language the
// process's locale asks for (LocaleText), the one the log speaks too.
using CommandLineLanguage = LocaleLanguage;
using CommandLineText = LocaleText;

inline CommandLineLanguage CurrentCommandLineLanguage() {
    return CurrentLocaleLanguage();
}
inline void SetCommandLineLanguage(CommandLineLanguage language) {
    SetLocaleLanguage(language);
}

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
