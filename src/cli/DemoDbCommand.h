#pragma once

#include <QStringList>
#include <QTextStream>

// `tavlo demo-db PATH`: a SQLite database of demonstration POs at PATH (DemoDatabase),
// never over an existing file; args are the words after "demo-db". --help (or -h)
// writes the usage to out. Returns 0 done (help too), 1 the database could not be made
// (why on err), 2 a wrong command line (a hint on err).
int RunDemoDbCommand(const QStringList& args, QTextStream& out, QTextStream& err);
