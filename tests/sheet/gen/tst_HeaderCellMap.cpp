/*
 * Checks which header column lands in which cell of the two sheets, and in what form. The header
 * tests build a row in memory, pass it to headerCellWrites with a page count and the sheet numbers
 * 0 and 1, and look up the resulting writes by address with byCell. The call gives either the list
 * of writes or an error with a number and a description, so one bad column refuses the whole PO.
 * The last two tests cover coalesce, which joins single writes into blocks before they go to a
 * document.
 */
#include "FakeSheet.h"
#include "RowFixture.h"
#include "sheet/CellWrites.h"
#include "sheet/HeaderCellMap.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

Q_DECLARE_METATYPE(QVariant)
Q_DECLARE_METATYPE(CellValue::Kind)

namespace {

// Keeps the writes of one sheet, keyed by address. A second write to the same address replaces the
// first, so the size of the map counts distinct cells; writesNoOtherCell relies on that to find
// duplicates.
QMap<QString, CellValue> byCell(const QVector<CellWrite>& writes, int sheet) {
    QMap<QString, CellValue> m;
    for (const CellWrite& w : writes)
        if (w.sheet == sheet)
            m[w.address] = w.value;
    return m;
}

// Every column holding its own name, so that a cell shows which column it got.
QVariantMap namedColumns() {
    QVariantMap m;
    for (const QString& c : DemoDatabase::headerColumns())
        m[c] = c;
    // The three coded columns must hold numbers, because a word there is refused with
    // CodeNotNumeric. 0, 1 and 0 come out as 無し, 込み and 不可. The issue date is a real date so that
    // its form with slashes can be seen.
    m["運賃請求"] = 0;
    m["ロス率"] = 1;
    m["ロス請求の有無"] = 0;
    m["PO発行日"] = QDate(2004, 1, 15);
    return m;
}

} // namespace

