/*
 * Exercises the writing of PO lines into an in-memory workbook, twenty lines to a page and two
 * sheets to a page. The tests build lines with lineOf or numberedLines, run them through
 * writeLinePages, mostly by way of generated(), and read the cells back by sheet index and
 * address. generated() writes the header before the lines, and that order matters because later
 * pages are expected to carry the header too. The rest covers amounts and totals, the refusal of
 * bad numbers and overlong texts, and the stop at a failing office call.
 */
#include "FakeSheet.h"
#include "RowFixture.h"
#include "sheet/HeaderCellMap.h"
#include "sheet/LinePages.h"

#include <QTest>

Q_DECLARE_METATYPE(QVariant)

namespace {

// The values come back in the checks: the PO number in AY7 and in error descriptions, the currency
// in AT57, the contract number in AT60.
POHeader poHeader() {
    return headerOf({{"PO番号", "PO-1"}, {"通貨区分", "USD"}, {"客先契約番号", "K-9"}});
}

// Lines numbered from 1, each naming itself in every text column.
std::vector<POLine> numberedLines(int n) {
    std::vector<POLine> lines;
    for (int i = 1; i <= n; ++i) {
        const QString s = QString::number(i);
        lines.push_back(lineOf({{"PO番号", "PO-1"},
                                {"PO行", i},
                                {"商品CD", "P" + s},
                                {"品名1", "N1-" + s},
                                {"品名2", "N2-" + s},
                                {"客先商品CD", "C" + s},
                                {"数量", i},
                                {"下代", "1.5"},
                                {"上代", "9." + s}}));
    }
    return lines;
}

// The workbook after the header and the lines, as the generation leaves it.
FakeBook generated(const std::vector<POLine>& lines, int* perLine = nullptr,
                   int* afterPage = nullptr) {
    FakeBook book = FakeBook::templateBook();
    FakeDocument doc(book, QString());
    // The header is written once, before the lines. Pages after the first are expected to hold it
    // as well, and they do not exist yet at this point.
    const auto writes = headerCellWrites(poHeader(), pageCountFor(qsizetype(lines.size())), 0, 1);
    // The function returns a value, so QVERIFY with its bare return cannot be used here; qFatal
    // ends the run instead of handing a half-written book to the checks.
    if (!writes || !doc.setBlocks(coalesce(*writes)))
        qFatal("header");
    // Both counters are optional: with a null pointer the && stops before the increment. The first
    // callback is expected once per line, the second once per page.
    const Status s = writeLinePages(
        doc, poHeader(), lines, 2, [&] { perLine && ++*perLine; },
        [&] { afterPage && ++*afterPage; });
    if (!s)
        qFatal("lines: %s", qPrintable(s.description()));
    return book;
}

} // namespace

