#pragma once

#include <QStringList>
#include <QTextStream>

// `tavlo settings get SECTION KEY [--show]` and `tavlo settings set SECTION KEY VALUE`;
// args are what follows "settings". The password (SERVER PASSWORD) is taken from the
// first line of `in`, never from the arguments, and printed only with --show.
// --help (or -h) as the first word, or right after get or set, writes the command's
// usage to out. Returns the process exit code: 0 done (help too), 1 the store failed or
// refused the value (nothing was written then), 2 the command was wrong (a hint on err).
int RunSettingsCommand(const QStringList& args, QTextStream& in, QTextStream& out,
                       QTextStream& err);