// Sheet 0 is the one the tests call the detail sheet, sheet 1 the amount sheet. Both show some of
// the same columns, such as PO番号 in AU1 and AY7, so a change to one column may touch both.
class HeaderCellMapTest : public QObject {
    Q_OBJECT

private slots:
    void everyCellGetsItsColumns_data() {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        // The full map, with one row for each written cell: 45 on sheet 0 and 18 on sheet 1, the
        // totals writesNoOtherCell checks. A new cell needs a row here and a new total there.
        // Since most columns hold their own names, an expected text such as 得意先CD 得意先名 reads as
        // two columns joined with a blank.
        const struct {
            int sheet;
            const char* cell;
            const char* expected;
        } rows[] = {
            {0, "I3", "発注先名"},
            {0, "AU1", "PO番号"},
            {0, "BC3", "2004/01/15"},
            {0, "BC2", "1/3"},
            {0, "H5", "得意先CD 得意先名"},
            {0, "AT5", "発注元担当者CD 発注元担当者名"},
            {0, "L7", "納品先名"},
            {0, "L8", "納品先名中文"},
            {0, "L9", "納品先住所1 納品先住所2"},
            {0, "L10", "納品先住所1中文 納品先住所2中文"},
            {0, "H11", "納品先TEL番号"},
            {0, "X11", "納品先FAX番号"},
            {0, "AN11", "納品先担当者名"},
            {0, "BJ11", "納品先CD"},
            {0, "H14", "請求先名 請求先部門"},
            {0, "H15", "請求先住所1 請求先住所2"},
            {0, "H16", "請求先TEL番号"},
            {0, "X16", "請求先FAX番号"},
            {0, "AN16", "請求先担当者名"},
            {0, "BD16", "請求先CD"},
            {0, "K17", "希望納期"},
            {0, "K18", "納品形態"},
            {0, "K19", "出荷方法"},
            {0, "K20", "無し"},
            {0, "K21", "運賃形態"},
            {0, "K22", "建値区分"},
            {0, "K23", "通貨区分"},
            {0, "AF17", "込み"},
            {0, "AF18", "不可"},
            {0, "AF19", "販売形態"},
            {0, "AF20", "商品集積地"},
            {0, "AF22", "客先契約番号"},
            {0, "AF23", "KP番号"},
            {0, "BA17", "決済経路1"},
            {0, "BA18", "決済経路2"},
            {0, "BA19", "決済経路3"},
            {0, "BA20", "決済経路4"},
            {0, "BA21", "決済経路5"},
            {0, "B27", "備考1"},
            {0, "B28", "備考2"},
            {0, "B29", "備考3"},
            {0, "B30", "備考4"},
            {0, "B31", "備考5"},
            {0, "AR26", "ケースマーク"},
            {0, "I75", "発注元名"},
            {1, "H7", "発注先名"},
            {1, "H8", "発注先住所1"},
            {1, "H9", "発注先住所2"},
            {1, "H11", "発注先TEL番号"},
            {1, "H13", "発注先責任者名"},
            {1, "AY7", "PO番号"},
            {1, "AU11", "2004/01/15"},
            {1, "AU13", "発注元担当者CD 発注元担当者名"},
            {1, "J60", "備考1備考2備考3備考4備考5"},
            {1, "S62", "請求先CD 請求先名 請求先部門"},
            {1, "L63", "納品先名"},
            {1, "S64", "希望納期"},
            {1, "D71", "発注先名"},
            {1, "AR71", "発注元名"},
            {1, "D77", "発注先責任者名"},
            {1, "BI3", "1"},
            {1, "BJ3", "/"},
            {1, "BK3", "3"},
        };
        for (const auto& r : rows)
            QTest::addRow("%d!%s", r.sheet, r.cell)
                << r.sheet << QString::fromLatin1(r.cell) << QString::fromUtf8(r.expected);
    }
    void everyCellGetsItsColumns() {
        QFETCH(int, sheet);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        const auto writes = headerCellWrites(headerOf(namedColumns()), 3, 0, 1);
        QVERIFY2(writes, qPrintable(writes.error().description));
        const auto cells = byCell(*writes, sheet);
        // The map is const, so looking up an absent address would give a default CellValue;
        // checking first tells a cell that was not written from one with the wrong text.
        QVERIFY2(cells.contains(cell), qPrintable(cell));
        QCOMPARE(cells[cell].text, expected);
    }

    void writesNoOtherCell() {
        const auto writes = headerCellWrites(headerOf(namedColumns()), 3, 0, 1);
        QVERIFY(writes);
        QCOMPARE(byCell(*writes, 0).size(), 45);
        QCOMPARE(byCell(*writes, 1).size(), 18);
        // 45 and 18 are distinct addresses, so a total of 63 leaves room neither for a duplicate,
        // which byCell would hide, nor for a write to a third sheet.
        QCOMPARE(writes->size(), 63); // no cell twice
    }

