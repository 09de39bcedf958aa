// 「中止」 in the busy window of a batch: pressed while a PO's sheet is being made, the
// PO is finished and the batch stops before the next; the summary says what was done
// and names what was not. Work of one PO has nothing to cancel and shows no button.

#include "WindowTestFixture.h"
#include "detail/POFrm.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"

#include <QAction>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

class CancelABatchTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fx;

    POListFrm& list() { return m_fx.listOfABC(); }

    // Presses 「中止」 as a user does, once the first PO's sheet is open in the office:
    // while its lines are written, when the sheet generation lets events through.
    // What the busy window showed then goes into seen.
    struct Seen {
        bool cancellable = false;
        bool barShown = false;
        int barMaximum = 0;
    };
    void pressCancelDuringTheFirstPO(Seen& seen) {
        auto* timer = new QTimer(this);
        timer->setInterval(0);
        connect(timer, &QTimer::timeout, this, [this, timer, &seen] {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            if (!busy || m_fx.printing->office.opens < 1)
                return;
            timer->deleteLater();
            seen.cancellable = busy->isCancellable();
            auto* bar = busy->findChild<QProgressBar*>(u("BarProgress"));
            seen.barShown = bar && bar->isVisible();
            seen.barMaximum = bar ? bar->maximum() : 0;
            auto* cancel = busy->findChild<QPushButton*>(u("CmdCancel"));
            if (cancel && cancel->isVisible())
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        timer->start();
    }

    // The one summary: no failure, how far the batch went, and names.
    void verifyCancelledSummary(const QString& names) {
        const auto summaries = m_fx.seam->ofKind(u("summary"));
        QCOMPARE(summaries.size(), 1);
        const QString text = summaries[0].text;
        QVERIFY2(!summaries[0].failed, qPrintable(text));
        QVERIFY2(text.startsWith(u("中止しました。3 件のPOのうち 1 件を処理しました。")),
                 qPrintable(text));
        QVERIFY2(text.contains(names), qPrintable(text));
    }

private slots:
    void init() {
        m_fx.start(QStringLiteral("tavlo-test-cancel"));
        m_fx.completePOs(QStringList{"P001", "P002", "P003"});
    }
    void cleanup() { m_fx.stop(); }

    void cancellingAPrintFinishesThePOUnderWayAndNamesTheRest() {
        POListFrm& l = list();
        QCOMPARE(l.rowStore()->rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            l.rowStore()->setTicked(r, RowStore::ColPrint, true);
            l.rowStore()->setTicked(r, RowStore::ColDone, true);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        Seen seen;
        pressCancelDuringTheFirstPO(seen);
        QTest::mouseClick(l.findChild<QPushButton*>(u("CmdPrint")), Qt::LeftButton);

        QVERIFY(seen.cancellable);
        QVERIFY(seen.barShown);
        QCOMPARE(seen.barMaximum, 3);
        // The first PO whole (its sheet with every line, and its mark), nothing of the
        // others.
        QCOMPARE(m_fx.printing->savedPOs(), QStringList{u("P001")});
        QCOMPARE(m_fx.printing->recordedPOs(), QStringList{u("P001")});
        QVERIFY(m_fx.printing->reports.front().isOk());
        QVERIFY(m_fx.printing->reports.front().marked);
        QVERIFY(QFileInfo::exists(m_fx.printing->reports.front().savedFile));
        // The POs not reached keep their ticks, to be printed another time.
        QVERIFY(!l.rowStore()->isTicked(0, RowStore::ColPrint));
        for (int r = 1; r < 3; ++r) {
            QVERIFY(l.rowStore()->isTicked(r, RowStore::ColPrint));
            QVERIFY(l.rowStore()->isTicked(r, RowStore::ColDone));
        }
        verifyCancelledSummary(u("印刷・抽出を終えていないPO（2 件）: P002、P003"));
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(l.isEnabled());
    }

    // The one PDF of the ticked POs is not made when cancelled: no file, no marks,
    // and the summary says so without calling it a failure.
    void cancellingTheOnePdfMakesNoPdf() {
        POListFrm& l = list();
        for (int r = 0; r < 3; ++r)
            l.rowStore()->setTicked(r, RowStore::ColPrint, true);
        const QString out = m_fx.env->dir() + u("/all.pdf");
        m_fx.seam->saveAnswers << out;
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        Seen seen;
        pressCancelDuringTheFirstPO(seen);
        l.combinePdfAction()->trigger();
        QVERIFY(seen.cancellable);
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(m_fx.printing->recordedPOs(), QStringList{u("P001")});
        verifyCancelledSummary(u("は作成していません。"));
        verifyCancelledSummary(u("P002、P003"));
    }

    // One PO (the detail window's print, a list with one tick) is never cut: no bar,
    // no 「中止」.
    void workOfOnePOShowsNoCancel() {
        POListFrm& l = list();
        l.rowStore()->setTicked(1, RowStore::ColPrint, true);
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        Seen seen;
        pressCancelDuringTheFirstPO(seen);
        QTest::mouseClick(l.findChild<QPushButton*>(u("CmdPrint")), Qt::LeftButton);
        QVERIFY(!seen.cancellable);
        QVERIFY(!seen.barShown);
        QCOMPARE(m_fx.printing->savedPOs(), QStringList{u("P002")});
    }
};

QTEST_MAIN(CancelABatchTest)
#include "tst_CancelABatch.moc"
