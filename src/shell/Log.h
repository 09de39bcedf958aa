#pragma once

#include <QLoggingCategory>

// What the tool tells an administrator, by subject, on the error output: started from
// the desktop, the journal keeps it. QT_LOGGING_RULES chooses what is written (e.g.
// "tavlo.office.debug=true", or "tavlo.*=false"). No password or connection string is
// ever written; values from the database are written as messages show them.
Q_DECLARE_LOGGING_CATEGORY(lcDb)       // tavlo.db: connections that fail
Q_DECLARE_LOGGING_CATEGORY(lcOffice)   // tavlo.office: start, restart and why, kill, deadline
Q_DECLARE_LOGGING_CATEGORY(lcPrint)    // tavlo.print: each PO printed, or where it failed
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // tavlo.settings: files not read, writes that fail

// The command line's own output is its record: there the categories write warnings
// only, unless QT_LOGGING_RULES asks for more.
void QuietLogsForCommandLine();
