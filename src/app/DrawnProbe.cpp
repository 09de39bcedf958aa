// The startup bench's probe. With TAVLO_EXIT_WHEN_DRAWN set in the environment, the
// tool writes the line "drawn" to its standard output once the startup window has
// been painted (and shown) for the first time, then ends as if the window were
// closed; bench_FirstWindow times a start up to that line. Unset, as everywhere but
// in the bench, nothing is installed and the tool runs as ever.

#include "shell/ui/MainForm.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

class DrawnProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<MainForm*>(watched)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued: it runs once this paint, its children's and the flush to the
            // screen are done.
            QTimer::singleShot(0, this, [] {
                std::fputs("drawn\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

void installDrawnProbe() {
    QCoreApplication* app = QCoreApplication::instance();
    if (qEnvironmentVariableIsEmpty("TAVLO_EXIT_WHEN_DRAWN") || !qobject_cast<QApplication*>(app))
        return;
    app->installEventFilter(new DrawnProbe(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDrawnProbe)
