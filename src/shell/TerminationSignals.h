#pragma once

#include <QString>

// SIGTERM, SIGINT and SIGHUP end the tool the way closing it does: the work under
// way stops at its next safe point, the office is ended and the work folders go.
// The handler only notes the signal and writes a byte to a pipe; everything else
// happens in ordinary code that asks received() or sees the pipe. A second signal
// of the same kind ends the process at once.
class TerminationSignals {
public:
    // Catches the signals from now on; call once, after the application object
    // exists. With quitEventLoop the event loop is told to exit as soon as it sees
    // the pipe (a batch under way stops at its next office call first).
    static bool install(bool quitEventLoop);

    // The first signal caught, 0 while none.
    static int received();
    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString name(int signal);

    // Once the clean-up has run: ends the process by the caught signal's default
    // action, so that whoever started it sees how it ended. Returns when none was
    // caught.
    static void endByReceivedSignal();
};
