/*
 * Ties one sheet run to one window. Claiming takes the run and puts an event filter on the window;
 * Busy then covers the work, and its end hands back the cancel answer, the run and the window in a
 * fixed order. Run and guard are dropped together in release(), which the destructor also calls,
 * so a handler that returns early after claiming leaves nothing held.
 */
#include "detail/PrintInWindow.h"

#include "shell/MessageText.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MessageSeam.h"

#include <QEvent>

class PrintInWindow::CloseGuard : public QObject {
public:
    explicit CloseGuard(QWidget* window) : m_window(window) {
        if (m_window)
            m_window->installEventFilter(this);
    }
    ~CloseGuard() override {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

    static QString refusedText() {
        return QStringLiteral("印刷が終わるまで、この画面は閉じられません。");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only a close of the window that holds the run is swallowed; other events, and a close
        // once the run is gone, pass through.
        if (event->type() != QEvent::Close || !SheetRun::heldBy(watched))
            return false;
        event->ignore();
        // Between the claim and the work the busy window need not be up; the close is then refused
        // without a note.
        if (InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded())
            busy->setNote(refusedText());
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

PrintInWindow::PrintInWindow(QWidget* window) : m_window(window) {}

PrintInWindow::~PrintInWindow() {
    release();
}

void PrintInWindow::release() {
    m_closeGuard.reset();
    m_run.reset();
}

QString PrintInWindow::closeRefusedText() {
    return CloseGuard::refusedText();
}

bool PrintInWindow::claim() {
    // The run is built first and then asked whether it got the claim. A refused one is dropped
    // before the box opens, so m_run stays set only for a claim that succeeded.
    m_run.emplace(m_window.data());
    if (m_run->claimed()) {
        m_closeGuard = std::make_unique<CloseGuard>(m_window.data());
        return true;
    }
    m_run.reset();
    Messages().inform(m_window, SheetRun::busyText());
    return false;
}

bool PrintInWindow::runsIn(const QWidget* window) {
    return SheetRun::heldBy(window);
}

PrintPass::Progress PrintInWindow::progress() {
    return [](int current, int total, const QString& poNumber) {
        // Looked up afresh on each call; with no busy window loaded nothing is counted and the
        // work goes on.
        InProcessFrm* w = DefaultInstance<InProcessFrm>::ifLoaded();
        if (w && w->cancelRequested())
            return false;
        if (w)
            w->setProgress(current, total, Displayed(poNumber));
        // A press while the window was painted counts before the PO begins.
        return !(w && w->cancelRequested());
    };
}

PrintInWindow::Busy::Busy(PrintInWindow& owner, int count)
    : m_owner(owner), m_scope(owner.m_window) {
    Q_ASSERT(m_owner.m_run && m_owner.m_run->claimed());
    m_owner.m_cancelled = false;
    // The count shows from the start; work that counts nothing gets the window drawn
    // before it keeps the thread. Only work of several POs has anything to cancel.
    m_scope.window().setCancellable(count > 1);
    if (m_owner.m_window)
        m_scope.window().centreOver(m_owner.m_window);
    if (count > 0)
        m_scope.window().setProgress(0, count, QString());
    else
        m_scope.window().repaint();
}

PrintInWindow::Busy::~Busy() {
    // The answer is read before end() takes the busy window down. The owner's window is enabled
    // last, when the run is already free for its next press.
    m_owner.m_cancelled = m_scope.window().cancelRequested();
    m_scope.end();
    m_owner.release();
    if (m_owner.m_window)
        m_owner.m_window->setEnabled(true);
}
