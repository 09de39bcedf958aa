#pragma once

#include <QString>

// Sheet generation runs once at a time in the process. It lets pending events be
// delivered after every line it writes, and so reaches the handlers of the other
// windows: a print started there must be refused, not run nested inside the one
// under way on the same office, connection and busy window. A print from a window
// claims the run for all its POs, before it shows the busy window; a claim while
// another is held fails, and the caller shows busyText() and does nothing.
class SheetRun {
public:
    SheetRun();
    ~SheetRun();
    SheetRun(const SheetRun&) = delete;
    SheetRun& operator=(const SheetRun&) = delete;

    bool claimed() const { return m_claimed; }
    static bool underWay();
    // Why a print is refused while another runs.
    static QString busyText();

private:
    bool m_claimed = false;
};
