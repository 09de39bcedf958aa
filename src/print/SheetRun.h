#pragma once

#include "shell/Result.h"

#include <QString>

// PO sheets are made one run at a time in the process. Generation lets pending events
// be delivered after every line it writes, and so reaches the handlers of the other
// windows; the windows' boxes and pickers deliver them too. Whatever starts there
// while a run is held is refused, not run nested inside it on the same office,
// connection and busy window.
//
// A window claims the run for its whole piece of work, before its checks and its busy
// window, and hands the claim to the passes it runs; a pass given no claim (the
// command line, a test) claims one of its own for each sheet. A claim while another
// is held fails: a window then shows busyText() and does nothing, a pass fails the
// sheet with busy().
class SheetRun {
public:
    // holder names who claims (a window), so that it can ask whether its run is the
    // one under way; any address will do.
    explicit SheetRun(const void* holder = nullptr);
    ~SheetRun();
    SheetRun(const SheetRun&) = delete;
    SheetRun& operator=(const SheetRun&) = delete;

    bool claimed() const { return m_claimed; }
    static bool underWay();
    // Whether the run under way is one that holder claimed.
    static bool heldBy(const void* holder);
    // Why a piece of work is refused while another runs.
    static QString busyText();
    // The same as a failure of a sheet asked for meanwhile (ErrorCode::SheetBusy).
    static Error busy();

private:
    bool m_claimed = false;
};
