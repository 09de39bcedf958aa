// The result list after a pass shows what the pass did to each listed PO, so that a
// second press does not do it again: a sheet made loses its print tick, a PO marked
// shows as extracted, a PO that failed is marked with its failure.

#include "WindowTestFixture.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"

#include <QBrush>
#include <QPushButton>
#include <QTest>

#include <memory>

class ListAfterABatchTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fx;

    POListFrm& list() {
        POListFrm& w = DefaultInstance<POListFrm>::show(m_fx.windowPrinting());
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        return w;
    }
    void press(POListFrm& w) {
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CmdPrint")), Qt::LeftButton);
    }

private slots:
    void init() {
        m_fx.start(QStringLiteral("tavlo-test-list-after"));
        for (const char* po : {"P001", "P002", "P003"})
            m_fx.env->header({{"PO番号", po},
                              {"得意先CD", "C01"},
                              {"得意先名", "ABC"},
                              {"PO発行日", "2026-12-01"},
                              {"伝票抽出", 0}});
    }
    void cleanup() { m_fx.stop(); }

    void theRowsShowWhatThePassDidAndASecondPressDoesOnlyWhatIsLeft() {
        POListFrm& w = list();
        RowStore* rows = w.rowStore();
        QCOMPARE(rows->rowCount(), 3);
        // P001 printed and marked, P002 printed only, P003 fails to open its sheet.
        for (int r = 0; r < 3; ++r)
            rows->setTicked(r, RowStore::ColPrint, true);
        rows->setTicked(0, RowStore::ColDone, true);
        rows->setTicked(2, RowStore::ColDone, true);
        m_fx.printing->onReport = [&](const PrintReport& r) {
            m_fx.printing->office.failOpen = r.poNumber == QStringLiteral("P002");
        };
        press(w);
        QCOMPARE(m_fx.seam->ofKind(QStringLiteral("summary")).size(), 1);
        QVERIFY(m_fx.seam->boxes[0].failed);

        QVERIFY(!rows->isTicked(0, RowStore::ColPrint));
        QVERIFY(!rows->isTicked(0, RowStore::ColDone));
        QVERIFY(rows->isExtracted(0));
        QVERIFY(rows->failure(0).isEmpty());
        QVERIFY(!rows->isTicked(1, RowStore::ColPrint));
        QVERIFY(!rows->isExtracted(1));
        // The failed PO keeps its ticks and says what failed, on every cell and on its
        // record selector.
        QVERIFY(rows->isTicked(2, RowStore::ColPrint));
        QVERIFY(rows->isTicked(2, RowStore::ColDone));
        QVERIFY(!rows->isExtracted(2));
        const QString failure = rows->failure(2);
        QVERIFY2(failure.contains(QStringLiteral("PO番号「P003」のシートを作成できませんでした")),
                 qPrintable(failure));
        const QModelIndex cell = rows->index(2, RowStore::ColDelivery);
        QCOMPARE(rows->data(cell, Qt::ToolTipRole).toString(), failure);
        QCOMPARE(rows->data(cell, Qt::BackgroundRole).value<QBrush>().color(),
                 RowStore::failureBackground());
        QCOMPARE(rows->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(),
                 QStringLiteral("×"));
        QCOMPARE(rows->headerData(2, Qt::Vertical, Qt::ToolTipRole).toString(), failure);
        QCOMPARE(m_fx.flag(QStringLiteral("P001")), QStringLiteral("1"));
        QCOMPARE(m_fx.flag(QStringLiteral("P003")), QStringLiteral("0"));

        // Pressed again: only what is left, and the failure is gone with it.
        m_fx.printing->onReport = nullptr;
        m_fx.printing->office.failOpen = false;
        m_fx.printing->reports.clear();
        press(w);
        QCOMPARE(m_fx.printing->recordedPOs(), QStringList{QStringLiteral("P003")});
        QVERIFY(rows->failure(2).isEmpty());
        QVERIFY(rows->isExtracted(2));
        QVERIFY(!rows->isTicked(2, RowStore::ColPrint));
        QCOMPARE(m_fx.flag(QStringLiteral("P003")), QStringLiteral("1"));
    }

    // A PO without lines gets an empty sheet from the list (the detail window refuses
    // it): the summary names it, and only it.
    void theSummaryNamesThePOsPrintedWithoutLines() {
        m_fx.env->line(QStringLiteral("P001"), 1,
                       {{"商品CD", "A"}, {"品名1", "N"}, {"数量", 1}, {"下代", 1}, {"上代", 1}});
        POListFrm& w = list();
        w.rowStore()->setTicked(RowStore::ColPrint, 0, 1, true);
        press(w);
        const auto summaries = m_fx.seam->ofKind(QStringLiteral("summary"));
        QCOMPARE(summaries.size(), 1);
        QVERIFY(!summaries[0].failed);
        QVERIFY2(summaries[0].text.endsWith(
                     QStringLiteral("\n明細のないPO（1 件、明細なしのシートを作成）: P002")),
                 qPrintable(summaries[0].text));
    }

    // A search while the rows show a failure starts afresh.
    void aNewSearchForgetsTheFailures() {
        POListFrm& w = list();
        w.rowStore()->setTicked(0, RowStore::ColPrint, true);
        m_fx.printing->office.failOpen = true;
        press(w);
        QVERIFY(!w.rowStore()->failure(0).isEmpty());
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        QVERIFY(w.rowStore()->failure(0).isEmpty());
        QVERIFY(w.rowStore()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString().isEmpty());
    }
};

QTEST_MAIN(ListAfterABatchTest)
#include "tst_ListAfterABatch.moc"