    // Value cells get the stored value; text cells always literal text.
    void valueCellsKeepTheStoredKind_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<CellValue::Kind>("kind");
        QTest::addColumn<QString>("text");
        using K = CellValue::Kind;
        QTest::newRow("numeric PO number")
            << "PO番号" << QVariant(12345) << "AU1" << K::Number << "12345";
        // The same column gives different kinds by what is stored: a QDate becomes Input with the
        // ISO text 2004-02-29, while a text stays Text unchanged, even when it looks like a date
        // as in the S64 row.
        QTest::newRow("date as date")
            << "希望納期" << QVariant(QDate(2004, 2, 29)) << "K17" << K::Input << "2004-02-29";
        QTest::newRow("not a date stays text")
            << "希望納期" << QVariant("未定") << "K17" << K::Text << "未定";
        QTest::newRow("date-like text stays as stored")
            << "希望納期" << QVariant("2004-01-15") << "S64" << K::Text << "2004-01-15";
        QTest::newRow("telephone text is not a number")
            << "納品先TEL番号" << QVariant("03-1234-5678") << "H11" << K::Text << "03-1234-5678";
        // As a number this would show as 123. It is the stored type, not the look of the digits,
        // that makes a Number.
        QTest::newRow("leading zeros kept")
            << "請求先CD" << QVariant("00123") << "BD16" << K::Text << "00123";
        QTest::newRow("empty text leaves the cell empty")
            << "ケースマーク" << QVariant("") << "AR26" << K::Empty << "";
        QTest::newRow("null leaves the cell empty")
            << "ケースマーク" << QVariant() << "AR26" << K::Empty << "";
        QTest::newRow("blank is content")
            << "ケースマーク" << QVariant(" ") << "AR26" << K::Text << " ";
        QTest::newRow("double") << "KP番号" << QVariant(2.5) << "AF23" << K::Number << "2.5";
        QTest::newRow("page mark is text, never a date")
            << "PO番号" << QVariant("X") << "BC2" << K::Text << "1/3";
    }
    void valueCellsKeepTheStoredKind() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, cell);
        QFETCH(CellValue::Kind, kind);
        QFETCH(QString, text);
        const QString sheetCell = cell;
        // S64 is the only cell of this table that lies on sheet 1; a row for another cell of that
        // sheet has to be added to this condition.
        const int sheet = (cell == "S64") ? 1 : 0;
        const auto writes = headerCellWrites(headerOf({{column, stored}}), 3, 0, 1);
        QVERIFY2(writes, qPrintable(writes.error().description));
        const CellValue v = byCell(*writes, sheet).value(sheetCell);
        QCOMPARE(v.kind, kind);
        QCOMPARE(v.text, text);
        if (kind == CellValue::Kind::Number)
            QCOMPARE(v.number, stored.toDouble());
    }

    void joinedTextsKeepTheirSeparators_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        // The blank between code and name is written even when a part is NULL, so C01 without a
        // name gives C01 and a trailing blank, and two NULLs give a single blank.
        QTest::newRow("code without name") << QVariantMap{{"得意先CD", "C01"}} << 0 << "H5"
                                           << "C01 ";
        QTest::newRow("both NULL") << QVariantMap{} << 0 << "H5"
                                   << " ";
        // The five remarks are joined with nothing between them, so 1 and 3 give AB and five NULLs
        // give an empty cell. The bill-to line below has three parts and thus two blanks, even
        // when all three are NULL.
        QTest::newRow("remarks 1 and 3")
            << QVariantMap{{"備考1", "A"}, {"備考3", "B"}} << 1 << "J60"
            << "AB";
        QTest::newRow("remarks all NULL") << QVariantMap{} << 1 << "J60"
                                          << "";
        QTest::newRow("bill-to all NULL") << QVariantMap{} << 1 << "S62"
                                          << "  ";
        QTest::newRow("bill-to name only") << QVariantMap{{"請求先名", "N"}} << 1 << "S62"
                                           << " N ";
        QTest::newRow("number in a joined text keeps its digits")
            << QVariantMap{{"発注元担当者CD", 7}, {"発注元担当者名", "山田"}} << 1 << "AU13"
            << "7 山田";
        QTest::newRow("issue date from SQLite text")
            << QVariantMap{{"PO発行日", "2004-01-05"}} << 0 << "BC3"
            << "2004/01/05";
        // A server's datetime column, datetime2 with its fractions, and SQLite text with
        // a time: the date part only.
        for (int sheet : {0, 1}) {
            const char* cell = sheet == 0 ? "BC3" : "AU11";
            const QString where = QString::fromLatin1(cell);
            QTest::addRow("issue date-time value in %s", cell)
                << QVariantMap{{"PO発行日", QDateTime(QDate(2026, 12, 15), QTime(10, 30))}} << sheet
                << where << "2026/12/15";
            QTest::addRow("issue date-time with milliseconds in %s", cell)
                << QVariantMap{{"PO発行日", QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 997))}}
                << sheet << where << "2026/12/15";
            QTest::addRow("issue date text with a blank and a time in %s", cell)
                << QVariantMap{{"PO発行日", "2026-12-15 10:30:00"}} << sheet << where
                << "2026/12/15";
            QTest::addRow("issue date text with T in %s", cell)
                << QVariantMap{{"PO発行日", "2026-12-15T10:30:00"}} << sheet << where
                << "2026/12/15";
            QTest::addRow("issue datetime2 text with fractions in %s", cell)
                << QVariantMap{{"PO発行日", "2026-12-15 10:30:00.1234567"}} << sheet << where
                << "2026/12/15";
        }
        // 25:00 is no time, so the text as a whole is not taken for a date and is shown unchanged,
        // rather than with the date part picked out of it.
        QTest::newRow("issue date that is none stays as stored")
            << QVariantMap{{"PO発行日", "2026-12-15 25:00"}} << 0 << "BC3"
            << "2026-12-15 25:00";
        QTest::newRow("issue date NULL") << QVariantMap{} << 1 << "AU11"
                                         << "";
        QTest::newRow("supplier NULL leaves I3 empty") << QVariantMap{} << 0 << "I3"
                                                       << "";
        QTest::newRow("supplier blank") << QVariantMap{{"発注先名", " "}} << 0 << "I3"
                                        << " ";
    }
    void joinedTextsKeepTheirSeparators() {
        QFETCH(QVariantMap, columns);
        QFETCH(int, sheet);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        const auto writes = headerCellWrites(headerOf(columns), 1, 0, 1);
        QVERIFY2(writes, qPrintable(writes.error().description));
        const CellValue v = byCell(*writes, sheet).value(cell);
        QCOMPARE(v.text, expected);
        // Length decides the kind: an empty text leaves the cell Empty, while a text of blanks
        // alone, such as that of two NULLs in H5, counts as Text.
        QCOMPARE(v.kind, expected.isEmpty() ? CellValue::Kind::Empty : CellValue::Kind::Text);
    }

    void codedColumnsGiveTheirWords_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        // 0 gives 無し, whether stored as a number or as text; 5 and NULL both give 有り.
        QTest::newRow("freight 0") << "運賃請求" << QVariant(0) << "K20"
                                   << "無し";
        QTest::newRow("freight text 0") << "運賃請求" << QVariant("0") << "K20"
                                        << "無し";
        QTest::newRow("freight 5") << "運賃請求" << QVariant(5) << "K20"
                                   << "有り";
        QTest::newRow("freight NULL") << "運賃請求" << QVariant() << "K20"
                                      << "有り";
        // Of the rates tried here, 1 alone has a word. The others are shown with their digits, 3
        // or 2.5, and NULL leaves the text empty.
        QTest::newRow("loss rate 1") << "ロス率" << QVariant(1) << "AF17"
                                     << "込み";
        QTest::newRow("loss rate 3") << "ロス率" << QVariant(3) << "AF17"
                                     << "3";
        QTest::newRow("loss rate 2.5") << "ロス率" << QVariant(2.5) << "AF17"
                                       << "2.5";
        QTest::newRow("loss rate NULL") << "ロス率" << QVariant() << "AF17"
                                        << "";
        QTest::newRow("loss claim 0") << "ロス請求の有無" << QVariant(0) << "AF18"
                                      << "不可";
        QTest::newRow("loss claim 1") << "ロス請求の有無" << QVariant(1) << "AF18"
                                      << "可能";
        QTest::newRow("loss claim NULL") << "ロス請求の有無" << QVariant() << "AF18"
                                         << "可能";
    }
    void codedColumnsGiveTheirWords() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        const auto writes = headerCellWrites(headerOf({{column, stored}}), 1, 0, 1);
        QVERIFY2(writes, qPrintable(writes.error().description));
        QCOMPARE(byCell(*writes, 0).value(cell).text, expected);
    }

    void nonNumericCodeIsAnErrorNamingPOAndColumn_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        // Empty text is refused although NULL is accepted above: NULL means that nothing is
        // stored, whereas an empty text is a stored value that is no number.
        QTest::newRow("freight empty text") << "運賃請求" << QVariant("");
        QTest::newRow("loss rate word") << "ロス率" << QVariant("込み");
        QTest::newRow("loss claim word") << "ロス請求の有無" << QVariant("x");
    }
    void nonNumericCodeIsAnErrorNamingPOAndColumn() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        const auto writes =
            headerCellWrites(headerOf({{column, stored}, {"PO番号", "PO-77"}}), 1, 0, 1);
        QVERIFY(!writes);
        QCOMPARE(writes.error().number, ErrorCode::CodeNotNumeric);
        QVERIFY(writes.error().description.contains("PO-77"));
        QVERIFY(writes.error().description.contains(column));
    }

    // The office would cut a longer text when saving; the PO is refused instead.
    void textLongerThanACellIsRefused_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<int>("length");
        // 32767 characters is the most an Excel cell holds. Each 長 is one QChar, so size() counts
        // it as 1 and the text sits exactly on the limit.
        const QString most(32767, QChar(u'長'));
        const QString over = most + QLatin1Char('x');
        QTest::newRow("text cell")
            << QVariantMap{{"発注先名", over}} << QStringList{"発注先名"} << 32768;
        QTest::newRow("value cell")
            << QVariantMap{{"ケースマーク", over}} << QStringList{"ケースマーク"} << 32768;
        // Neither column is over the limit, but the joined text is: 3 for C01, 1 for the blank and
        // 32767 make 32771.
        QTest::newRow("joined with a blank") << QVariantMap{{"得意先CD", "C01"}, {"得意先名", most}}
                                             << QStringList{"得意先CD", "得意先名"} << 32771;
        // Each remark fits; joined on the amount sheet they do not.
        QVariantMap remarks;
        for (int i = 1; i <= 5; ++i)
            remarks[QStringLiteral("備考%1").arg(i)] = QString(7000, QChar(u'備'));
        QTest::newRow("remarks joined")
            << remarks << QStringList{"備考1", "備考2", "備考3", "備考4", "備考5"} << 35000;
        QTest::newRow("exactly the limit fits")
            << QVariantMap{{"発注先名", most}, {"ケースマーク", most}} << QStringList{} << 0;
    }
    void textLongerThanACellIsRefused() {
        QFETCH(QVariantMap, columns);
        QFETCH(QStringList, named);
        QFETCH(int, length);
        columns["PO番号"] = "PO-88";
        const auto writes = headerCellWrites(headerOf(columns), 1, 0, 1);
        if (named.isEmpty()) {
            QVERIFY(writes);
            // Success alone would not show a cut, so the lengths are read back, once for a text
            // cell and once for a value cell.
            QCOMPARE(byCell(*writes, 0)["I3"].text.size(), 32767);
            QCOMPARE(byCell(*writes, 0)["AR26"].text.size(), 32767);
            return;
        }
        QVERIFY(!writes);
        QCOMPARE(writes.error().number, ErrorCode::CellTextTooLong);
        const QString& text = writes.error().description;
        // The message must hold the columns that took part, the PO, the actual length and the
        // limit; the wording around them is free.
        for (const QString& n : named + QStringList{"PO-88", QString::number(length), "32767"})
            QVERIFY2(text.contains(n), qPrintable(n + ": " + text));
    }

    void missingColumnIsAnError() {
        QStringList columns = DemoDatabase::headerColumns();
        // A column absent from the row is treated differently from one that is NULL: a NULL here
        // would leave the cell empty, while absence is an error that names the column.
        columns.removeAll("KP番号");
        const auto writes = headerCellWrites(POHeader(rowOf(columns, {})), 1, 0, 1);
        QVERIFY(!writes);
        QCOMPARE(writes.error().number, ErrorCode::ColumnMissing);
        QVERIFY(writes.error().description.contains("KP番号"));
    }

    void pageMarksOfThePageCount_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("detailMark");
        // A PO without lines has 0 pages, yet the first page is still marked 1, so the mark reads
        // 1/0.
        QTest::newRow("no line") << 0 << "1/0";
        QTest::newRow("45 lines") << 3 << "1/3";
    }
    void pageMarksOfThePageCount() {
        QFETCH(int, pages);
        QFETCH(QString, detailMark);
        const auto writes = headerCellWrites(headerOf({}), pages, 0, 1);
        QVERIFY(writes);
        QCOMPARE(byCell(*writes, 0)["BC2"].text, detailMark);
        QCOMPARE(byCell(*writes, 1)["BI3"].text, "1");
        QCOMPARE(byCell(*writes, 1)["BJ3"].text, "/");
        QCOMPARE(byCell(*writes, 1)["BK3"].text, QString::number(pages));
    }

    // Written in blocks, the header gives the same cells in far fewer calls.
    void blocksWriteExactlyTheSameCells() {
        const auto writes = headerCellWrites(headerOf(namedColumns()), 3, 0, 1);
        QVERIFY(writes);
        FakeBook oneByOne = FakeBook::templateBook();
        {
            FakeDocument doc(oneByOne, QString());
            for (const CellWrite& w : *writes)
                QVERIFY(doc.setCell(w.sheet, w.address, w.value));
        }
        FakeBook inBlocks = FakeBook::templateBook();
        {
            FakeDocument doc(inBlocks, QString());
            QVERIFY(doc.setBlocks(coalesce(*writes)));
        }
        QCOMPARE(inBlocks.sheets[0].cells, oneByOne.sheets[0].cells);
        QCOMPARE(inBlocks.sheets[1].cells, oneByOne.sheets[1].cells);
        // The header has 63 cells, so staying within 40 calls requires blocks that cover several
        // cells.
        QVERIFY2(inBlocks.calls <= 40, qPrintable(QString::number(inBlocks.calls)));
    }

    void coalescingNeverCoversAnUnwrittenCell() {
        // B1 and B2 join downwards, B4 and C4 sideways. B3 and D4 are not written, so they keep B4
        // and E4 apart from their neighbours: a block over a gap would overwrite what the template
        // has there. The last write to B1 wins, as it would with single writes, and B2 of sheet 1
        // stays on its own.
        const QVector<CellWrite> writes = {
            {0, "B1", CellValue::ofText("a")},   {0, "B2", CellValue::ofText("b")},
            {0, "B4", CellValue::ofText("c")},   {0, "C4", CellValue::ofText("d")},
            {0, "E4", CellValue::ofText("e")},   {1, "B2", CellValue::ofText("f")},
            {0, "B1", CellValue::ofText("last")}};
        const auto blocks = coalesce(writes);
        // A CellBlock is a list of rows, so B1 with B2 is two rows of one cell, and B4 with C4 one
        // row of two. The order of the blocks is compared too, with those of sheet 0 before that
        // of sheet 1.
        const QVector<BlockWrite> expected = {
            {0, "B1", CellBlock{{CellValue::ofText("last")}, {CellValue::ofText("b")}}},
            {0, "B4", CellBlock{{CellValue::ofText("c"), CellValue::ofText("d")}}},
            {0, "E4", CellBlock{{CellValue::ofText("e")}}},
            {1, "B2", CellBlock{{CellValue::ofText("f")}}}};
        QCOMPARE(blocks, expected);
    }
};

QTEST_GUILESS_MAIN(HeaderCellMapTest)
#include "tst_HeaderCellMap.moc"