class LinePagesTest : public QObject {
    Q_OBJECT

private slots:
    void pageCountOfTwentyLinesAPage_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        // Covers both sides of the page boundaries: 20 lines fill one page, 21 need two. The first
        // element spells out std::pair so that the list type can be deduced for the bare braces
        // after it.
        for (auto [l, p] : {std::pair{0, 0},
                            {1, 1},
                            {20, 1},
                            {21, 2},
                            {40, 2},
                            {41, 3},
                            {45, 3},
                            {2000, 100},
                            {2001, 101}})
            QTest::addRow("%d lines", l) << l << p;
    }
    void pageCountOfTwentyLinesAPage() {
        QFETCH(int, lines);
        QFETCH(int, pages);
        QCOMPARE(pageCountFor(lines), pages);
    }

    // Every line on its page and slot, every page's marks, nothing of the template
    // or of the first page left in the line cells, other cells kept.
    void linesFillPagesOfTwentySlots_data() {
        QTest::addColumn<int>("lineCount");
        // 45 leaves five lines and fifteen empty slots on the third page, 41 leaves a single line
        // there, and 20 and 40 have no empty slot at all.
        for (int n : {0, 1, 20, 21, 40, 41, 45})
            QTest::addRow("%d lines", n) << n;
    }
    void linesFillPagesOfTwentySlots() {
        QFETCH(int, lineCount);
        int perLine = 0;
        int afterPage = 0;
        const FakeBook book = generated(numberedLines(lineCount), &perLine, &afterPage);
        const int pages = pageCountFor(lineCount);
        // With no lines the page count is 0, yet one pair of sheets remains and is treated as a
        // page, so the loop below runs at least once.
        const int pairs = std::max(pages, 1);
        QCOMPARE(book.sheets.size(), 2 * pairs);
        QCOMPARE(perLine, lineCount);
        QCOMPARE(afterPage, pairs);

        for (int p = 0; p < pairs; ++p) {
            // Sheets come in pairs, so the third page, p = 2, is on sheets 4 and 5.
            const int d = 2 * p;
            const int a = 2 * p + 1;
            // Every copy carries the header.
            QCOMPARE(book.text(a, "AY7"), QStringLiteral("PO-1"));
            // The first sheet holds the page mark as one text such as 2/3, the second spreads it
            // over three cells. Without lines it reads 1/0.
            QCOMPARE(book.text(d, "BC2"), QStringLiteral("%1/%2").arg(p + 1).arg(pages));
            QCOMPARE(book.text(a, "BI3"), QString::number(p + 1));
            QCOMPARE(book.text(a, "BJ3"), QStringLiteral("/"));
            QCOMPARE(book.text(a, "BK3"), QString::number(pages));
            QCOMPARE(book.text(d, "A34"), QStringLiteral("1")); // beside the line list
            QCOMPARE(book.text(a, "A17"), QStringLiteral("1"));
            // Cells of the line rows that are no line cells keep the template's content.
            QCOMPARE(book.at(d, "Z34"), CellValue::ofInput("=1+1"));
            // BK73 and BK56 lie in the lowest row of the line area, the second row of slot 19: 35
            // + 2 * 19 = 73 and 18 + 2 * 19 = 56.
            QCOMPARE(book.at(d, "BK73"), CellValue::ofText("keep"));
            QCOMPARE(book.at(a, "AB17"), CellValue::ofInput("=2+2"));
            QCOMPARE(book.at(a, "BK56"), CellValue::ofText("keep"));
            QCOMPARE(book.text(a, "AT57"), QStringLiteral("USD"));
            QCOMPARE(book.text(a, "AT60"), QStringLiteral("K-9"));
            // Starts at zero on each page, because the totals in row 57 cover only that page's
            // lines.
            int quantity = 0;
            for (int slot = 0; slot < 20; ++slot) {
                const int line = p * 20 + slot + 1;
                // A slot takes two rows, the second one for 品名2 alone. Slot 0 is rows 34 and 35 on
                // the first sheet of the pair, 17 and 18 on the second.
                const QString r = QString::number(34 + 2 * slot);
                const QString r1 = QString::number(35 + 2 * slot);
                const QString s = QString::number(17 + 2 * slot);
                const QString s1 = QString::number(18 + 2 * slot);
                if (line <= lineCount) {
                    const QString n = QString::number(line);
                    QCOMPARE(book.text(d, "B" + r), "P" + n);
                    QCOMPARE(book.text(d, "J" + r), "N1-" + n);
                    QCOMPARE(book.text(d, "J" + r1), "N2-" + n);
                    QCOMPARE(book.text(d, "AI" + r), "C" + n);
                    QCOMPARE(book.text(d, "AR" + r), n);
                    QCOMPARE(book.text(d, "AY" + r), QStringLiteral("1.5"));
                    QCOMPARE(book.text(d, "BF" + r), "9." + n);
                    QCOMPARE(book.text(a, "D" + s), "P" + n);
                    QCOMPARE(book.text(a, "L" + s), "N1-" + n);
                    QCOMPARE(book.text(a, "L" + s1), "N2-" + n);
                    QCOMPARE(book.text(a, "AK" + s), n);
                    QCOMPARE(book.text(a, "AT" + s), QStringLiteral("1.5"));
                    QCOMPARE(book.text(a, "BC" + s), Decimal4::fromUnits(line * 15000).toText());
                    QCOMPARE(book.at(a, "BC" + s).kind, CellValue::Kind::Text);
                    quantity += line;
                } else {
                    // An unused slot must have no cell at all; a leftover that was merely
                    // overwritten with a blank text would fail here.
                    for (const QString& c :
                         {"B" + r, "J" + r, "J" + r1, "AI" + r, "AR" + r, "AY" + r, "BF" + r})
                        QVERIFY2(!book.sheets[d].cells.contains(c), qPrintable(c));
                    for (const QString& c :
                         {"D" + s, "L" + s, "L" + s1, "AK" + s, "AT" + s, "BC" + s})
                        QVERIFY2(!book.sheets[a].cells.contains(c), qPrintable(c));
                }
            }
            // On the third page of 45 lines the quantities 41 to 45 add up to 215, and 215 times
            // 1.5 is 322.5.
            QCOMPARE(book.text(a, "AK57"), QString::number(quantity));
            QCOMPARE(book.text(a, "BC57"), Decimal4::fromUnits(qint64(quantity) * 15000).toText());
        }
    }

    // Office calls stay a fixed number per page, whatever the number of lines on it.
    void writesEachPageInAFixedNumberOfCalls() {
        const FakeBook one = generated(numberedLines(1));
        const FakeBook full = generated(numberedLines(20));
        const FakeBook three = generated(numberedLines(45));
        // One line and twenty lines both make one page, so equal counts show that the number of
        // calls does not grow with the lines.
        QCOMPARE(full.calls, one.calls);
        const int perPage = three.calls - full.calls; // two further pages
        QVERIFY2(perPage / 2 <= 20, qPrintable(QString::number(perPage)));
        QVERIFY2(three.calls <= 100, qPrintable(QString::number(three.calls)));
    }

    void amountsAndTotals_data() {
        QTest::addColumn<QVariantList>("quantities");
        QTest::addColumn<QVariantList>("prices");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("quantityTotal");
        QTest::addColumn<QString>("amountTotal");
        const QVariant null;
        QTest::newRow("3 x 1.25") << QVariantList{3} << QVariantList{"1.25"} << QStringList{"3.75"}
                                  << "3"
                                  << "3.75";
        QTest::newRow("2 x 1000") << QVariantList{2} << QVariantList{1000} << QStringList{"2000"}
                                  << "2"
                                  << "2000";
        // Rounding each quantity to even gives 2 + 2 = 4, as does the exact sum; rounding each
        // half up would give 2 + 3 = 5.
        QTest::newRow("quantity total rounds halves to even")
            << QVariantList{1.5, 2.5} << QVariantList{1, 1} << QStringList{"1.5", "2.5"} << "4"
            << "4";
        // A price of 0 still produces an amount of 0, unlike a NULL price further down.
        QTest::newRow("first half goes to even 2")
            << QVariantList{1.5} << QVariantList{0} << QStringList{"0"} << "2"
            << "0";
        // 0.5 times 0.0001 is 0.00005, half of the smallest unit, and goes to 0; 1.5 times 0.0001
        // is 0.00015 and goes to 0.0002.
        QTest::newRow("amount rounds halves to even")
            << QVariantList{"0.5", "1.5"} << QVariantList{"0.0001", "0.0001"}
            << QStringList{"0", "0.0002"} << "2"
            << "0.0002";
        // Added as doubles, three times 0.1 gives 0.30000000000000004, so the prices have to
        // become decimals before they are summed.
        QTest::newRow("binary doubles sum exactly")
            << QVariantList{1, 1, 1} << QVariantList{0.1, 0.1, 0.1}
            << QStringList{"0.1", "0.1", "0.1"} << "3"
            << "0.3";
        // The price is given as text because its 18 digits are more than a double can hold. The
        // total carries over into a fifteenth digit before the point.
        QTest::newRow("largest amounts")
            << QVariantList{1, 1} << QVariantList{"99999999999999.9999", "0.0001"}
            << QStringList{"99999999999999.9999", "0.0001"} << "2"
            << "100000000000000";
        // Both totals, 2 and 10, come from the second line alone.
        QTest::newRow("NULL quantity adds nothing")
            << QVariantList{null, 2} << QVariantList{5, 5} << QStringList{"", "10"} << "2"
            << "10";
        // The two totals treat the first line differently: its 4 is part of the quantity 6, while
        // the amount 10 is only 2 times 5.
        QTest::newRow("NULL price: no amount, quantity counts")
            << QVariantList{4, 2} << QVariantList{null, 5} << QStringList{"", "10"} << "6"
            << "10";
        QTest::newRow("negative correction line")
            << QVariantList{5, -2} << QVariantList{"1.1", "1.1"} << QStringList{"5.5", "-2.2"}
            << "3"
            << "3.3";
    }
    void amountsAndTotals() {
        QFETCH(QVariantList, quantities);
        QFETCH(QVariantList, prices);
        QFETCH(QStringList, amounts);
        QFETCH(QString, quantityTotal);
        QFETCH(QString, amountTotal);
        std::vector<POLine> lines;
        for (int i = 0; i < quantities.size(); ++i)
            lines.push_back(
                lineOf({{"PO行", i + 1}, {"数量", quantities[i]}, {"下代", prices[i]}}));
        const FakeBook book = generated(lines);
        for (int i = 0; i < amounts.size(); ++i) {
            const QString cell = "BC" + QString::number(17 + 2 * i);
            QCOMPARE(book.text(1, cell), amounts[i]);
            // An empty expected amount means that the cell itself must be missing, which comparing
            // the texts alone would not settle.
            QCOMPARE(book.sheets[1].cells.contains(cell), !amounts[i].isEmpty());
        }
        QCOMPARE(book.text(1, "AK57"), quantityTotal);
        QCOMPARE(book.text(1, "BC57"), amountTotal);
    }

    void eachPageTotalsItsOwnLines() {
        std::vector<POLine> lines = numberedLines(21);
        const FakeBook book = generated(lines);
        QCOMPARE(book.text(1, "AK57"), QString::number(20 * 21 / 2));
        QCOMPARE(book.text(3, "AK57"), QStringLiteral("21"));
        QCOMPARE(book.text(3, "BC57"), QStringLiteral("31.5"));
        QCOMPARE(book.text(2, "B34"), QStringLiteral("P21"));
        QCOMPARE(book.text(3, "L18"), QStringLiteral("N2-21"));
    }

    // Content of the template must go even when no line replaces it, and the totals are written as
    // 0 instead of being left out.
    void noLineClearsAndWritesZeroTotals() {
        const FakeBook book = generated({});
        QCOMPARE(book.sheets.size(), 2);
        QVERIFY(!book.sheets[0].cells.contains("B34"));
        QVERIFY(!book.sheets[0].cells.contains("J35"));
        QVERIFY(!book.sheets[1].cells.contains("BC17"));
        QCOMPARE(book.text(1, "AK57"), QStringLiteral("0"));
        QCOMPARE(book.text(1, "BC57"), QStringLiteral("0"));
        QCOMPARE(book.text(1, "AT57"), QStringLiteral("USD"));
        QCOMPARE(book.text(0, "BC2"), QStringLiteral("1/0"));
    }

    void badNumbersAreErrorsNamingTheLine_data() {
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("named");
        QTest::newRow("word in quantity")
            << QVariant("abc") << QVariant(1) << ErrorCode::CodeNotNumeric << "数量";
        QTest::newRow("empty price")
            << QVariant(1) << QVariant("") << ErrorCode::CodeNotNumeric << "下代";
        // Both factors are in range and only their product is not: with four decimals in 64 bits
        // the largest value is 922337203685477.5807. The quantity is also too big for a 32-bit
        // total, but the description must name the amount.
        QTest::newRow("amount beyond range")
            << QVariant("922337203685477") << QVariant(2) << ErrorCode::AmountOutOfRange << "金額";
        // 2147483648 is one more than a signed 32-bit integer holds. The price 0 keeps the amount
        // at 0, so only the quantity can fail.
        QTest::newRow("quantity total beyond 32 bits")
            << QVariant("2147483648") << QVariant(0) << ErrorCode::AmountOutOfRange << "数量";
        // The value is a well-formed number that is merely too large, so the error code must
        // differ from the one for a word, and the description has to quote it.
        QTest::newRow("quantity 1e+41 is out of range, not no number")
            << QVariant("1e+41") << QVariant(1) << ErrorCode::AmountOutOfRange << "1e+41";
        QTest::newRow("quantity 1e+41 as a double")
            << QVariant(1e41) << QVariant(1) << ErrorCode::AmountOutOfRange << "数量";
        QTest::newRow("price 1e+41")
            << QVariant(1) << QVariant("1e+41") << ErrorCode::AmountOutOfRange << "下代";
        // The exponent form must be read to its end; a check that stopped at 1e+41 would report
        // the range instead.
        QTest::newRow("junk after an exponent is no number")
            << QVariant("1e+41x") << QVariant(1) << ErrorCode::CodeNotNumeric << "数量";
    }
    void badNumbersAreErrorsNamingTheLine() {
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, price);
        QFETCH(qint64, code);
        QFETCH(QString, named);
        FakeBook book = FakeBook::templateBook();
        FakeDocument doc(book, QString());
        const std::vector<POLine> lines = {
            lineOf({{"PO行", 7}, {"数量", quantity}, {"下代", price}})};
        const Status s = writeLinePages(doc, poHeader(), lines, 2);
        QVERIFY(!s);
        QCOMPARE(s.number(), code);
        // The user has to find the faulty entry from the message alone, so it must give the PO,
        // the line and the column or value.
        QVERIFY2(s.description().contains("PO-1") && s.description().contains("7") &&
                     s.description().contains(named),
                 qPrintable(s.description()));
    }

    // The office would cut a longer text when saving; the PO is refused instead, by
    // the check the generation runs before it makes any file, and by the writing.
    void lineTextLongerThanACellIsRefused_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        // 32767 characters is the most a cell takes, so each text column is tried at the limit and
        // one above it.
        for (const char* c : {"商品CD", "品名1", "品名2", "客先商品CD", "上代"}) {
            QTest::addRow("%s of 32768", c) << QString::fromUtf8(c) << 32768;
            QTest::addRow("%s of 32767", c) << QString::fromUtf8(c) << 32767;
        }
    }
    void lineTextLongerThanACellIsRefused() {
        QFETCH(QString, column);
        QFETCH(int, length);
        // With 21 lines the long one is the first of the second page, so the check must look
        // beyond the first twenty.
        std::vector<POLine> lines = numberedLines(21);
        QVariantMap long21{{"PO番号", "PO-1"}, {"PO行", 21}, {"数量", 1}, {"下代", 1}};
        // The character is one UTF-16 unit but three bytes in UTF-8, so a limit counted in bytes
        // would refuse the fitting case.
        long21[column] = QString(length, QChar(u'字'));
        lines.back() = lineOf(long21);
        const bool fits = length <= 32767;
        const Status checked = lineTextsFit(poHeader(), lines);
        FakeBook book = FakeBook::templateBook();
        FakeDocument doc(book, QString());
        const Status written = writeLinePages(doc, poHeader(), lines, 2);
        for (const Status& s : {checked, written}) {
            QCOMPARE(s.isOk(), fits);
            if (fits)
                continue;
            QCOMPARE(s.number(), ErrorCode::CellTextTooLong);
            for (const QString& named : {QStringLiteral("PO-1"), QStringLiteral("21"), column,
                                         QStringLiteral("32768"), QStringLiteral("32767")})
                QVERIFY2(s.description().contains(named), qPrintable(s.description()));
        }
        const QMap<QString, QString> cellOf{{"商品CD", "B34"},
                                            {"品名1", "J34"},
                                            {"品名2", "J35"},
                                            {"客先商品CD", "AI34"},
                                            {"上代", "BF34"}};
        // A text at the limit must arrive uncut on sheet 2, the first sheet of the second page.
        if (fits)
            QCOMPARE(book.text(2, cellOf[column]).size(), length);
    }

    void amountTotalBeyondRangeIsAnError() {
        PageTotals totals;
        // This amount is the largest the type holds, so the first line is still accepted and the
        // total is full.
        const POLine big = lineOf({{"PO行", 1}, {"数量", 1}, {"下代", "922337203685477.5807"}});
        QVERIFY(addLine(totals, big, "PO-1"));
        // One more unit of 0.0001 overflows the total although the line's own amount is tiny; the
        // sum needs its own range check.
        const POLine more = lineOf({{"PO行", 2}, {"数量", 1}, {"下代", "0.0001"}});
        const auto r = addLine(totals, more, "PO-1");
        QVERIFY(!r);
        QCOMPARE(r.error().number, ErrorCode::AmountOutOfRange);
    }

    void failingOfficeCallStopsTheWriting() {
        FakeBook book = FakeBook::templateBook();
        book.failAtCall = 20; // somewhere on the second page
        FakeDocument doc(book, QString());
        const Status s = writeLinePages(doc, poHeader(), numberedLines(45), 2);
        QVERIFY(!s);
        QCOMPARE(s.number(), 4);
        // The count stays at the failing call, so nothing further is tried on the document after
        // the error.
        QCOMPARE(book.calls, 20);
    }
};

// The tests need no window system, so the program runs with a QCoreApplication.
QTEST_GUILESS_MAIN(LinePagesTest)
#include "tst_LinePages.moc"
