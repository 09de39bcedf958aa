/*
 * Fills a RowStore by each of its ways in, whole rows through setRows and UTF-8 pieces through a
 * Builder passed to takeRows, and reads it back both through the Qt model interface and through
 * direct calls such as text, row and isTicked. The two sides must agree, so a tick set by setData
 * has to show in isTicked. Most tests attach a QAbstractItemModelTester before changing the store,
 * which checks the model's signals and indexes while the test's own comparisons run. No state is
 * shared between tests: each builds its own store, so they can run in any order or alone.
 */
#include "search/RowStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives n rows that differ only in their PO number, which is the row's index: rows(3) holds P0, P1
// and P2. A test can therefore tell from the number which row it is reading; everything else keeps
// the defaults of Row.
std::vector<RowStore::Row> rows(int n) {
    std::vector<RowStore::Row> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)].text[RowStore::ColPONumber] = QStringLiteral("P%1").arg(i);
    return v;
}

} // namespace

class RowStoreTest : public QObject {
    Q_OBJECT

private slots:
    void freshStoreIsOneBlankRowOfElevenColumns() {
        RowStore store;
        // Declared after the store so that it is destroyed first and never watches a dead model.
        // The QtTest mode turns a broken model rule into a failure of the running test.
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(store.rowCount(), 1);
        QCOMPARE(store.columnCount(), 11);
        // Runs to ColumnCount rather than to the nine captions compared below, so the two further
        // columns must read blank too.
        for (int c = 0; c < RowStore::ColumnCount; ++c)
            QCOMPARE(store.data(store.index(0, c)).toString(), QString());
        QVERIFY(!store.isTicked(0, RowStore::ColPrint));
        QVERIFY(!store.isTicked(0, RowStore::ColDone));
        QStringList captions;
        for (int c = 0; c < 9; ++c)
            captions << store.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{"印刷", "PO番号", "発行日", "得意先", "納品先", "請求先",
                                        "担当者", "客契約番号", "済"}));
    }

    void ticksLiveInTheModelAsCheckStates() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        store.setRows(rows(3));
        const QModelIndex print1 = store.index(1, RowStore::ColPrint);
        QCOMPARE(print1.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        // Written through the view's role and read back through isTicked. The two checks after it
        // look at the same row's other tick column and the same column's other row, where a tick
        // put in the wrong cell would show.
        QVERIFY(store.setData(print1, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(store.isTicked(1, RowStore::ColPrint));
        QVERIFY(!store.isTicked(1, RowStore::ColDone));
        QVERIFY(!store.isTicked(0, RowStore::ColPrint));
        // The text of a tick cell is its stored number, so ticked reads 1 and unticked reads 0.
        QCOMPARE(store.text(1, RowStore::ColPrint), QStringLiteral("1"));
        QVERIFY(store.setData(print1, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(store.text(1, RowStore::ColPrint), QStringLiteral("0"));
        // A tick cell holds no text: an edit of it is refused.
        QVERIFY(!store.setData(print1, QStringLiteral("1"), Qt::EditRole));
        QCOMPARE(Qt::Alignment(print1.data(Qt::TextAlignmentRole).toInt()), Qt::AlignCenter);
    }

    // The PO number is what the row's button, print and done mark act on: it is
    // read-only, the ticks and the other texts stay editable.
    void cellsButThePONumberAreEditableAndRowsCanBeNeitherAddedNorDeleted() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        store.setRows(rows(2));
        for (int c = 0; c < 9; ++c) {
            const Qt::ItemFlags f = store.flags(store.index(0, c));
            QVERIFY(f & Qt::ItemIsEnabled);
            // Three kinds of cell come out of this loop: tick columns are checkable but not
            // editable, the PO number is neither, and the remaining texts are editable only.
            QCOMPARE(bool(f & Qt::ItemIsUserCheckable), RowStore::isTickColumn(c));
            QCOMPARE(bool(f & Qt::ItemIsEditable),
                     !RowStore::isTickColumn(c) && c != RowStore::ColPONumber);
        }
        QVERIFY(store.setData(store.index(1, RowStore::ColContract), QStringLiteral("K-9")));
        QCOMPARE(store.text(1, RowStore::ColContract), QStringLiteral("K-9"));
        // P0 is already the number of row 0, while X below is used by no row. Both are refused, so
        // the refusal belongs to the column and not to the value.
        QVERIFY(!store.setData(store.index(1, RowStore::ColPONumber), QStringLiteral("P0")));
        QVERIFY(!store.setData(store.index(0, RowStore::ColPONumber), QStringLiteral("X")));
        QCOMPARE(store.text(1, RowStore::ColPONumber), QStringLiteral("P1"));
        QCOMPARE(store.text(0, RowStore::ColPONumber), QStringLiteral("P0"));
        QVERIFY(!RowStore::AllowAddNew);
        QVERIFY(!RowStore::AllowDelete);
        QVERIFY(!store.insertRows(0, 1));
        QVERIFY(!store.removeRows(0, 1));
        QCOMPARE(store.rowCount(), 2);
    }

    void replacingRowsDropsTicksAndAnEmptyResultLeavesOneBlankRow() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        store.setRows(rows(5));
        store.setTicked(4, RowStore::ColDone, true);
        store.setRows(rows(2));
        QCOMPARE(store.rowCount(), 2);
        QVERIFY(!store.isTicked(1, RowStore::ColDone));
        // No rows still gives a row count of 1, so the count alone can't tell one hit from none;
        // the empty PO number does.
        store.setRows({});
        QCOMPARE(store.rowCount(), 1);
        QCOMPARE(store.text(0, RowStore::ColPONumber), QString());
    }

    // A search's texts go in as UTF-8 pieces, two columns joined into one cell, some
    // cells left out, some rows marked extracted; long lists span many blocks of
    // storage and long cells get their own, and an edit or a tick of one cell leaves
    // every other cell and the mark as they were.
    void rowsBuiltFromTextPiecesKeepEveryCellThroughEditsAndTicks() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Serves both as the source of the input and as the expected result, so 20000 rows need no
        // second copy. Columns without a case are never filled and must read empty.
        const auto expected = [](int r, int c) -> QString {
            switch (c) {
            case RowStore::ColPONumber:
                return QStringLiteral("PO%1").arg(r);
            case RowStore::ColIssueDate:
                // Every seventh row has no date. The others get days 1 to 28 without a leading
                // zero: row 30 gives 1 + 30 % 28 = 3, so 2026/12/3.
                return r % 7 == 0 ? QString() : QStringLiteral("2026/12/%1").arg(1 + r % 28);
            case RowStore::ColCustomer:
                return QStringLiteral("C%1").arg(r % 10) + QStringLiteral("得意先名");
            case RowStore::ColDelivery: // lengths across one and two length bytes
                // Lengths run from 0 to 299, so rows 0, 300, 600 and so on leave this cell out as
                // well.
                return QString(r % 300, QLatin1Char('d'));
            case RowStore::ColBilling:
                // One cell of 200000 characters at three UTF-8 bytes each, 600000 bytes, among
                // rows of ordinary size.
                return r == 4321 ? QString(200000, QChar(u'請')) : QStringLiteral("請求先");
            default:
                return QString();
            }
        };
        RowStore::Builder b;
        const int n = 20000;
        for (int r = 0; r < n; ++r) {
            // append and setExtracted take no row number: they act on the row added last, so
            // addRow has to come first.
            b.addRow();
            for (int c = RowStore::ColPONumber; c <= RowStore::ColBilling; ++c) {
                const QByteArray text = expected(r, c).toUtf8();
                if (c == RowStore::ColCustomer) {
                    // The first two bytes are the letter C and one digit, both ASCII, so the cut
                    // can't split a multi-byte character. Row 3 appends C3 and then the name to
                    // one column, and must read back as a single text.
                    b.append(c, text.left(2));
                    b.append(c, text.mid(2));
                } else if (!text.isEmpty()) {
                    b.append(c, text);
                }
            }
            if (r % 3 == 1)
                b.setExtracted(true);
        }
        // Counted before the builder is moved into the store, after which its contents can no
        // longer be relied on.
        QCOMPARE(b.rowCount(), n);
        store.takeRows(std::move(b));
        QCOMPARE(store.rowCount(), n);
        // Returns a bool instead of comparing with QCOMPARE, which would only leave the lambda on
        // a failure. The caller's QVERIFY2 then stops the test and names the row.
        const auto check = [&](int r) {
            for (int c = RowStore::ColPONumber; c <= RowStore::ColContract; ++c)
                if (store.text(r, c) != expected(r, c))
                    return false;
            return !store.isTicked(r, RowStore::ColPrint) &&
                   !store.isTicked(r, RowStore::ColDone) && store.isExtracted(r) == (r % 3 == 1);
        };
        for (int r = 0; r < n; ++r)
            QVERIFY2(check(r), qPrintable(QString::number(r)));
        // The size counts UTF-16 units, not the 600000 bytes that went in.
        QCOMPARE(store.row(4321).text[RowStore::ColBilling].size(), 200000);
        QCOMPARE(store.data(store.index(3, RowStore::ColCustomer)).toString(),
                 QStringLiteral("C3得意先名"));

        store.setTicked(10, RowStore::ColPrint, true);
        store.setTicked(11, RowStore::ColDone, true);
        // The four edits differ in kind: this one fills a cell that was empty, the next empties
        // one of 11 characters, and the last two shrink cells of 200000 and 121 characters to two.
        QVERIFY(store.setData(store.index(10, RowStore::ColContract),
                              QStringLiteral("K-長い契約番号")));
        QVERIFY(store.setData(store.index(11, RowStore::ColDelivery), QString()));
        QVERIFY(store.setData(store.index(4321, RowStore::ColBilling), QStringLiteral("短い")));
        QVERIFY(store.setData(store.index(4321, RowStore::ColDelivery), QStringLiteral("短い")));
        // Rows 10 and 4321 leave remainder 1 when divided by 3 and so were marked; 11 and 4322
        // were not. Neither ticks nor edits may change that.
        QVERIFY(store.isExtracted(10) && !store.isExtracted(11) && store.isExtracted(4321) &&
                !store.isExtracted(4322));
        QCOMPARE(store.text(10, RowStore::ColContract), QStringLiteral("K-長い契約番号"));
        QCOMPARE(store.text(10, RowStore::ColPONumber), QStringLiteral("PO10"));
        QCOMPARE(store.text(10, RowStore::ColDelivery), expected(10, RowStore::ColDelivery));
        QVERIFY(store.isTicked(10, RowStore::ColPrint));
        QVERIFY(!store.isTicked(10, RowStore::ColDone));
        QCOMPARE(store.text(11, RowStore::ColDelivery), QString());
        QCOMPARE(store.text(11, RowStore::ColBilling), expected(11, RowStore::ColBilling));
        QVERIFY(store.isTicked(11, RowStore::ColDone));
        QCOMPARE(store.text(4321, RowStore::ColBilling), QStringLiteral("短い"));
        QCOMPARE(store.text(4321, RowStore::ColDelivery), QStringLiteral("短い"));
        // The neighbours of the changed rows and both ends of the list. The changed rows are left
        // out because expected no longer describes them.
        for (int r : {0, 9, 12, 4320, 4322, n - 1})
            QVERIFY2(check(r), qPrintable(QString::number(r)));
    }

    // Rows handed in whole keep their ticks as given, and read back the same.
    void rowsHandedInWholeReadBackTheSame() {
        RowStore store;
        std::vector<RowStore::Row> in(2);
        in[0].text[RowStore::ColPONumber] = QStringLiteral("P0");
        in[0].text[RowStore::ColPerson] = QStringLiteral("T1山田");
        // The tick is kept as a number, not reduced to a bool: 5 comes back as 5 in row and text,
        // and isTicked counts it as ticked.
        in[0].print = 5;
        in[1].text[RowStore::ColContract] = QStringLiteral("K-1");
        in[1].done = 1;
        in[1].extracted = true;
        store.setRows(in);
        const RowStore::Row r0 = store.row(0);
        QCOMPARE(r0.text[RowStore::ColPONumber], QStringLiteral("P0"));
        QCOMPARE(r0.text[RowStore::ColPerson], QStringLiteral("T1山田"));
        QCOMPARE(r0.print, qint16(5));
        QCOMPARE(store.text(0, RowStore::ColPrint), QStringLiteral("5"));
        QVERIFY(store.isTicked(0, RowStore::ColPrint));
        QCOMPARE(store.row(1).text[RowStore::ColContract], QStringLiteral("K-1"));
        QCOMPARE(store.row(1).text[RowStore::ColPONumber], QString());
        QVERIFY(store.isTicked(1, RowStore::ColDone));
        QVERIFY(!store.isTicked(1, RowStore::ColPrint));
        QVERIFY(!r0.extracted);
        QVERIFY(store.row(1).extracted);
    }

    // An extracted PO's row reads muted and says so in a tooltip on every cell and on
    // its record selector; its ticks stay the user's, unticked.
    void anExtractedRowIsMutedWithATooltipOnEveryCell() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        std::vector<RowStore::Row> in = rows(3);
        in[1].extracted = true;
        in[1].text[RowStore::ColDelivery] = QStringLiteral("上海");
        store.setRows(in);
        for (int r = 0; r < 3; ++r) {
            const bool extracted = r == 1;
            for (int c = 0; c < RowStore::ColumnCount; ++c) {
                const QModelIndex i = store.index(r, c);
                // An ordinary row must yield an invalid colour, which is also what an empty
                // QVariant converts to, leaving the view its own text colour.
                QCOMPARE(i.data(Qt::ForegroundRole).value<QColor>(),
                         extracted ? RowStore::extractedForeground() : QColor());
                QCOMPARE(i.data(Qt::ToolTipRole).toString(),
                         extracted ? QStringLiteral("抽出済") : QString());
            }
            QCOMPARE(store.headerData(r, Qt::Vertical, Qt::ToolTipRole).toString(),
                     extracted ? QStringLiteral("抽出済") : QString());
            QCOMPARE(
                store.index(r, RowStore::ColDone).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                Qt::Unchecked);
        }
        QCOMPARE(store.data(store.index(1, RowStore::ColDelivery)).toString(),
                 QStringLiteral("上海"));
        // The new row 1 takes the place of the marked one, and the mark must not stay behind at
        // that index.
        store.setRows(rows(2));
        QVERIFY(!store.isExtracted(1));
    }

    // Ticking many rows at once: a range (cut to the rows there are) changes in one
    // notice; every row ticked is what a caption's second click looks for.
    void aRangeOfRowsIsTickedAtOnce() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        store.setRows(rows(6));
        // Attached after setRows so that it counts only the signals of ticking.
        QSignalSpy changed(&store, &QAbstractItemModel::dataChanged);
        // This overload takes the column first, then the first and last row, both included: 2 to 4
        // ticks three rows, giving ..xxx. below. The single-row overload takes the row first.
        store.setTicked(RowStore::ColDone, 2, 4, true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), store.index(2, RowStore::ColDone));
        QCOMPARE(changed[0][1].toModelIndex(), store.index(4, RowStore::ColDone));
        // Naming only the check state role tells views that no text has changed.
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{Qt::CheckStateRole});
        QString done, print;
        for (int r = 0; r < 6; ++r) {
            done += store.isTicked(r, RowStore::ColDone) ? 'x' : '.';
            print += store.isTicked(r, RowStore::ColPrint) ? 'x' : '.';
        }
        QCOMPARE(done, QStringLiteral("..xxx."));
        QCOMPARE(print, QStringLiteral("......"));
        QVERIFY(!store.allTicked(RowStore::ColDone));
        // Both ends lie outside the six rows and are cut to 0 and 5. The signal must carry the cut
        // range too, since row 100 has no valid index.
        store.setTicked(RowStore::ColDone, -5, 100, true);
        QVERIFY(store.allTicked(RowStore::ColDone));
        QVERIFY(!store.allTicked(RowStore::ColPrint));
        QCOMPARE(changed.last()[1].toModelIndex(), store.index(5, RowStore::ColDone));
        store.setTicked(RowStore::ColDone, 0, 5, false);
        QVERIFY(!store.isTicked(0, RowStore::ColDone) && !store.isTicked(5, RowStore::ColDone));
        changed.clear();
        // A first row after the last is an empty range: nothing is ticked and no signal goes out.
        store.setTicked(RowStore::ColDone, 4, 3, true);
        QVERIFY(changed.isEmpty());
    }

    void holdsMoreRowsThanASixteenBitCounter() {
        RowStore store;
        // 40000 is past 32767, the largest signed 16-bit value; in such a counter row 39999 would
        // wrap to -25537.
        store.setRows(rows(40000));
        QCOMPARE(store.rowCount(), 40000);
        QCOMPARE(store.text(39999, RowStore::ColPONumber), QStringLiteral("P39999"));
    }
};

// Supplies the main function, which creates the application object and runs the private slots as
// tests.
QTEST_MAIN(RowStoreTest)
#include "tst_RowStore.moc"
