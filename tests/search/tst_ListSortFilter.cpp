/*
 * Tests the result list's sorting, filtering and counts on two levels. One data-driven test drives
 * a RowStore alone with four rows made in memory; the others put three POs into the fixture's
 * database, open the list through searched() and work it with clicks and keys. Results are read
 * back from the row store, which gives the rows left by the filter in the order of the sort, and
 * from the count label and the headers. A row number is therefore good until the next sort or
 * filter, and helpers look a PO's row up by its number.
 */
#include "WindowTestFixture.h"
#include "search/FrozenColumnsView.h"
#include "search/ListFilterBar.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using Rows = QStringList;

// The result list sorted by its captions, filtered as the clerk types, its counts, and
// its keys and double click: the real list on the offscreen platform over a database
// of its own, printing through the real pass and a recording office.
class ListSortFilterTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fixture;

    // Writes one PO header row. The customer is C01 for each, so that the single search in
    // searched() finds them all, and the billing code B7 is shared too, which is why the filter
    // "B7" keeps three rows.
    void po(const char* number, const char* date, const char* delivery, const char* bill,
            const char* contract, const char* person = "山田") {
        m_fixture.env->header({{"PO番号", number},
                               {"得意先CD", "C01"},
                               {"得意先名", "ABC"},
                               {"PO発行日", date},
                               {"伝票抽出", 0},
                               {"納品先名", delivery},
                               {"請求先CD", "B7"},
                               {"請求先名", bill},
                               {"発注元担当者CD", "T1"},
                               {"発注元担当者名", person},
                               {"客先契約番号", contract}});
    }
    // Opens the list with the fixture's printing parts, so that a batch started here can be read
    // back from m_fixture.printing, and searches with two empty dates, which sets no date range.
    // The rows must be in the database before this call.
    POListFrm& searched() {
        POListFrm& w = DefaultInstance<POListFrm>::show(m_fixture.windowPrinting());
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        return w;
    }
    // Reads the store and not the grid, so the result leaves out rows the filter hides and follows
    // the current sort.
    static Rows shown(POListFrm& w) {
        Rows out;
        for (int r = 0; r < w.rowStore()->rowCount(); ++r)
            out << w.rowStore()->text(r, RowStore::ColPONumber);
        return out;
    }
    // Gives -1 for a PO the filter hides. The number is stale after the next sort or filter.
    static int rowOf(POListFrm& w, const QString& po) { return int(shown(w).indexOf(po)); }
    static void clickCaption(POListFrm& w, int column) {
        // The columns are split over a frozen and a scrolling view, each with a header of its own,
        // so the header has to come from the view that holds the column.
        QHeaderView* h = w.grid()->viewOf(column)->horizontalHeader();
        // Scrolling comes first because sectionViewportPosition() depends on the scroll offset; a
        // caption out of sight would be clicked outside the header. The middle of the section
        // keeps clear of its edges, where a press starts a resize.
        w.grid()->scrollTo(w.rowStore()->index(0, column));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                 h->height() / 2));
    }
    static QString counts(POListFrm& w) { return w.filterBar()->countsLabel()->text(); }

