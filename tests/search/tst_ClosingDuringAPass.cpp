// Closing a window while a print runs: the window whose pass it is stays (its handler
// is still running under the pass's event pump), says why in the busy window, and
// tells what the pass did; other windows close as usual without ending the pass.

#include "WindowTestFixture.h"
#include "detail/POFrm.h"
#include "detail/PreviewFrm.h"
#include "detail/PrintInWindow.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The close request the window manager sends when the user closes a window: the
// window system's close event on the window, delivered whenever events are pumped.
void closeAsTheWindowManagerDoes(QWidget* w) {
    QCoreApplication::postEvent(w->windowHandle(), new QCloseEvent);
}

} // namespace

class ClosingDuringAPassTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fx;

    POListFrm& list() { return m_fx.listOfABC(); }
    POFrm& detail(const QString& po) {
        POFrm& w = DefaultInstance<POFrm>::show(m_fx.printing->parts());
        w.GetPOContents(po);
        return w;
    }
    static QPushButton* button(QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(u(name));
        if (!b)
            qFatal("no button %s", name);
        return b;
    }

private slots:
    void init() {
        m_fx.start(QStringLiteral("tavlo-test-closing"));
        m_fx.completePOs(QStringList{"P001", "P002"});
    }
    void cleanup() { m_fx.stop(); }

    // The window whose pass runs is closed from the window manager while the pass
    // pumps events: it stays, loaded and shown, the busy window says why, the pass
    // does all its work and its outcome is told; afterwards the window closes.
    void theWindowWhosePassRunsRefusesToClose_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("press");
        QTest::newRow("result list, 印刷") << u("list") << u("CmdPrint");
        QTest::newRow("detail window, PO印刷") << u("detail") << u("CmdPrint");
        QTest::newRow("detail window, プレビュー") << u("detail") << u("CmdPreview");
    }
    void theWindowWhosePassRunsRefusesToClose() {
        QFETCH(QString, window);
        QFETCH(QString, press);
        QPointer<QWidget> w;
        if (window == u("list")) {
            POListFrm& l = list();
            QCOMPARE(l.rowStore()->rowCount(), 2);
            for (int r = 0; r < 2; ++r)
                l.rowStore()->setTicked(r, RowStore::ColPrint, true);
            w = &l;
        } else {
            w = &detail(u("P001"));
        }
        QVERIFY(QTest::qWaitForWindowExposed(w));
        bool closedWhileRunning = false;
        QTimer::singleShot(0, w, [&] {
            closedWhileRunning = PrintInWindow::runsIn(w);
            closeAsTheWindowManagerDoes(w);
        });
        QStringList notes;
        QVector<bool> shownDuring;
        m_fx.printing->onReport = [&](const PrintReport&) {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            notes << (busy ? busy->noteText() : u("-"));
            shownDuring << (w && w->isVisible());
        };
        QTest::mouseClick(button(*w, press.toLatin1().constData()), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(closedWhileRunning);
        QVERIFY(!PrintInWindow::runsIn(w));
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        if (press == u("CmdPreview")) {
            // The preview came up from the window that is still there (the fake
            // office's PDF is no PDF: the preview says so).
            QVERIFY2(w, "the window was destroyed during its pass");
            QVERIFY(w->isVisible());
            auto* frm = static_cast<POFrm*>(w.data());
            QVERIFY(frm->preview() && frm->preview()->isVisible());
            const auto failures = m_fx.seam->ofKind(u("failure"));
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures[0].text, u("プレビューを表示できません。"));
            return;
        }
        QCOMPARE(shownDuring, QVector<bool>(notes.size(), true));
        QCOMPARE(notes.size(), window == u("list") ? 2 : 1);
        QCOMPARE(notes.last(), PrintInWindow::closeRefusedText());
        QCOMPARE(m_fx.printing->savedPOs(),
                 window == u("list") ? (QStringList{"P001", "P002"}) : QStringList{"P001"});
        // What was done is told, over the window that did it.
        QCOMPARE(m_fx.seam->ofKind(u("summary")).size(), 1);
        if (window == u("list")) {
            QVERIFY2(w, "the window was destroyed during its pass");
            QVERIFY(w->isVisible());
            QVERIFY(w->isEnabled());
            QVERIFY(w->close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!w);
        }
    }

    // Closing the startup window (or any window but the one printing) during a pass
    // ends neither the pass nor the application: the window goes once the pass is
    // over, and the summary still comes, over a usable list.
    void closingTheStartupWindowDuringABatchEndsNothing() {
        QPointer<MainForm> start = &DefaultInstance<MainForm>::show(MainForm::Openers{});
        POListFrm& l = list();
        for (int r = 0; r < 2; ++r)
            l.rowStore()->setTicked(r, RowStore::ColPrint, true);
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        bool lastClosed = false;
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [&] { lastClosed = true; });
        QTimer::singleShot(0, start, [&] { closeAsTheWindowManagerDoes(start); });
        // Closed, but not destroyed from inside the pass.
        QVector<bool> closedButThere;
        m_fx.printing->onReport = [&](const PrintReport&) {
            closedButThere << (start && !start->isVisible());
        };
        QTest::mouseClick(button(l, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(closedButThere, (QVector<bool>{true, true}));
        // Gone once the pass is over and the event loop has it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!start);
        QVERIFY(!lastClosed);
        QCOMPARE(m_fx.printing->savedPOs(), (QStringList{"P001", "P002"}));
        QCOMPARE(m_fx.seam->ofKind(u("summary")).size(), 1);
        QVERIFY(l.isVisible() && l.isEnabled());
    }
};

QTEST_MAIN(ClosingDuringAPassTest)
#include "tst_ClosingDuringAPass.moc"
