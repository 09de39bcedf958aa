/*
 * Drives the real list window with simulated mouse, keys and resizes, and checks what ends up on
 * screen. Before each test a fresh environment, printing fake and message recorder are built and
 * 300 POs stored; a test may store more, and then opens the list and searches, so rows must be
 * added before the search. One test runs a table of user actions and judges each by a shared
 * geometry probe that returns a description of what is wrong. The other narrows columns and asks
 * the cell delegate and the tooltip what they show.
 */
#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "detail/POFrm.h"
#include "search/FrozenColumnsView.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/ElidedValue.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

// The result list's grid as a clerk meets it: 300 POs, frozen columns, cut values.
class ResultGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakePrinting> m_printing;
    std::unique_ptr<RecordingSeam> m_seam;

    // Stores one PO header under the customer C01 / ABC that both tests search for; a row under
    // another customer would not belong to their lists.
    void po(const QString& number, const QString& delivery = QStringLiteral("Shanghai DC")) {
        m_env->header({{"PO番号", number},
                       {"得意先CD", "C01"},
                       {"得意先名", "ABC"},
                       {"PO発行日", "2026-12-01"},
                       {"伝票抽出", 0},
                       {"納品先名", delivery},
                       {"運賃請求", 0},
                       {"ロス率", 1},
                       {"ロス請求の有無", 0}});
    }
    POListFrm& list() {
        return DefaultInstance<POListFrm>::show(WindowPrinting{m_printing->parts(), {}});
    }
    // A cell as its view draws it.
    static QStyleOptionViewItem cellOption(QTableView* view, const QModelIndex& i) {
        // initFrom fills in the rectangle of the whole view, so the cell's own rectangle has to be
        // set after it. Elision is worked out against that width.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.font = view->font();
        option.rect = view->visualRect(i);
        return option;
    }
    // Whether the frozen columns are where the user looks for them: level with the
    // grid's rows at their left edge, unscrolled, the print tick first, the record
    // selectors beside them; empty when so, else what is wrong.
    static QString frozenOutOfView(POListFrm& w) {
        // Problems are collected as text instead of returned as a bool, so that a failing QCOMPARE
        // prints which condition broke and by how many pixels.
        RowStoreView* grid = w.grid();
        FrozenColumnsView* frozen = grid->frozenView();
        const QRect rows = grid->viewport()->geometry();
        QStringList wrong;
        if (!frozen->isVisible())
            wrong << QStringLiteral("hidden");
        // The header's offset is checked as well as the scroll bar, since either one alone could
        // leave the columns shifted.
        if (frozen->horizontalScrollBar()->value() != 0 || frozen->horizontalHeader()->offset())
            wrong << QStringLiteral("scrolled sideways by %1")
                         .arg(frozen->horizontalHeader()->offset());
        // The frozen view carries its own header, so its top lies one header height above the
        // rows: with rows starting at y 25 under a header 24 high, it must start at y 1.
        if (frozen->geometry().left() != rows.left() ||
            frozen->geometry().top() != rows.top() - grid->horizontalHeader()->height())
            wrong << QStringLiteral("at %1,%2, the rows at %3,%4")
                         .arg(frozen->x())
                         .arg(frozen->y())
                         .arg(rows.left())
                         .arg(rows.top());
        // On screen, the first thing right of the record selectors is the print tick.
        const int row = grid->rowAt(rows.height() / 2);
        // The probe uses the middle of the row at half height, clear of rows cut off at the top or
        // bottom.
        const int y = grid->rowViewportPosition(row) + grid->rowHeight(row) / 2;
        // Two pixels inside the grid's left edge, in window coordinates because childAt is asked
        // of the window. It returns the widget on top there, so a frozen view that is in place but
        // covered is caught too. Where no cell lies, indexAt gives column -1, which also counts as
        // wrong.
        const QPoint atLeft = grid->viewport()->mapTo(&w, QPoint(2, y));
        if (w.childAt(atLeft) != frozen->viewport())
            wrong << QStringLiteral("something else at the left edge");
        else if (frozen->indexAt(frozen->viewport()->mapFrom(&w, atLeft)).column() !=
                 RowStore::ColPrint)
            wrong << QStringLiteral("column %1 first")
                         .arg(frozen->indexAt(frozen->viewport()->mapFrom(&w, atLeft)).column());
        // Probed at the same height, so a frozen view that slid left over the record selectors is
        // noticed.
        QHeaderView* selectors = grid->verticalHeader();
        const QPoint selector = selectors->mapTo(&w, QPoint(selectors->width() / 2, y));
        if (!selectors->isVisible() || w.childAt(selector) != selectors->viewport())
            wrong << QStringLiteral("no record selectors");
        return wrong.join(QStringLiteral("; "));
    }

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-resultgrid"));
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_seam = std::make_unique<RecordingSeam>();
        for (int i = 1; i <= 300; ++i)
            po(QStringLiteral("PO-2026-%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    // The windows go first, because they were opened with parts taken from m_printing.
    void cleanup() {
        DefaultInstance<POFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        m_printing.reset();
        m_seam.reset();
        m_env.reset();
    }

    // Whatever the clerk does, the print tick, the PO number and the done tick stay
    // at the left edge beside the record selectors.
    void theFrozenColumnsNeverScrollOutOfView_data() {
        QTest::addColumn<QString>("action");
        // Each text is both the row's name and the key by which the test picks its branch, through
        // its opening words. A text matching no branch falls through to the last one, which opens
        // a PO.
        for (const char* a : {"a drag that selects past their edge, wider than the grid",
                              "a press on a PO button dragged off it", "every cell scrolled to",
                              "the cursor walked to the end and back", "narrowed and widened",
                              "a PO opened from its button, then the list again"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void theFrozenColumnsNeverScrollOutOfView() {
        QFETCH(QString, action);
        const bool wide = action.contains(QLatin1String("wider than the grid"));
        // A PO number of 73 characters (13 plus 60 X), stored before the search so that the list
        // includes it; the window is then shrunk to its minimum.
        if (wide)
            po(QStringLiteral("PO-2026-0001-%1").arg(QString(60, QLatin1Char('X'))));
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        if (wide)
            w.resize(w.minimumSize());
        RowStoreView* grid = w.grid();
        // Scrolled sideways a little, as a clerk reading the addresses leaves it.
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum() / 2);
        // Retried while the layout settles. It also proves the starting state good, so a later
        // failure belongs to the action.
        QTRY_COMPARE(frozenOutOfView(w), QString());
        QTableView* frozen = grid->frozenView();
        QWidget* rows = frozen->viewport();
        const auto cell = [&](int r, int c) { return w.rowStore()->index(r, c); };

        if (action.startsWith(QLatin1String("a drag"))) {
            const QPoint from = frozen->visualRect(cell(2, RowStore::ColPONumber)).center();
            // Three pixels inside the right edge at an unchanged height, so that the view is
            // tempted to scroll sideways only.
            const QPoint edge(rows->width() - 3, from.y());
            QTest::mousePress(rows, Qt::LeftButton, {}, from);
            QTest::mouseMove(rows, edge);
            // Long enough for the view's scrolling at the edge to have stepped.
            QTest::qWait(400);
            QTest::mouseRelease(rows, Qt::LeftButton, {}, edge);
        } else if (action.startsWith(QLatin1String("a press on a PO"))) {
            const QRect button = grid->buttonRectOf(cell(3, RowStore::ColPONumber));
            QTest::mousePress(rows, Qt::LeftButton, {}, button.center());
            QTest::mouseMove(rows, QPoint(rows->width() - 2, button.center().y()));
            QTest::qWait(400);
            QTest::mouseRelease(rows, Qt::LeftButton, {},
                                QPoint(rows->width() - 2, button.center().y()));
        } else if (action.startsWith(QLatin1String("every cell"))) {
            // Rows 0, 150 and 299 are the first, a middle and the last of the 300; row 10 then
            // brings the grid back up before the next column.
            for (int c = 0; c < RowStore::ColumnCount; ++c)
                for (int r : {0, 150, 299, 10})
                    grid->scrollTo(cell(r, c));
        } else if (action.startsWith(QLatin1String("the cursor"))) {
            grid->setFocus();
            grid->setCurrentIndex(cell(5, RowStore::ColPrint));
            for (int i = 0; i < RowStore::ColumnCount; ++i)
                QTest::keyClick(grid, Qt::Key_Right);
            // Ctrl+End jumps to the last cell of the last row; Home and End then cross that row
            // from one side to the other.
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(grid, Qt::Key_Home);
            QTest::keyClick(grid, Qt::Key_End);
        } else if (action.startsWith(QLatin1String("narrowed"))) {
            const QSize was = w.size();
            w.resize(w.minimumSize());
            // Checked at each size before the next resize, since a later one could put right what
            // an earlier one broke.
            QTRY_COMPARE(frozenOutOfView(w), QString());
            w.resize(was.width() * 2, was.height());
            QTRY_COMPARE(frozenOutOfView(w), QString());
            w.resize(was);
        } else {
            const QModelIndex po = cell(150, RowStore::ColPONumber);
            // Row 150 has to be in view first, as the click goes to a position in the viewport.
            grid->scrollTo(po);
            QTest::mouseClick(rows, Qt::LeftButton, {}, grid->buttonRectOf(po).center());
            POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
            QVERIFY(detail);
            QVERIFY(QTest::qWaitForWindowActive(detail));
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            grid->setFocus();
        }
        // A fixed wait and a single comparison, not a retry: a retry would pass at the first good
        // moment and miss a shift that arrives late.
        QTest::qWait(50);
        QCOMPARE(frozenOutOfView(w), QString());
    }

    // A column narrowed below its values cuts them with "…", in the frozen columns
    // too (beside the PO number's button); hovering shows the whole value, with
    // 抽出済 for a PO extracted already.
    void aNarrowedColumnEndsItsValuesInAnEllipsis() {
        const QString delivery = QStringLiteral("Tavlo Logistics Center International Warehouse");
        po(QStringLiteral("PO-2026-9999"), delivery);
        // Marked before the search, so that the list reads the PO as extracted.
        m_env->exec(
            QStringLiteral("UPDATE TBL_PO_H SET 伝票抽出 = 1 WHERE PO番号 = 'PO-2026-9999'"));
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        RowStoreView* grid = w.grid();
        // The added PO is expected last, at index 300 after the 300 from init; the comparison of
        // its delivery name confirms it.
        const int last = w.rowStore()->rowCount() - 1;
        QCOMPARE(w.rowStore()->text(last, RowStore::ColDelivery), delivery);
        grid->setColumnWidth(RowStore::ColDelivery, 80);
        grid->setColumnWidth(RowStore::ColPONumber, 70);
        for (int c : {int(RowStore::ColDelivery), int(RowStore::ColPONumber)}) {
            // The PO number is drawn by the frozen view and the delivery name by the grid, so
            // rectangles, delegate and hover must all come from the view that owns the column.
            QTableView* view = grid->viewOf(c);
            const QModelIndex i = w.rowStore()->index(last, c);
            view->scrollTo(i);
            grid->scrollTo(i);
            QTRY_VERIFY(view->visualRect(i).isValid());
            const QStyleOptionViewItem option = cellOption(view, i);
            auto* cells = static_cast<ElidingItemDelegate*>(view->itemDelegate());
            const QString shown = cells->shownText(option, i);
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
            // Without its final "…" the shown text must be the beginning of the full value, as
            // "Tavlo Log…" would be.
            QVERIFY(i.data().toString().startsWith(shown.chopped(1)));
            const QPoint at = option.rect.topLeft() + QPoint(4, option.rect.height() / 2);
            QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &hover);
            QTRY_COMPARE(QToolTip::text(), i.data().toString() + QStringLiteral("\n抽出済"));
            QToolTip::hideText();
        }
        // A short value in the same narrow column is whole, its tooltip only 抽出済 or
        // nothing.
        QTableView* view = grid->viewOf(RowStore::ColCustomer);
        // Row 0 is not extracted and its value fits, so neither part of the tip applies. The
        // delegate is asked directly, so the cell need not be scrolled into view.
        const QModelIndex shortOne = w.rowStore()->index(0, RowStore::ColCustomer);
        QCOMPARE(static_cast<ElidingItemDelegate*>(view->itemDelegate())
                     ->cellTip(cellOption(view, shortOne), shortOne),
                 QString());
    }
};

QTEST_MAIN(ResultGridTest)
#include "tst_ResultGrid.moc"
