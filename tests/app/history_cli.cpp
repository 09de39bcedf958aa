// Runs `history` as the tool does, for the command-line test while the tool's own entry
// does not offer it yet: tavlo_history_cli ARGS... is `tavlo history ARGS...`.

#include "HistoryCommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunHistoryCommand(app.arguments().mid(1), out, err);
}
