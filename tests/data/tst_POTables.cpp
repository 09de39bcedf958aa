/*
 * Checks the searches, header and line reads, flag updates and code words for POs against a SQLite
 * database. Each run of a test starts from a new TestDb filled with the same eight headers. Tests
 * add their own rows through m_db before they open a ScopedDB, then call the functions under test
 * on the shared connection gCon(). Results are checked in two steps: first that the call
 * succeeded, then what it returned, because "no such row" is a successful answer here and not an
 * error. Cleanup closes the shared connection before the database object is destroyed.
 */
#include "StoredForms.h"
#include "TestDb.h"
#include "data/DemoDatabase.h"
#include "data/POTables.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QTest>

namespace {

// Gives the PO numbers in the order in which searchPOs reports the rows, so callers check the
// sorting as well as the selection. A failure comes back as a single text in angle brackets; it
// equals no expected list, so the comparison fails and prints the reason.
QStringList searchNumbers(const QString& code, const QString& name, const QString& from,
                          const QString& to) {
    QStringList out;
    ScopedDB db;
    if (!db.isOk()) {
        qWarning() << db.status().description();
        return {QStringLiteral("<open failed>")};
    }
    // The callback runs once for each row found and gets the column positions together with the
    // row, so a text is fetched by position and not by name.
    const Status s =
        POTables::searchPOs(gCon(), code, name, from, to,
                            [&](const POTables::SearchColumns& c, const POTables::SearchRow& r) {
                                out << r.text(c.poNumber);
                            });
    if (!s) {
        return {QStringLiteral("<failed: ") + s.description() + QLatin1Char('>')};
    }
    return out;
}

} // namespace

// QtTest calls init() and cleanup() around each test function, and around each data row of a
// data-driven one, so a row stored or a flag set by one case is not seen by the next.
class POTablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;

    // Customers: C1 "甲" with four POs over flags NULL/0/1/2 and dates; C1 "乙" (same code,
    // other name); C2 with an empty name stored as NULL, and C3 with the name ''.
    void fixture() {
        // make_unique builds the new TestDb before the assignment would destroy an old one. Two of
        // the same name never overlap only because cleanup() has already reset m_db.
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-potables"));
        m_db->useSqlite();
        // Name and flag are QVariant, unlike the other arguments, so that a row can hold NULL,
        // given as an empty QVariant(), as well as empty text or a number.
        auto h = [&](const char* po, const char* code, const QVariant& name, const char* date,
                     const QVariant& flag) {
            m_db->header({{"PO番号", po},
                          {"得意先CD", code},
                          {"得意先名", name},
                          {"PO発行日", date},
                          {"伝票抽出", flag},
                          {"納品先名", QStringLiteral("納品%1").arg(po)},
                          {"請求先CD", "B1"},
                          {"請求先名", "請求"},
                          {"発注元担当者CD", "T1"},
                          {"発注元担当者名", "山田"},
                          {"客先契約番号", QVariant()}});
        };
        // The POs of this customer go in as P04, P02, P03, P01, so a list in number order cannot
        // simply be the order of insertion.
        h("P04", "C1", "甲", "2026-12-10", QVariant());
        h("P02", "C1", "甲", "2026-12-01", 0);
        h("P03", "C1", "甲", "2026-12-05", 1);
        h("P01", "C1", "甲", "2026-11-30", 2);
        // Shares only the code with the rows above: a search that ignored the name would bring P05
        // into the results for 甲.
        h("P05", "C1", "乙", "2026-12-02", 0);
        h("P06", "C2", QVariant(), "2026-12-03", 0);
        h("P07", "C3", "", "2026-12-04", QVariant());
        // Extracted, and dated before the other rows: it appears in a search without dates but
        // must drop out once dates make the flag count.
        h("P08", "C3", "", "2026-10-01", 1);
    }

