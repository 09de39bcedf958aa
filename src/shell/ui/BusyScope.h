#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class InProcessFrm;

// The busy window around sheet generation: from construction the busy window is
// shown, centred over the caller's window, and the caller's window disabled. end() (or leaving the
// scope) first lets every event still waiting be delivered while the caller is disabled, so that a
// press given during the work — held back while the work kept the thread — is
// dropped rather than replayed once the window takes input again; then it unloads
// the busy window. Enabling or closing the caller is left to the caller.
//
// Meanwhile no window is destroyed: the work's event pump delivers the window
// system's close requests, and a window deleted on close would be deleted from
// inside the work. A window closed meanwhile goes once the work is over, unless it
// was shown again by then.
class BusyScope {
public:
    explicit BusyScope(QWidget* caller);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    InProcessFrm& window() const;
    void end();

private:
    class DeferredDeletes;

    QPointer<QWidget> m_caller;
    bool m_ended = false;
    std::unique_ptr<DeferredDeletes> m_deferred;
};
