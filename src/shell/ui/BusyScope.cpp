#include "shell/ui/BusyScope.h"

#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"

#include <QCoreApplication>
#include <QEvent>

#include <vector>

// Holds back the deletion of every window while it lives, and deletes those still
// closed when it ends.
class BusyScope::DeferredDeletes : public QObject {
public:
    DeferredDeletes() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeferredDeletes() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const QPointer<QWidget>& w : m_held)
            if (w && !w->isVisible())
                w->deleteLater();
    }
    DeferredDeletes(const DeferredDeletes&) = delete;
    DeferredDeletes& operator=(const DeferredDeletes&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->isWindow())
            return false;
        m_held.push_back(static_cast<QWidget*>(watched));
        return true;
    }

private:
    std::vector<QPointer<QWidget>> m_held;
};

BusyScope::BusyScope(QWidget* caller)
    : m_caller(caller), m_deferred(std::make_unique<DeferredDeletes>()) {
    if (m_caller)
        DefaultInstance<InProcessFrm>::get().centreOver(m_caller);
    DefaultInstance<InProcessFrm>::show();
    if (m_caller)
        m_caller->setEnabled(false);
}

BusyScope::~BusyScope() {
    end();
}

InProcessFrm& BusyScope::window() const {
    return DefaultInstance<InProcessFrm>::get();
}

void BusyScope::end() {
    if (m_ended)
        return;
    m_ended = true;
    // Input that arrived while the work held the thread reaches the disabled caller
    // now and is dropped there.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    DefaultInstance<InProcessFrm>::unload();
    m_deferred.reset();
}