private slots:
    // Runs before each test and again for each data row, so ticks and sorts do not carry over. The
    // POs go in as P003, P001, P002, which is neither number nor date order; by date they run
    // P002, P003, P001. The person "ZX担当" and the contract "ZX-9" sit on different POs to tell the
    // searched column from the unsearched one.
    void init() {
        m_fixture.start(QStringLiteral("tavlo-test-listsort"));
        po("P003", "2026-12-02", "Shanghai DC", "請求社", "K-77", "ZX担当");
        po("P001", "2026-12-03", "大阪倉庫", "Ningbo Trading", "K-1");
        po("P002", "2026-12-01", "Shanghai DC", "請求社", "ZX-9");
    }
    void cleanup() { m_fixture.stop(); }

    // The store by itself under the model tester: each sort and filter keeps the
    // model sound, the current cell on its PO and every tick on its PO.
    void theStoreSortsAndFiltersSoundly_data() {
        // The column and the order travel as int because QFETCH needs exactly the type declared
        // here; the test casts the order back to Qt::SortOrder.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<Rows>("expected");
        const int asc = Qt::AscendingOrder, desc = Qt::DescendingOrder;
        QTest::newRow("PO番号") << int(RowStore::ColPONumber) << asc << ""
                                << Rows{"A1", "B2", "C3", "D4"};
        QTest::newRow("PO番号 逆")
            << int(RowStore::ColPONumber) << desc << "" << Rows{"D4", "C3", "B2", "A1"};
        // Equal dates keep the order they had.
        QTest::newRow("発行日") << int(RowStore::ColIssueDate) << asc << ""
                                << Rows{"B2", "C3", "A1", "D4"};
        // Not the plain reverse of the ascending case: A1 and D4 share 2026/12/03 and stay in the
        // order A1, D4, as they were given, in both directions.
        QTest::newRow("発行日 逆")
            << int(RowStore::ColIssueDate) << desc << "" << Rows{"A1", "D4", "C3", "B2"};
        // Descending puts the ticked rows first: A1 and D4, then the unticked C3 and B2, each pair
        // in the order it was given.
        QTest::newRow("印刷チェック")
            << int(RowStore::ColPrint) << desc << "" << Rows{"A1", "D4", "C3", "B2"};
        QTest::newRow("納品先で絞る")
            << int(RowStore::ColPONumber) << asc << "東京" << Rows{"A1", "D4"};
        // "ng" is found in the delivery "Ningbo" of B2 and in the billing name "Nanjing" of D4, so
        // one row comes from each of two columns.
        QTest::newRow("大小を問わず")
            << int(RowStore::ColPONumber) << desc << "ng" << Rows{"D4", "B2"};
        QTest::newRow("契約番号") << int(RowStore::ColPONumber) << asc << "k-2" << Rows{"C3"};
        // 得意先 and 担当者 are not searched.
        QTest::newRow("担当者は対象外") << int(RowStore::ColPONumber) << asc << "佐藤" << Rows{};
    }
    void theStoreSortsAndFiltersSoundly() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, filter);
        QFETCH(Rows, expected);
        RowStore store;
        // Attached while the store is still empty, so that the tester also follows setRows() and
        // then each sort and filter change. A broken model contract is reported as a failure of
        // the running test.
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto row = [](const char* po, const char* date, const char* delivery,
                            const char* bill, const char* contract, bool print) {
            RowStore::Row r;
            r.text[RowStore::ColPONumber] = QString::fromUtf8(po);
            r.text[RowStore::ColIssueDate] = QString::fromUtf8(date);
            // 佐藤 stands in the customer and the person of all four rows. If either column were
            // searched, the filter "佐藤" would show four rows where none is expected.
            r.text[RowStore::ColCustomer] = QStringLiteral("C01 佐藤商事");
            r.text[RowStore::ColDelivery] = QString::fromUtf8(delivery);
            r.text[RowStore::ColBilling] = QString::fromUtf8(bill);
            r.text[RowStore::ColPerson] = QStringLiteral("T1 佐藤");
            r.text[RowStore::ColContract] = QString::fromUtf8(contract);
            r.print = print ? 1 : 0;
            return r;
        };
        // The given order C3, A1, B2, D4 matches none of the expected results, so a sort that does
        // nothing is noticed. A1 and D4 have both the same date and the same tick, which makes
        // them the tie in both of those sorts.
        store.setRows({row("C3", "2026/12/02", "上海", "B1 請求社", "K-2", false),
                       row("A1", "2026/12/03", "東京倉庫", "B1 請求社", "K-1", true),
                       row("B2", "2026/12/01", "Ningbo", "B1 請求社", "K-3", false),
                       row("D4", "2026/12/03", "東京港", "B2 Nanjing Co", "K-4", true)});
        QPersistentModelIndex current = store.index(1, RowStore::ColDelivery); // A1
        store.sort(column, Qt::SortOrder(order));
        QCOMPARE(store.sortColumn(), column);
        // Checked before the filter is set, since a filter such as "ng" hides A1 and would leave
        // the index no row to point at. Sorted by number, A1 moves from row 1 to row 0 and the
        // persistent index must move with it.
        QCOMPARE(store.text(current.row(), RowStore::ColPONumber), QStringLiteral("A1"));
        store.setFilter(filter, false);
        Rows got;
        for (int r = 0; r < store.rowCount(); ++r) {
            got << store.text(r, RowStore::ColPONumber);
            // The expected tick depends on the PO and not on the row, so a tick left behind at its
            // old row number shows up as a mismatch.
            const bool ticked =
                got.last() == QLatin1String("A1") || got.last() == QLatin1String("D4");
            QCOMPARE(store.isTicked(r, RowStore::ColPrint), ticked);
            QCOMPARE(
                store.index(r, RowStore::ColPrint).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                ticked ? Qt::Checked : Qt::Unchecked);
        }
        QCOMPARE(got, expected);
        // Clearing the filter gives every row back, still in the sort's order.
        store.setFilter(QString(), false);
        QCOMPARE(store.rowCount(), 4);
        // A tick given in the sorted list is its PO's.
        const int last = store.rowCount() - 1;
        // The PO is noted before sorting again because its row changes. With the numbers
        // descending the last row is A1 at row 3; the ascending sort brings it to row 0, and the
        // new tick must be found there and on no other row.
        const QString po = store.text(last, RowStore::ColPONumber);
        store.setTicked(last, RowStore::ColDone, true);
        store.sort(RowStore::ColPONumber, Qt::AscendingOrder);
        for (int r = 0; r < store.rowCount(); ++r)
            QCOMPARE(store.isTicked(r, RowStore::ColDone),
                     store.text(r, RowStore::ColPONumber) == po);
    }

    // A caption click sorts, a second one turns the order round, and the arrow shows
    // it; the tick captions still tick every row, say so, and sort nothing.
    void captionsSortAndTickCaptionsTickAll() {
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Attached once the search has filled the store, so from here on it watches the changes
        // that the caption clicks cause.
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(shown(w), (Rows{"P001", "P002", "P003"}));
        // The cursor stays on its PO.
        w.grid()->setCurrentIndex(w.rowStore()->index(0, RowStore::ColDelivery));
        clickCaption(w, RowStore::ColIssueDate);
        // P001 has the latest date, so the ascending sort takes it from row 0 to row 2. The cursor
        // must follow it there and stay in its column.
        QCOMPARE(w.grid()->currentIndex(), w.rowStore()->index(2, RowStore::ColDelivery));
        QCOMPARE(shown(w), (Rows{"P002", "P003", "P001"}));
        QHeaderView* header = w.grid()->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), int(RowStore::ColIssueDate));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        clickCaption(w, RowStore::ColIssueDate);
        QCOMPARE(shown(w), (Rows{"P001", "P003", "P002"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // The PO number's caption is in the frozen part.
        clickCaption(w, RowStore::ColPONumber);
        // The last sort was descending, yet the first click on another caption starts ascending.
        QCOMPARE(shown(w), (Rows{"P001", "P002", "P003"}));
        // The frozen part has a header of its own, which must show the arrow as well.
        QCOMPARE(w.grid()->frozenView()->horizontalHeader()->sortIndicatorSection(),
                 int(RowStore::ColPONumber));

        for (int column : {int(RowStore::ColPrint), int(RowStore::ColDone)}) {
            QVERIFY(w.rowStore()
                        ->headerData(column, Qt::Horizontal, Qt::ToolTipRole)
                        .toString()
                        .contains(QStringLiteral("全行にチェック")));
            // This click must tick three rows and leave the order alone. The arrow read below from
            // the scrolling header still names the PO number, so both headers are told of a sort.
            clickCaption(w, column);
            QCOMPARE(shown(w), (Rows{"P001", "P002", "P003"}));
            for (int r = 0; r < 3; ++r)
                QVERIFY(w.rowStore()->isTicked(r, column));
            QCOMPARE(header->sortIndicatorSection(), int(RowStore::ColPONumber));
        }
        QCOMPARE(counts(w), QStringLiteral("3件 / 印刷 3 / 済 3"));
    }

    // Typing in the box filters at each key on PO番号, 納品先, 請求先 and 客先契約番号;
    // the counts follow the rows shown and their ticks; Esc gives every row back.
    void theFilterFollowsTypingAndTheCountsFollowTicks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Rows>("expected");
        QTest::newRow("PO番号") << "p00" << Rows{"P001", "P002", "P003"};
        QTest::newRow("PO番号 一件") << "P003" << Rows{"P003"};
        QTest::newRow("納品先") << "大阪" << Rows{"P001"};
        QTest::newRow("請求先") << "ningbo" << Rows{"P001"};
        // The billing cell is searched by its code as well as its name, and the three POs share
        // B7.
        QTest::newRow("請求先CD") << "B7" << Rows{"P001", "P002", "P003"};
        // P003's person is "ZX担当": 担当者 is not searched.
        QTest::newRow("客先契約番号") << "zx" << Rows{"P002"};
        QTest::newRow("前後の空白") << " p003 " << Rows{"P003"};
        QTest::newRow("該当なし") << "Q9" << Rows{};
    }
    void theFilterFollowsTypingAndTheCountsFollowTicks() {
        QFETCH(QString, typed);
        QFETCH(Rows, expected);
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(counts(w), QStringLiteral("3件 / 印刷 0 / 済 0"));
        // One tick of each kind, on two different POs, so that each filter gives counts that show
        // whose ticks were included.
        w.rowStore()->setTicked(rowOf(w, QStringLiteral("P001")), RowStore::ColPrint, true);
        w.rowStore()->setTicked(rowOf(w, QStringLiteral("P002")), RowStore::ColDone, true);
        QCOMPARE(counts(w), QStringLiteral("3件 / 印刷 1 / 済 1"));

        // Ctrl+F goes to the window, and the focus must land in the filter box before typing
        // starts.
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QLineEdit* box = w.filterBar()->filterBox();
        QCOMPARE(QApplication::focusWidget(), box);
        for (const QChar c : typed) {
            // Splits ASCII from the rest: "zx" becomes two key clicks, while "大阪" becomes two
            // input method commits.
            if (c.unicode() < 0x80) {
                QTest::keyClicks(box, QString(c));
                continue;
            }
            // Japanese arrives from the input method, a character at a time.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(box, &commit);
        }
        QCOMPARE(shown(w), expected);
        // Ticks of hidden rows drop out of the counts. For "大阪" P001 alone is shown and the label
        // reads "1件（全3件） / 印刷 1 / 済 0".
        const int print = expected.contains(QStringLiteral("P001")) ? 1 : 0;
        const int done = expected.contains(QStringLiteral("P002")) ? 1 : 0;
        // The total in brackets appears only while rows are hidden. When all three match, the text
        // built here would say "3件（全3件）", so the replace cuts it down to "3件".
        QCOMPARE(counts(w), QStringLiteral("%1件（全3件） / 印刷 %2 / 済 %3")
                                .arg(expected.size())
                                .arg(print)
                                .arg(done)
                                .replace(QStringLiteral("3件（全3件）"), QStringLiteral("3件")));
        // Esc in the box empties it but must not close the list, hence the visibility check. The
        // counts then show that the ticks of hidden rows were kept.
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());
        QCOMPARE(shown(w), (Rows{"P001", "P002", "P003"}));
        QVERIFY(w.isVisible());
        QCOMPARE(counts(w), QStringLiteral("3件 / 印刷 1 / 済 1"));
    }

    // Ctrl+P prints the ticked POs of the rows shown, in the order shown; a ticked
    // row the filter hides is neither printed nor marked.
    void theBatchFollowsTheRowsShown() {
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Two clicks give the descending date order P001, P003, P002.
        clickCaption(w, RowStore::ColIssueDate);
        clickCaption(w, RowStore::ColIssueDate);
        // Ticked before the filter is typed, so that P002 is hidden with its tick on. "k-" matches
        // K-1 and K-77 but not ZX-9.
        for (int r = 0; r < 3; ++r)
            w.rowStore()->setTicked(r, RowStore::ColPrint, true);
        QTest::keyClicks(w.filterBar()->filterBox(), QStringLiteral("k-"));
        QCOMPARE(shown(w), (Rows{"P001", "P003"}));
        w.grid()->setFocus();
        QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(m_fixture.printing->savedPOs(), (Rows{"P001", "P003"}));
        w.filterBar()->filterBox()->clear();
        // The hidden row kept its tick, and the printed ones lost theirs.
        QCOMPARE(shown(w), (Rows{"P001", "P003", "P002"}));
        QCOMPARE(counts(w), QStringLiteral("3件 / 印刷 1 / 済 0"));
        QVERIFY(w.rowStore()->isTicked(rowOf(w, QStringLiteral("P002")), RowStore::ColPrint));
    }

    // A double click on a text cell opens its row's PO and no editor; on a tick it
    // leaves the tick as it was and opens nothing.
    void aDoubleClickOpensTheRowsPO() {
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // By date P003 stands at row 1, while by number it would be at row 2. Opening the wrong PO
        // would thus reveal a row number taken from the unsorted list.
        clickCaption(w, RowStore::ColIssueDate);
        RowStoreView* grid = w.grid();
        const int row = rowOf(w, QStringLiteral("P003"));
        for (int column : {int(RowStore::ColDone), int(RowStore::ColPrint)}) {
            const QModelIndex tick = w.rowStore()->index(row, column);
            QTableView* view = grid->viewOf(column);
            // The rectangle is relative to the view that holds the tick column, so the click must
            // go to that same view's viewport.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                               view->visualRect(tick).center());
            QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        }
        const QModelIndex cell = w.rowStore()->index(row, RowStore::ColDelivery);
        // Brings the cell into the viewport, since a click at a rectangle scrolled out of sight
        // would not reach it.
        grid->scrollTo(cell);
        // The cell can be edited, so the absence of an editor below is a result of how the double
        // click is handled and not of a read-only cell.
        QVERIFY(w.rowStore()->flags(cell) & Qt::ItemIsEditable);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        // QVERIFY leaves the test on a null window, so the label lookup below it is not reached
        // without one.
        QVERIFY(detail);
        QCOMPARE(detail->findChild<QLabel*>(QStringLiteral("LabPONum"))->text(),
                 QStringLiteral("P003"));
        QVERIFY(grid->viewport()->findChildren<QLineEdit*>().isEmpty());
        QVERIFY(!grid->indexWidget(cell));
        QCOMPARE(w.rowStore()->text(row, RowStore::ColDelivery), QStringLiteral("Shanghai DC"));
    }
};

// Supplies main() with an application object. The moc include has to follow the class, because
// Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(ListSortFilterTest)
#include "tst_ListSortFilter.moc"
