#pragma once

#include "print/PrintHistory.h"

#include <QStringList>
#include <QTextStream>

// `tavlo history [PO...] [--since YYYY/MM/DD] [--json]`: the print history, newest
// last, of the given POs (all without), from the given local date on. A table for a
// terminal by default (times in local time, columns aligned for double-width
// characters, a long value cut with "…"); with --json the matching lines exactly as
// stored (on a terminal through TerminalSafeJson). The history is read as it streams:
// memory stays the same whatever its size. An option given twice is refused. args are the words
// after "history". Lines that cannot be read are skipped with a note on err.
// --help (or -h) writes the usage to out. Returns 0 done (also for an empty history
// and the help), 1 the history could not be read, 2 a wrong command line (a hint on
// err).
int RunHistoryCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The same over the given history.
int RunHistoryCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                          const PrintHistory& history);

// A stored line as it may reach a terminal: every character Displayed would show as
// U+XXXX written as JSON's \uXXXX inside a string (the same value), as a blank between
// values; the line is otherwise unchanged.
QByteArray TerminalSafeJson(QByteArrayView line);

// Columns a terminal gives text: two for wide and full-width characters (kanji,
// kana, full-width forms), none for combining marks, one for the rest.
int TerminalWidth(const QString& text);
