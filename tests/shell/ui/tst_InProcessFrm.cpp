/*
 * Checks the window that is up while work runs: its fixed text, the progress line, the row for
 * cancelling, its place over the caller and its refusal of a close from outside. The tests reach
 * it through DefaultInstance, which holds one shared window, or through BusyScope, which shows
 * that same window, keeps the caller disabled and unloads it when the scope ends. Progress text
 * and a cancel request live in the window until it is unloaded, so a test must not inherit one
 * from the test before.
 */
#include "UiTestSupport.h"
#include "shell/ui/BusyScope.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/Twips.h"
#include "shell/ui/ValueLabel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

class InProcessFrmTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and data row, also when a check failed half way. The window may be
    // gone by then, as after a BusyScope, so unloading has to work with nothing loaded.
    void cleanup() { DefaultInstance<InProcessFrm>::unload(); }

    void showsTheFixedTextWithAsciiFullStopAndEmptyTitle() {
        InProcessFrm& w = DefaultInstance<InProcessFrm>::show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* label = w.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("処理中、暫くお待ちください."));
        // A Japanese comma but an ASCII full stop: a change of the last character to 。 fails here.
        QVERIFY(label->text().endsWith(QLatin1Char('.')));
        // At 96 dpi a pixel is 15 twips, which puts the design at 48, 8 with 153 by 25 pixels.
        VERIFY_TWIPS(label, 720, 120, 2295, 375);
        QCOMPARE(w.windowTitle(), QString());
        QVERIFY(!w.parentWidget());
        QVERIFY(!w.isModal());
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
    }

    void progressShowsCountTotalAndPONumber_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("po");
        QTest::addColumn<QString>("text");
        QTest::newRow("third of twelve") << 3 << 12 << "PO-0003"
                                         << "3 / 12\u3000PO-0003";
        QTest::newRow("large") << 99999 << 100000 << "P99999"
                               << "99999 / 100000\u3000P99999";
        // 47 characters, to force the line to elide; the count before it has to survive.
        QTest::newRow("a PO number longer than the line")
            << 1 << 2 << "KP-VERY-LONG-NUMBER-0000000001-REVISION-2026-12"
            << "1 / 2\u3000KP-VERY-LONG-NUMBER-0000000001-REVISION-2026-12";
    }
    void progressShowsCountTotalAndPONumber() {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, po);
        QFETCH(QString, text);
        InProcessFrm& w = DefaultInstance<InProcessFrm>::show();
        w.setProgress(current, total, po);
        QCOMPARE(w.progressText(), text);
        // What the line shows: all of it, or the count and the number's start and "…",
        // the whole as tooltip.
        auto* line = w.findChild<ValueLabel*>(QStringLiteral("LabProgress"));
        QVERIFY(line);
        // The text up to the first U+3000 is the count, "3 / 12" in the first row. Eliding may
        // cost the end of the number but not the count.
        QVERIFY(line->shownText().startsWith(text.section(QChar(0x3000), 0, 0)));
        // 20 is not a limit of the window. It only tells these rows apart, whose numbers have 7, 6
        // and 47 characters; for a row near 20 the font would decide.
        QCOMPARE(line->isElided(), po.size() > 20);
        QCOMPARE(line->toolTip(), line->isElided() ? text : QString());
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
    }

    // Nothing on it to minimise, enlarge or close: no title bar, no buttons; and a
    // close asked for by a key or the window system leaves it up.
    void hasNoTitleNorButtonsAndCannotBeClosedByTheUser() {
        InProcessFrm& w = DefaultInstance<InProcessFrm>::show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString());
        const Qt::WindowFlags f = w.windowFlags();
        QVERIFY(f & Qt::FramelessWindowHint);
        QVERIFY(!(f & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                       Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint)));
        // A close from the window system arrives through the QWindow, one from the program through
        // QWidget::close. Both return false when the close event is ignored.
        QVERIFY(!w.windowHandle()->close());
        QVERIFY(!w.close());
        // A hide or delete that was only queued would take effect here, before the checks below.
        QTest::qWait(20);
        QVERIFY(w.isVisible());
        QVERIFY(DefaultInstance<InProcessFrm>::isLoaded());
    }

    // It opens over the window that called it, wherever that is, and stays on its
    // screen when the caller reaches past the screen's edge.
    void opensCentredOverItsCaller_data() {
        QTest::addColumn<QRect>("caller");
        QTest::newRow("middle") << QRect(300, 200, 600, 400);
        QTest::newRow("top left") << QRect(0, 0, 500, 300);
        // Narrower than the label inside the window, so the window reaches past the caller on both
        // sides and must still be centred.
        QTest::newRow("small caller") << QRect(400, 300, 120, 60);
    }
    void opensCentredOverItsCaller() {
        QFETCH(QRect, caller);
        QWidget window;
        window.setGeometry(caller);
        window.show();
        // The caller's frame has to be settled before the window is placed by it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            // The block is the life of the BusyScope: the window is up and the caller disabled
            // inside it, and after the closing brace the instance must be unloaded.
            BusyScope busy(&window);
            InProcessFrm& w = busy.window();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(!window.isEnabled());
            const QPoint want = window.frameGeometry().center();
            const QPoint got = w.frameGeometry().center();
            // Centres are whole pixels: for x 300 and width 600 the centre is 599, not 599.5. A
            // distance of 2 allows one pixel of rounding each way.
            QVERIFY2((got - want).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("centre %1,%2, caller's %3,%4")
                                    .arg(got.x())
                                    .arg(got.y())
                                    .arg(want.x())
                                    .arg(want.y())));
        }
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
    }

    void staysOnTheScreenOverACallerPastItsEdge() {
        QWidget window;
        const QRect screen = window.screen()->availableGeometry();
        // The caller's centre lies about 50 pixels right of and 60 below the screen's corner, so a
        // window simply centred on it would hang off the screen.
        window.setGeometry(screen.right() - 100, screen.bottom() - 40, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BusyScope busy(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&busy.window()));
        QVERIFY(screen.contains(busy.window().frameGeometry()));
    }

    // Work of several POs: the bar and 「中止」 under the progress, the window grown by
    // their row, a note below them; a press is acknowledged once and holds.
    void cancellableShowsTheBarAndTheButtonWhole() {
        InProcessFrm& w = DefaultInstance<InProcessFrm>::show();
        // Height without the cancel row, kept to compare with the grown window and, at the end,
        // with a fresh one.
        const int plain = w.height();
        w.setCancellable(true);
        w.setProgress(3, 12, QStringLiteral("PO-0003"));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* bar = w.findChild<QProgressBar*>(QStringLiteral("BarProgress"));
        auto* cancel = w.findChild<QPushButton*>(QStringLiteral("CmdCancel"));
        QVERIFY(bar && cancel && bar->isVisible() && cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("中止"));
        QCOMPARE(bar->maximum(), 12);
        // The third PO is in work, so two are finished: the bar shows 2 of 12 while the text says
        // 3 / 12.
        QCOMPARE(bar->value(), 2);
        QVERIFY(w.height() > plain);
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
        // A note goes below them (its lines broken where Japanese allows).
        w.setNote(QStringLiteral("印刷が終わるまで、この画面は閉じられません。"));
        // Geometry is relative to the parent, so this and the next check rely on the note and the
        // button lying directly on the window.
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("LabNote"))->geometry().top() >
                cancel->geometry().bottom());
        QVERIFY(w.rect().contains(w.findChild<QLabel*>(QStringLiteral("LabNote"))->geometry()));
        QVERIFY(!w.cancelRequested());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(w.cancelRequested());
        QVERIFY(!cancel->isEnabled());
        QCOMPARE(cancel->text(), QStringLiteral("中止します…"));
        // The caption grows from two characters to six after the press, so the button must be wide
        // enough for the longer one beforehand.
        QVERIFY(cancel->fontMetrics().horizontalAdvance(cancel->text()) < cancel->width());
        // Work of one PO has none.
        DefaultInstance<InProcessFrm>::unload();
        // The window, bar and button used above belong to the unloaded instance and must not be
        // touched from here on.
        InProcessFrm& fresh = DefaultInstance<InProcessFrm>::show();
        QVERIFY(!fresh.isCancellable() && !fresh.cancelRequested());
        QCOMPARE(fresh.height(), plain);
    }

    void unloadingGivesAFreshWindowNextTime() {
        DefaultInstance<InProcessFrm>::show().setProgress(1, 2, QStringLiteral("A"));
        DefaultInstance<InProcessFrm>::unload();
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QCOMPARE(DefaultInstance<InProcessFrm>::show().progressText(), QString());
    }
};

QTEST_MAIN(InProcessFrmTest)
#include "tst_InProcessFrm.moc"