private slots:
    void init() { fixture(); }
    void cleanup() {
        // Comes before the reset so that the shared connection is no longer open on the database
        // when its TestDb is destroyed.
        DBClose();
        m_db.reset();
    }

    // C1 甲 has two POs still to extract, P04 (NULL) and P02 (0), yet is listed once. The NULL name
    // of C2 and the '' of C3 both read as empty text.
    void customerListHasDistinctPairsWithUnextractedPOs() {
        ScopedDB db;
        QVERIFY(db.isOk());
        auto list = POTables::customerList(gCon());
        QVERIFY(list);
        QStringList pairs;
        for (const auto& c : list.value()) {
            pairs << c.code + QLatin1Char('|') + c.name;
        }
        // The order of the customer list is not part of this check. Sorting by character code puts
        // 乙 (U+4E59) before 甲 (U+7532), which is why the expected list starts with it.
        pairs.sort();
        QCOMPARE(pairs, (QStringList{"C1|乙", "C1|甲", "C2|", "C3|"}));
    }

    // The two dates decide whether the flag is tested: with both given, only POs still to extract
    // are found; with one or none, the range and the flag are both ignored.
    void searchVariants_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        // P03 of 12-05 lies in the range but has flag 1, and P01 of 11-30 is too early. P02 (flag
        // 0) and P04 (flag NULL) remain.
        QTest::newRow("dates: unextracted in range, by number")
            << "C1"
            << "甲"
            << "2026/12/01"
            << "2026/12/10" << QStringList{"P02", "P04"};
        QTest::newRow("dates: both ends included") << "C1"
                                                   << "甲"
                                                   << "2026/12/10"
                                                   << "2026/12/10" << QStringList{"P04"};
        QTest::newRow("dates reversed find nothing") << "C1"
                                                     << "甲"
                                                     << "2026/12/10"
                                                     << "2026/12/01" << QStringList{};
        QTest::newRow("no dates: every PO of the customer, extracted too")
            << "C1"
            << "甲"
            << ""
            << "" << QStringList{"P01", "P02", "P03", "P04"};
        // P01 was issued on 2026-11-30, before the one date given, and is still expected: a lone
        // start date does not limit anything.
        QTest::newRow("one date only counts as no dates")
            << "C1"
            << "甲"
            << "2026/12/01"
            << "" << QStringList{"P01", "P02", "P03", "P04"};
        QTest::newRow("same code, other name") << "C1"
                                               << "乙"
                                               << ""
                                               << "" << QStringList{"P05"};
        // An empty name has to match a stored NULL, which a plain comparison with = never does in
        // SQL.
        QTest::newRow("empty name stored NULL: only that customer") << "C2"
                                                                    << ""
                                                                    << ""
                                                                    << "" << QStringList{"P06"};
        QTest::newRow("empty name stored '': only that customer, all flags")
            << "C3"
            << ""
            << ""
            << "" << QStringList{"P07", "P08"};
        // Both POs of C3 fall in this range; P08 is left out for its flag 1 alone.
        QTest::newRow("empty name with dates tests the flag") << "C3"
                                                              << ""
                                                              << "2026/09/01"
                                                              << "2026/12/31" << QStringList{"P07"};
    }
    void searchVariants() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        QCOMPARE(searchNumbers(code, name, from, to), expected);
    }

    void searchRowGivesTheListTexts() {
        ScopedDB db;
        QVERIFY(db.isOk());
        QStringList row;
        // The one-day range selects P04 alone, so the list holds exactly one row of seven texts.
        // The date stored as 2026-12-10 is expected with slashes, and the NULL contract number as
        // empty text.
        QVERIFY(POTables::searchPOs(
            gCon(), "C1", "甲", "2026/12/10", "2026/12/10",
            [&](const POTables::SearchColumns& c, const POTables::SearchRow& r) {
                row << r.text(c.poNumber) << r.text(c.issueDate)
                    << r.text(c.tkiCode) + r.text(c.tkiName) << r.text(c.deliveryName)
                    << r.text(c.billCode) + r.text(c.billName)
                    << r.text(c.personCode) + r.text(c.personName) << r.text(c.contract);
            }));
        QCOMPARE(row,
                 (QStringList{"P04", "2026/12/10", "C1甲", "納品P04", "B1請求", "T1山田", ""}));
    }

    // SQLite keeps a datetime as text, with a blank or a 'T' before the time: the last
    // day of a range counts whole, and the list shows the date part only.
    void dateRangeCoversWholeDaysOfTextWithTimes_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        // D2 is the hard case: as text, "2026-12-15T23:59:59.999" sorts after "2026-12-15
        // 23:59:59", since 'T' is greater than a blank. An upper bound written with a blank would
        // lose it.
        QTest::newRow("one day") << "2026/12/15"
                                 << "2026/12/15"
                                 << QStringList{"D1@2026/12/15", "D2@2026/12/15", "D5@2026/12/15"};
        QTest::newRow("the day before") << "2026/12/14"
                                        << "2026/12/14" << QStringList{"D4@2026/12/14"};
        // The day after 9999/12/31 has no four-digit year, so an upper bound made by adding a day
        // cannot be relied on here. D6, at 10:30 on that last day, must still be found.
        QTest::newRow("up to the last day there is")
            << "2026/12/16"
            << "9999/12/31" << QStringList{"D3@2026/12/16", "D6@9999/12/31"};
    }
    void dateRangeCoversWholeDaysOfTextWithTimes() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        // D3 and D4 sit just outside 12-15 on either side, at midnight and one second before it.
        // D7 holds text that is no date and belongs to none of the expected lists.
        const char* const rows[][2] = {
            {"D1", "2026-12-15 10:30:00"},
            {"D2", "2026-12-15T23:59:59.999"},
            {"D3", "2026-12-16 00:00:00"},
            {"D4", "2026-12-14T23:59:59"},
            {"D5", "2026-12-15"},
            {"D6", "9999-12-31 10:30:00"},
            {"D7", "未定"},
        };
        for (const auto& r : rows) {
            m_db->header({{"PO番号", r[0]},
                          {"得意先CD", "C9"},
                          {"得意先名", "丙"},
                          {"PO発行日", r[1]},
                          {"伝票抽出", 0}});
        }
        ScopedDB db;
        QVERIFY(db.isOk());
        QStringList found;
        QVERIFY(POTables::searchPOs(
            gCon(), "C9", "丙", from, to,
            [&](const POTables::SearchColumns& c, const POTables::SearchRow& r) {
                found << r.text(c.poNumber) + "@" + r.text(c.issueDate);
            }));
        QCOMPARE(found, expected);
    }

    // SQLite keeps whatever text another program wrote: each form is selected by the
    // day it names, the day the list and the sheet show, and empty text is no date.
    void issueDatesAreSelectedByTheDayShown() {
        // All forms share one customer code and name, kept in StoredForms beside the table.
        for (const auto& c : StoredForms::kIssueDates) {
            m_db->header({{"PO番号", c.po},
                          {"得意先CD", StoredForms::kDatesCode},
                          {"得意先名", StoredForms::kDatesName},
                          {"PO発行日", c.stored},
                          {"伝票抽出", 0}});
        }
        // Takes no arguments, so the rows have to be stored before this call. It returns one text
        // per disagreement, and joining them shows all the wrong forms in one failure.
        const QStringList wrong = StoredForms::issueDateMismatches();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // Empty text in 伝票抽出 is not extracted, like NULL and 0, everywhere the flag is
    // tested; blanks and other values are.
    void emptyFlagIsNotExtractedAnywhere() {
        // The PO number also serves as the customer code, so forms with different PO numbers
        // belong to different customers and can be told apart in the customer list too.
        for (const auto& f : StoredForms::kFlags) {
            m_db->header({{"PO番号", f.po},
                          {"得意先CD", f.po},
                          {"PO発行日", "2026-12-10"},
                          {"伝票抽出", f.stored}});
        }
        const QStringList wrong = StoredForms::flagMismatches();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    void hostileTextsAreBoundNotPasted_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "O'Neil";
        QTest::newRow("sql") << "x' OR '1'='1";
        QTest::newRow("statement") << "a; DROP TABLE TBL_PO_H; --";
        QTest::newRow("double quote") << "\"甲\"";
    }
    void hostileTextsAreBoundNotPasted() {
        QFETCH(QString, text);
        // The text is both PO number and customer name, so one row exercises the search by name
        // and the read and the mark by number.
        m_db->header({{"PO番号", text}, {"得意先CD", "C9"}, {"得意先名", text}, {"伝票抽出", 0}});
        QCOMPARE(searchNumbers("C9", text, "", ""), QStringList{text});
        // Pasted into the SQL, "x' OR '1'='1" would make the condition true for other rows and
        // return them here; as a bound value it is just a name that C1 does not have.
        QCOMPARE(searchNumbers("C1", text, "", ""), QStringList{});
        ScopedDB db;
        QVERIFY(db.isOk());
        auto h = POTables::readHeader(gCon(), text);
        QVERIFY(h);
        QVERIFY(h->has_value());
        QCOMPARE(h->value().text("得意先名"), text);
        QVERIFY(POTables::markExtracted(gCon(), text));
        // The other POs are untouched and the table is still there.
        auto list = POTables::customerList(gCon());
        QVERIFY(list);
        // Four is the fixture's own count. The row added above would make it five, but marking it
        // removed its pair; had the mark reached every row, the list would be empty.
        QCOMPARE(int(list->size()), 4);
    }

    void headerOfUnknownPOIsNoneAndFirstOfTwinsIsUsed() {
        m_db->header({{"PO番号", "TW"}, {"得意先名", "一番目"}, {"伝票抽出", 0}});
        m_db->header({{"PO番号", "TW"}, {"得意先名", "二番目"}, {"伝票抽出", 2}});
        ScopedDB db;
        QVERIFY(db.isOk());
        // An unknown PO is a successful read with an empty optional, so the Result and its content
        // are checked separately.
        auto none = POTables::readHeader(gCon(), "NOPE");
        QVERIFY(none);
        QVERIFY(!none->has_value());
        auto twin = POTables::readHeader(gCon(), "TW");
        QVERIFY(twin && twin->has_value());
        QCOMPARE(twin->value().text("得意先名"), QStringLiteral("一番目"));
        // Marking sets the flag on both rows, and says that it did; a second mark, and
        // a mark of a PO without header row, say what they found.
        QCOMPARE(POTables::markExtracted(gCon(), "TW").value(), POTables::Marking::Set);
        QCOMPARE(POTables::markExtracted(gCon(), "TW").value(), POTables::Marking::AlreadySet);
        QCOMPARE(POTables::markExtracted(gCon(), "NOPE").value(), POTables::Marking::NoHeader);
        Recordset rs;
        QVERIFY(rs.open("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?", gCon(), {"TW"}));
        int rows = 0;
        while (!rs.eof()) {
            // The second row held 2 before, so this also shows that marking overwrites another
            // non-zero value with 1.
            QCOMPARE(fieldText(rs.valueAt(0)), QStringLiteral("1"));
            ++rows;
            QVERIFY(rs.moveNext());
        }
        // Without this count the loop would pass on an empty result as well.
        QCOMPARE(rows, 2);
    }

    void markingDropsThePOFromTheFlagTests() {
        {
            ScopedDB db;
            QVERIFY(db.isOk());
            QVERIFY(POTables::markExtracted(gCon(), "P04"));
        }
        // Before the mark this range gave P02 and P04, as in searchVariants.
        QCOMPARE(searchNumbers("C1", "甲", "2026/12/01", "2026/12/31"), QStringList{"P02"});
        // P05 is the only PO of C1 乙, so once it is extracted the pair has nothing left to extract
        // and must leave the customer list.
        m_db->exec("UPDATE TBL_PO_H SET 伝票抽出 = 1 WHERE 得意先名 = '乙'");
        ScopedDB db;
        auto list = POTables::customerList(gCon());
        QVERIFY(list);
        for (const auto& c : list.value()) {
            QVERIFY(c.name != QStringLiteral("乙"));
        }
    }

    // Taking a mark back sets every row of the PO to 0, so that the flag tests offer
    // it again; a PO the table does not hold changes nothing and says so.
    void unmarkingSetsTheFlagBackOnEveryRowOfThePO() {
        // Gives P03 a second row with flag 2 beside the fixture's row with flag 1, so that both
        // must be reset. It has no issue date.
        m_db->exec("INSERT INTO TBL_PO_H (PO番号, 得意先CD, 得意先名, 伝票抽出) "
                   "VALUES ('P03', 'C1', '甲', 2)");
        {
            ScopedDB db;
            QVERIFY(db.isOk());
            // The Result says whether the statement ran, the bool inside it whether the PO had
            // rows to set back. Testing only the first would take an unknown PO for one that was
            // unmarked.
            const Result<bool> undone = POTables::unmarkExtracted(gCon(), "P03");
            QVERIFY(undone);
            QVERIFY(*undone);
            // If pasted, this text would match every row and clear all the marks; bound, it is a
            // number that no PO has.
            const Result<bool> none = POTables::unmarkExtracted(gCon(), "P03' OR '1'='1");
            QVERIFY(none);
            QVERIFY(!*none);
        }
        QCOMPARE(m_db->column("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = 'P03'"),
                 (QStringList{"0", "0"}));
        // Only the PO named: the other extracted POs keep their mark.
        QCOMPARE(m_db->column("SELECT PO番号 FROM TBL_PO_H WHERE 伝票抽出 <> 0 ORDER BY PO番号"),
                 (QStringList{"P01", "P08"}));
        // P03 is found through the fixture's row of 2026-12-05. P02 and P04 are in the range too,
        // hence contains() and not a comparison of the whole list.
        QVERIFY(searchNumbers("C1", "甲", "2026/12/01", "2026/12/31").contains("P03"));
    }

    void linesComeInLineOrder() {
        // Stored out of order, and with a 10 so that sorting as text would show: that would give
        // 1, 10, 2, 3.
        for (int n : {3, 1, 10, 2}) {
            m_db->line("L1", n, {{"品名1", QStringLiteral("品%1").arg(n)}});
        }
        ScopedDB db;
        QVERIFY(db.isOk());
        auto lines = POTables::readLines(gCon(), "L1");
        QVERIFY(lines);
        QStringList order;
        for (const auto& l : lines.value()) {
            order << l.text("品名1");
        }
        QCOMPARE(order, (QStringList{"品1", "品2", "品3", "品10"}));
        // P01 has a header but no lines: the read succeeds with an empty list.
        auto none = POTables::readLines(gCon(), "P01");
        QVERIFY(none);
        QVERIFY(none->empty());
    }

    void codeWords_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("word");
        // NULL is treated differently by column: it counts as charged for the freight and as
        // possible for the claim, like a non-zero value, but gives empty text for the loss rate. A
        // loss rate of 1 becomes a word; other rates are shown without trailing zeros, so "3.0000"
        // gives 3.
        QTest::newRow("freight 0") << "運賃請求" << QVariant(0) << "無し";
        QTest::newRow("freight text 0") << "運賃請求" << QVariant("0") << "無し";
        QTest::newRow("freight 5") << "運賃請求" << QVariant(5) << "有り";
        QTest::newRow("freight NULL") << "運賃請求" << QVariant() << "有り";
        QTest::newRow("loss 1") << "ロス率" << QVariant(1) << "込み";
        QTest::newRow("loss 1.0000") << "ロス率" << QVariant("1.0000") << "込み";
        QTest::newRow("loss 2.5") << "ロス率" << QVariant(2.5) << "2.5";
        QTest::newRow("loss 3 exact text") << "ロス率" << QVariant("3.0000") << "3";
        QTest::newRow("loss NULL") << "ロス率" << QVariant() << "";
        QTest::newRow("claim 0") << "ロス請求の有無" << QVariant(0) << "不可";
        QTest::newRow("claim 1") << "ロス請求の有無" << QVariant(1) << "可能";
        QTest::newRow("claim NULL") << "ロス請求の有無" << QVariant() << "可能";
    }
    void codeWords() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, word);
        m_db->header({{"PO番号", "CW"}, {column, stored}});
        ScopedDB db;
        auto h = POTables::readHeader(gCon(), "CW");
        QVERIFY(h && h->has_value());
        const POHeader& header = h->value();
        // Any column not named here falls through to lossClaim, so data rows for a further column
        // need a branch of their own.
        Result<QString> got = column == "運賃請求" ? POCodes::freightCharge(header)
                              : column == "ロス率" ? POCodes::lossRate(header)
                                                   : POCodes::lossClaim(header);
        QVERIFY2(got, qPrintable(got.error().description));
        QCOMPARE(got.value(), word);
    }

    void nonNumericCodeIsAnErrorNamingPOAndColumn() {
        // Empty text in ロス率 is an error, whereas codeWords expects NULL in the same column to give
        // an empty word.
        m_db->header({{"PO番号", "BAD"}, {"運賃請求", "有"}, {"ロス率", ""}});
        ScopedDB db;
        auto h = POTables::readHeader(gCon(), "BAD");
        QVERIFY(h && h->has_value());
        for (const auto& r : {POCodes::freightCharge(h->value()), POCodes::lossRate(h->value())}) {
            QVERIFY(!r);
            QCOMPARE(r.error().number, ErrorCode::CodeNotNumeric);
            QVERIFY(r.error().description.contains("BAD"));
        }
        QVERIFY(POCodes::freightCharge(h->value()).error().description.contains("運賃請求"));
    }

    void demoDatabaseHasTheCasesItPromises() {
        const QString path = m_db->dir() + "/demo.db";
        QVERIFY(DemoDatabase::create(path));
        // Redirects the settings from the fixture's database to the demo file. It has to come
        // before the ScopedDB, which would otherwise open the fixture's database.
        QVERIFY(WriteSetting("SERVER", "NAME", "sqlite:" + path));
        ScopedDB db;
        QVERIFY(db.isOk());
        auto customers = POTables::customerList(gCon());
        QVERIFY(customers);
        bool emptyName = false;
        for (const auto& c : customers.value()) {
            emptyName |= c.name.isEmpty();
        }
        QVERIFY(emptyName);
        QList<int> counts;
        for (const char* po : {"PO-2026-0001", "PO-2026-0002", "PO-2026-0003", "PO-2026-0006"}) {
            auto lines = POTables::readLines(gCon(), po);
            QVERIFY(lines);
            counts << int(lines->size());
            for (size_t i = 0; i < lines->size(); ++i) {
                QCOMPARE(lines->at(i).text("PO行").toInt(), int(i) + 1);
            }
        }
        // The last PO checks the case without lines, where the loop above has nothing to compare.
        QCOMPARE(counts, (QList<int>{45, 21, 20, 0}));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// afterwards because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(POTablesTest)
#include "tst_POTables.moc"
