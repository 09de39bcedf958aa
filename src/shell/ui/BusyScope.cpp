#include "shell/ui/BusyScope.h"

#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"

#include <QCoreApplication>

BusyScope::BusyScope(QWidget* caller) : m_caller(caller) {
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
}
