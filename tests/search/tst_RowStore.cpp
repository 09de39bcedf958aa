#include "RowStore.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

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
    void freshStoreIsOneBlankRowOfNineColumns() {
        RowStore store;
        QAbstractItemModelTester tester(&store,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(store.rowCount(), 1);
        QCOMPARE(store.columnCount(), 9);
        for (int c = 0; c < 9; ++c)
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
        QVERIFY(store.setData(print1, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(store.isTicked(1, RowStore::ColPrint));
        QVERIFY(!store.isTicked(1, RowStore::ColDone));
        QVERIFY(!store.isTicked(0, RowStore::ColPrint));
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
            QCOMPARE(bool(f & Qt::ItemIsUserCheckable), RowStore::isTickColumn(c));
            QCOMPARE(bool(f & Qt::ItemIsEditable),
                     !RowStore::isTickColumn(c) && c != RowStore::ColPONumber);
        }
        QVERIFY(store.setData(store.index(1, RowStore::ColContract), QStringLiteral("K-9")));
        QCOMPARE(store.text(1, RowStore::ColContract), QStringLiteral("K-9"));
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
        store.setRows({});
        QCOMPARE(store.rowCount(), 1);
        QCOMPARE(store.text(0, RowStore::ColPONumber), QString());
    }

    void holdsMoreRowsThanASixteenBitCounter() {
        RowStore store;
        store.setRows(rows(40000));
        QCOMPARE(store.rowCount(), 40000);
        QCOMPARE(store.text(39999, RowStore::ColPONumber), QStringLiteral("P39999"));
    }
};

QTEST_MAIN(RowStoreTest)
#include "tst_RowStore.moc"
