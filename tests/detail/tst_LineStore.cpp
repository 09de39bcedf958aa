/*
 * Checks the line model through its model interface, then shows a grid on it and sends keys and
 * mouse events. The grid works on the store given to setLineStore, so the effect of a key press is
 * read back from the store. Several tests attach a model tester in fatal mode, which aborts the
 * run when row changes and their signals disagree. Tests with a grid wait for its window before
 * sending input.
 */
#include "detail/LineGrid.h"
#include "detail/LineStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {
QStringList line(const QString& code) {
    return {code,
            QStringLiteral("品"),
            QString(),
            QString(),
            QStringLiteral("1"),
            QStringLiteral("2"),
            QStringLiteral("3")};
}
} // namespace

class tst_LineStore : public QObject {
    Q_OBJECT
private slots:
    void freshStoreHasOneEmptyLineAndAnAddNewRow() {
        LineStore s;
        QAbstractItemModelTester t(&s, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QCOMPARE(s.lineCount(), 1);
        QCOMPARE(s.lines().first(), QStringList(7, QString()));
        // lineCount leaves the add-new row out and rowCount counts it, hence 1 and 2 for the same
        // store. The extra row is the one headed by a star.
        QCOMPARE(s.rowCount(), 2);
        QCOMPARE(s.headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
        QCOMPARE(s.columnCount(), 7);
        QCOMPARE(s.headerData(2, Qt::Horizontal).toString(), QStringLiteral("商品名２"));
    }

    void numbersAreRightAligned() {
        LineStore s;
        for (int c = 0; c < 7; ++c) {
            const auto a = s.data(s.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
            // Columns 4 to 6 hold the quantity and the two prices. The flag is masked out because
            // an alignment can also carry a vertical part.
            QCOMPARE(bool(a & Qt::AlignRight), c >= 4);
        }
    }

    void typingIntoTheAddNewRowAppendsALine() {
        LineStore s;
        QAbstractItemModelTester t(&s, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QVERIFY(!s.setData(s.index(1, 0), QString())); // nothing typed, nothing added
        QCOMPARE(s.lineCount(), 1);
        // The typed text turns row 1 into a real line and a new star row appears below it, so
        // rowCount goes from 2 to 3 and addNewRow moves to 2.
        QVERIFY(s.setData(s.index(1, 0), QStringLiteral("P-2")));
        QCOMPARE(s.lineCount(), 2);
        QCOMPARE(s.cell(1, 0), QStringLiteral("P-2"));
        QCOMPARE(s.rowCount(), 3);
        QCOMPARE(s.addNewRow(), 2);
    }

    void lockedStoreRefusesEveryChange() {
        LineStore s;
        QAbstractItemModelTester t(&s, QAbstractItemModelTester::FailureReportingMode::Fatal);
        s.setLines({line(QStringLiteral("A")), line(QStringLiteral("B"))});
        s.setAllowAddNew(false);
        s.setAllowDelete(false);
        s.setAllowUpdate(false);
        QCOMPARE(s.rowCount(), 2);
        // With adding switched off there is no star row: rowCount equals the two lines and its
        // position is given as -1.
        QCOMPARE(s.addNewRow(), -1);
        QVERIFY(!(s.flags(s.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!s.setData(s.index(0, 0), QStringLiteral("X")));
        // The permissions hold for direct model calls too, not just for edits made through a view.
        QVERIFY(!s.insertRows(0, 1));
        QVERIFY(!s.removeRows(0, 1));
        QCOMPARE(s.lines(),
                 (QVector<QStringList>{line(QStringLiteral("A")), line(QStringLiteral("B"))}));
        // Unlocked again, editing and removing work.
        s.setAllowUpdate(true);
        s.setAllowDelete(true);
        QVERIFY(s.setData(s.index(0, 0), QStringLiteral("X")));
        QVERIFY(s.removeRows(1, 1));
        QCOMPARE(s.lineCount(), 1);
        QCOMPARE(s.cell(0, 0), QStringLiteral("X"));
    }

    void updateOffStillAllowsTheAddNewRow() {
        LineStore s;
        s.setAllowUpdate(false);
        QVERIFY(!(s.flags(s.index(0, 0)) & Qt::ItemIsEditable));
        // Changing old lines and adding new ones are separate permissions, so row 0 is locked
        // while the star row still takes input.
        QVERIFY(s.flags(s.index(1, 0)) & Qt::ItemIsEditable);
    }

    void setLinesPadsAndCutsToSevenCells() {
        LineStore s;
        // The first line gets six empty cells added and the second loses two.
        s.setLines({{QStringLiteral("a")}, QStringList(9, QStringLiteral("z"))});
        QCOMPARE(s.lines().at(0).size(), 7);
        QCOMPARE(s.lines().at(1).size(), 7);
        // Row 5 does not exist; a position outside the store reads as an empty string.
        QCOMPARE(s.cell(5, 0), QString());
    }

    void gridHonoursArrowsAndDelete() {
        LineStore s;
        s.setLines(
            {line(QStringLiteral("A")), line(QStringLiteral("B")), line(QStringLiteral("C"))});
        LineGrid g;
        g.setLineStore(&s);
        g.resize(600, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.setCurrentIndex(s.index(0, 0));
        QTest::keyClick(g.viewport(), Qt::Key_Down);
        QCOMPARE(g.currentIndex().row(), 1);

        // From here both Down and Right must leave the current cell at row 1, column 0.
        g.setAllowArrows(false);
        QTest::keyClick(g.viewport(), Qt::Key_Down);
        QTest::keyClick(g.viewport(), Qt::Key_Right);
        QCOMPARE(g.currentIndex(), s.index(1, 0));

        // Delete with the permission off keeps the selected line.
        g.setAllowDelete(false);
        g.selectRow(1);
        QTest::keyClick(g.viewport(), Qt::Key_Delete);
        QCOMPARE(s.lineCount(), 3);
        g.setAllowDelete(true);
        // Delete acts on the selected row, so it is selected again. Line B goes, and C moves up
        // into row 1.
        g.selectRow(1);
        QTest::keyClick(g.viewport(), Qt::Key_Delete);
        QCOMPARE(s.lineCount(), 2);
        QCOMPARE(s.cell(1, 0), QStringLiteral("C"));
    }

    void typingIntoALockedGridChangesNothing() {
        LineStore s;
        s.setLines({line(QStringLiteral("A"))});
        LineGrid g;
        g.setLineStore(&s);
        g.show();
        g.activateWindow();
        // Waits for an active window, not just a visible one, because typed keys need the keyboard
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&g));
        g.setAllowAddNew(false);
        g.setAllowUpdate(false);
        g.setCurrentIndex(s.index(0, 0));
        // Three usual ways into a cell editor are tried: typing, Return and a double click. None
        // may open one.
        QTest::keyClicks(g.viewport(), QStringLiteral("Z"));
        QTest::keyClick(g.viewport(), Qt::Key_Return);
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(s.index(0, 0)).center());
        QCoreApplication::processEvents();
        QVERIFY(!g.isEditing());
        QCOMPARE(s.cell(0, 0), QStringLiteral("A"));

        // Unlocked, the same typing edits the cell.
        g.setAllowUpdate(true);
        g.setCurrentIndex(s.index(0, 0));
        QTest::keyClicks(g.viewport(), QStringLiteral("Z"));
        QVERIFY(g.isEditing());
        // While a cell is being edited, its editor is the widget set on that index. It holds just
        // "Z", so the key that opened it also replaced the old "A".
        auto* editor = qobject_cast<QLineEdit*>(g.indexWidget(s.index(0, 0)));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("Z"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(s.cell(0, 0), QStringLiteral("Z")); // the delegate commits queued
    }
};

QTEST_MAIN(tst_LineStore)
#include "tst_LineStore.moc"
