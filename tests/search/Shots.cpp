/*
 * Stages the chosen shots one after another and saves each from the screen as a PNG. A shot that
 * opens a modal window is caught by a timer running inside that window's own event loop, while the
 * other shots return their shown windows; both ways end in take(). After a shot, taken or not, its
 * end callbacks run before the shared windows are unloaded, so callbacks may still use those
 * windows.
 */
#include "Shots.h"

#include "detail/POFrm.h"
#include "detail/PrintRecordFrm.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/PropertyFrm.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

bool Shots::run(const QString& outDir, const QStringList& only) {
    bool ok = true;
    for (const Shot& s : m_shots) {
        if (!only.isEmpty() && !only.contains(s.name))
            continue;
        const bool taken = s.modal ? takeModal(s, outDir) : take(s, s.stage(*this), outDir);
        if (!taken) {
            err() << "not taken: " << s.name << "\n";
            ok = false;
        }
        for (auto& f : m_atEnd)
            f();
        m_atEnd.clear();
        unloadAll();
    }
    return ok;
}

bool Shots::take(const Shot& s, QList<QWidget*> windows, const QString& outDir) {
    if (windows.isEmpty())
        return false;
    for (QWidget* w : windows) {
        if (!QTest::qWaitForWindowExposed(w))
            return false;
    }
    QElapsedTimer framed;
    framed.start();
    // A frame equal to the client area means no title bar has been added yet. Popups, tooltips and
    // frameless windows get none, so they must not hold up the wait.
    const auto unframed = [&] {
        return std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
            return w->frameGeometry() == w->geometry() &&
                   !(w->windowFlags() & Qt::FramelessWindowHint) && w->windowType() != Qt::Popup &&
                   w->windowType() != Qt::ToolTip;
        });
    };
    while (unframed() && framed.elapsed() < 5000)
        QTest::qWait(50);
    if (unframed()) {
        err() << s.name << ": no window manager framed the window (run under one)\n";
        return false;
    }
    // The window manager's frame and the windows' contents are drawn by now.
    QTest::qWait(400);
    QRect area;
    for (QWidget* w : windows)
        area |= w->frameGeometry();
    // Only the given windows are passed in, so a menu, calendar or tooltip they opened is found
    // here, by overlap with the area gathered so far.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() &&
            (top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup) &&
            area.intersects(top->frameGeometry()))
            area |= top->frameGeometry();
    }
    QScreen* screen = windows.front()->screen();
    area &= screen->geometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(outDir + QLatin1Char('/') + s.name + QStringLiteral(".png"));
}

bool Shots::takeModal(const Shot& s, const QString& outDir) {
    bool taken = false;
    bool reached = false;
    QTimer watch;
    QElapsedTimer waited;
    waited.start();
    watch.setInterval(20);
    // s.modal() blocks in the modal window's event loop, and that loop delivers these ticks.
    // Dismissing the window from here is what lets s.modal() return.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (waited.elapsed() > 10000)
                watch.stop();
            return;
        }
        // Stopped before the capture, because take() processes events while it waits and another
        // tick would start a second capture of the same window.
        watch.stop();
        reached = true;
        taken = take(s, {modal}, outDir);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    watch.start();
    s.modal();
    return reached && taken;
}

void Shots::unloadAll() {
    QToolTip::hideText();
    DefaultInstance<InProcessFrm>::unload();
    DefaultInstance<PrintRecordFrm>::unload();
    DefaultInstance<POFrm>::unload();
    DefaultInstance<POListFrm>::unload();
    DefaultInstance<POSearchFrm>::unload();
    DefaultInstance<PropertyFrm>::unload();
    DefaultInstance<MainForm>::unload();
    QTest::qWait(100);
}
