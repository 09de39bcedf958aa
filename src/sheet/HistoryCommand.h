#pragma once

#include "sheet/PrintHistory.h"

#include <QStringList>
#include <QTextStream>

// `tavlo history [PO...] [--since YYYY/MM/DD] [--json]`: the print history, newest
// last, of the given POs (all without), from the given local date on. A table for a
// terminal by default (times in local time, columns aligned for double-width
// characters); with --json the matching lines exactly as stored. args are the words
// after "history". Lines that cannot be read are skipped with a note on err.
// --help (or -h) writes the usage to out. Returns 0 done (also for an empty history
// and the help), 1 the history could not be read, 2 a wrong command line (a hint on
// err).
int RunHistoryCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The same over the given history.
int RunHistoryCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                          const PrintHistory& history);

// Columns a terminal gives text: two for wide and full-width characters (kanji,
// kana, full-width forms), none for combining marks, one for the rest.
int TerminalWidth(const QString& text);
