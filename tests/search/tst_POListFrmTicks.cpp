// The result list under the mouse and the keyboard: the cursor, Enter and Space,
// the tick boxes and their captions, the rows' buttons, and the PO number that no
// edit can change.

#include "POListFrmFixture.h"
#include "detail/POFrm.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

class POListFrmTicksTest : public QObject, private POListFrmFixture {
    Q_OBJECT

private slots:
    void init() { start(QStringLiteral("tavlo-test-polistfrm-ticks")); }
    void cleanup() { stop(); }

    // The cursor leaving the frozen columns for one that has scrolled under them
    // brings that column out beside them; back in the frozen ones, nothing scrolls.
    void theCursorComesOutFromUnderTheFrozenColumns() {
        m_fx.env->header({{"PO番号", "P010"},
                          {"得意先CD", "C01"},
                          {"得意先名", "ABC"},
                          {"PO発行日", "2026-12-05"},
                          {"納品先名", "とても長い納品先の名前 上海浦東新区物流センター第三倉庫"},
                          {"請求先名", "とても長い請求先の名前 国際アパレル貿易株式会社 経理部"}});
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w);
        RowStoreView* grid = w.grid();
        QScrollBar* sideways = grid->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
        QCOMPARE(grid->currentIndex().column(), int(RowStore::ColPONumber));
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex().column(), int(RowStore::ColDone));
        QCOMPARE(sideways->value(), sideways->maximum());
        QTest::keyClick(grid, Qt::Key_Right);
        const QModelIndex issued = grid->currentIndex();
        QCOMPARE(issued.column(), int(RowStore::ColIssueDate));
        QCOMPARE(grid->visualRect(issued).left(), grid->frozenWidth());
        const int shown = sideways->value();
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentIndex().column(), int(RowStore::ColDone));
        QCOMPARE(sideways->value(), shown);
    }

    // Enter on a PO number opens it as the row's button does; elsewhere it does not.
    void enterOnAPONumberOpensTheDetail_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }
    void enterOnAPONumberOpensTheDetail() {
        QFETCH(int, key);
        const Qt::KeyboardModifiers mods =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w, true);
        RowStoreView* grid = w.grid();
        QTest::keyClick(grid, Qt::Key_Right); // the done tick
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key(key), mods);
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentIndex(), w.rowStore()->index(1, RowStore::ColPONumber));
        QTest::keyClick(grid, Qt::Key(key), mods);
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QVERIFY(detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P003"));
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key(key), mods);
        QCOMPARE(DefaultInstance<POFrm>::ifLoaded(), detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P001"));
    }

    // Space ticks or unticks the cell under the cursor; over a selection of rows, every
    // row of it gets the tick the cursor's cell did not have.
    void spaceTicksTheCellUnderTheCursorAndEveryRowOfASelection_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("rightFromPONumber");
        QTest::newRow("print") << int(RowStore::ColPrint) << -1;
        QTest::newRow("done") << int(RowStore::ColDone) << 1;
    }
    void spaceTicksTheCellUnderTheCursorAndEveryRowOfASelection() {
        QFETCH(int, column);
        QFETCH(int, rightFromPONumber);
        po("P004", "C01", "ABC", 0);
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w);
        QCOMPARE(numbers(w), (QStringList{"P001", "P002", "P003", "P004"}));
        RowStore* s = w.rowStore();
        RowStoreView* grid = w.grid();
        const int other = column == RowStore::ColPrint ? RowStore::ColDone : RowStore::ColPrint;
        const auto ticks = [&](int c) {
            QString t;
            for (int r = 0; r < s->rowCount(); ++r)
                t += s->isTicked(r, c) ? QLatin1Char('x') : QLatin1Char('.');
            return t;
        };
        QTest::keyClick(grid, rightFromPONumber > 0 ? Qt::Key_Right : Qt::Key_Left);
        QCOMPARE(grid->currentIndex(), s->index(0, column));
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral(".x.."));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral("...."));
        QTest::keyClick(grid, Qt::Key_Space);
        // Rows 1 to 3 selected, the cursor on row 3 (not ticked): all three ticked.
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(grid->currentIndex(), s->index(3, column));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral(".xxx"));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral("...."));
        QCOMPARE(ticks(other), QStringLiteral("...."));
        // Only the model changes.
        QCOMPARE(flag("P003"), QStringLiteral("0"));
    }

    // A tick column's caption ticks every row; once all are ticked, it unticks them all.
    void aTickColumnsCaptionTicksEveryRowThenNone_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("印刷") << int(RowStore::ColPrint);
        QTest::newRow("済") << int(RowStore::ColDone);
    }
    void aTickColumnsCaptionTicksEveryRowThenNone() {
        QFETCH(int, column);
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        searchABC(w);
        RowStore* s = w.rowStore();
        const int other = column == RowStore::ColPrint ? RowStore::ColDone : RowStore::ColPrint;
        s->setTicked(1, column, true);
        s->setTicked(2, other, true);
        const QModelIndex current = w.grid()->currentIndex();
        clickCaption(w, column);
        for (int r = 0; r < 3; ++r)
            QVERIFY(s->isTicked(r, column));
        clickCaption(w, column);
        for (int r = 0; r < 3; ++r)
            QVERIFY(!s->isTicked(r, column));
        QVERIFY(!s->isTicked(0, other) && !s->isTicked(1, other) && s->isTicked(2, other));
        // The caption selects nothing and leaves the cursor where it was.
        QCOMPARE(w.grid()->currentIndex(), current);
        QCOMPARE(w.grid()->selectionModel()->selectedIndexes(), QModelIndexList{current});
        QCOMPARE(flag("P002"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
    }

    // The cursor is on the first PO number and shows a frame, in a fresh list and after
    // each search, whatever cell the user was on.
    void theFocusShowsFromTheStart() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        RowStoreView* grid = w.grid();
        const QModelIndex first = w.rowStore()->index(0, RowStore::ColPONumber);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), first);
        searchABC(w);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), first);
        child<QPushButton>(w, "CmdClose")->setFocus();
        grid->setCurrentIndex(w.rowStore()->index(2, RowStore::ColContract));
        searchABC(w, true);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), first);
        // Drawn as a frame of the text's colour round the cell, with no key pressed yet.
        QTableView* view = grid->viewOf(RowStore::ColPONumber);
        const QImage shot = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(first);
        const QColor frame = grid->palette().color(QPalette::Active, QPalette::Text);
        const qreal dpr = shot.devicePixelRatio();
        for (const QPoint& p :
             {QPoint(cell.left(), cell.center().y()), QPoint(cell.center().x(), cell.top()),
              QPoint(cell.center().x(), cell.bottom())})
            QCOMPARE(shot.pixelColor(p * dpr).name(), frame.name());
    }

    void ticksChangeOnlyTheModel() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        clickTick(w, 1, RowStore::ColDone);
        clickTick(w, 0, RowStore::ColPrint);
        QVERIFY(w.rowStore()->isTicked(1, RowStore::ColDone));
        QVERIFY(w.rowStore()->isTicked(0, RowStore::ColPrint));
        QVERIFY(!w.rowStore()->isTicked(0, RowStore::ColDone));
        clickTick(w, 0, RowStore::ColPrint);
        QVERIFY(!w.rowStore()->isTicked(0, RowStore::ColPrint));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
        QCOMPARE(flag("P001"), QString());
    }

    void poButtonOnABlankRowDoesNothing() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickButton(w, 0);
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    void poButtonOnTwoRowsReloadsOneDetailWindow() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        clickButton(w, 0);
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P001"));
        QCOMPARE(w.grid()->currentIndex().row(), 0);
        clickButton(w, 1);
        QCOMPARE(DefaultInstance<POFrm>::ifLoaded(), detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P003"));
        QCOMPARE(w.grid()->currentIndex().row(), 1);
        QVERIFY(!detail->parentWidget());
    }

    // The row's button, print and done mark act on the PO number it shows: no edit
    // can turn them onto another PO, neither on a found row nor on the blank one.
    void thePONumberCannotBeEdited_data() {
        QTest::addColumn<bool>("blankRow");
        QTest::newRow("found row") << false;
        QTest::newRow("blank row of an empty list") << true;
    }
    void thePONumberCannotBeEdited() {
        QFETCH(bool, blankRow);
        StateSeam seam;
        POListFrm& w = list();
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (!blankRow)
            w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                         QStringLiteral("2026/12/31"));
        const QString shown = blankRow ? QString() : QStringLiteral("P001");
        RowStoreView* grid = w.grid();
        const QModelIndex cell = w.rowStore()->index(0, RowStore::ColPONumber);
        grid->setCurrentIndex(cell);
        grid->setFocus();
        // Every way a user starts an edit: the grid's own call, a double click on the
        // text, typing over the cell, F2.
        grid->edit(cell);
        QVERIFY(!grid->indexWidget(cell));
        // The cell as the user sees it, in the frozen columns.
        QTableView* frozen = grid->viewOf(RowStore::ColPONumber);
        QRect text = frozen->visualRect(cell);
        text.setRight(grid->buttonRectOf(cell).left() - 2);
        QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, text.center());
        QVERIFY(!frozen->indexWidget(cell));
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("Q001"));
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!grid->indexWidget(cell));
        QVERIFY(!w.rowStore()->setData(cell, QStringLiteral("Q001")));
        QCOMPARE(w.rowStore()->text(0, RowStore::ColPONumber), shown);

        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(seam.boxes.size(), 1);
        if (blankRow)
            QCOMPARE(seam.boxes[0].text, kNothingTicked);
        else
            QVERIFY(!seam.boxes[0].failed);
        QCOMPARE(flag("Q001"), QStringLiteral("0"));
        QCOMPARE(flag("P001"), blankRow ? QString() : QStringLiteral("1"));
    }
};

QTEST_MAIN(POListFrmTicksTest)
#include "tst_POListFrmTicks.moc"
