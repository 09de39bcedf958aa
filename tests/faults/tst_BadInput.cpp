/*
 * Runs the print command inside the test process against a fixture database and one office that
 * stays up between tests, then judges the run from outside. The exit code and error text come back
 * from print(), while the sheet folder, the stored flags and the cells read back through the
 * office show what was really done. Before each test or data row, init() puts back the unmarked
 * POs GOOD1 and GOOD2, which serve as neighbours that a bad PO must not affect. The checks compare
 * whole folder listings, so a stray or half-made file fails a test as surely as a wrong message.
 */
#include "FaultFixture.h"
#include "cli/PrintCommand.h"
#include "sheet/SheetFileName.h"

using namespace OfficeTestSupport;

// Hostile and odd data under `tavlo print --done` with the real office: refused with
// a clear message and nothing changed, or printed exactly as stored.
class BadInputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    // Shared by the print command, which makes the sheets with it, and cellText(), which reads
    // them back. A document left open by either would show up in cleanup().
    std::unique_ptr<WarmOffice> m_office;

    // The tests expect exit code 0 when all is printed, 1 when a PO is refused during the run, and
    // 2 when the command line itself is refused.
    struct Run {
        int exitCode;
        QString err;
    };
    Run print(const QStringList& pos) {
        QString err;
        QTextStream stream(&err);
        const int code = RunPrintCommandWith(QStringList{"--done", "--save-only"} + pos, stream,
                                             m_fx->parts(*m_office));
        return {code, err};
    }
    // The table name is joined into the SQL text, so pass fixed names only. A failure gives -1,
    // which no count can be.
    int rows(const QString& table) {
        ScopedDB db;
        Recordset rs;
        if (!db.isOk() || !rs.open("SELECT count(*) FROM " + table, gCon()))
            return -1;
        return rs.valueAt(0).toInt();
    }
    // Problems come back as text in angle brackets, so a comparison fails showing what went wrong
    // instead of reading a missing value.
    QString cellText(const QString& path, int sheet, const QString& address) {
        auto doc = m_office->open(path);
        if (!doc)
            return "<open: " + doc.error().description + ">";
        const auto v = (*doc)->cell(sheet, address);
        (*doc)->close();
        // Looked at only after the close, so a failed read leaves no document open.
        if (!v)
            return "<cell>";
        // A truly empty cell gets its own marker and so differs from a cell holding text of length
        // zero.
        return v->kind == CellValue::Kind::Empty ? QStringLiteral("<empty>") : v->text;
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-bad-input"));
        m_office = makeWarmOffice();
    }
    void cleanupTestCase() { verifyOfficeEnded(*m_office); }
    // Qt Test calls this before every data row, so marks set by one row do not reach the next.
    void init() {
        m_fx->clearPOs();
        m_fx->addPO("GOOD1", 1);
        m_fx->addPO("GOOD2", 1);
    }
    void cleanup() { verifyNothingLeftOpen(*m_office); }

    // A PO number stored in the database that names no plain file: refused before
    // anything is written; the PO before it is done, the one after it untouched. One
    // too long for any file name is refused with the command line, before the
    // database is asked: nothing is done then.
    void unsafePONumbersAreRefused_data() {
        QTest::addColumn<QString>("po");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("slash") << "PO/1" << false;
        QTest::newRow("backslash") << "PO\\1" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("climbing") << "../../etc/PO" << false;
        QTest::newRow("star") << "PO*" << false;
        QTest::newRow("question mark") << "PO?" << false;
        QTest::newRow("tab") << "PO\t1" << false;
        QTest::newRow("newline") << "PO\n1" << false;
        QTest::newRow("bell") << "PO\a1" << false;
        // The literal is split because a hex escape takes in every hex digit after it: "\x7f1"
        // would be read as one character code, not DEL followed by 1.
        QTest::newRow("DEL") << "PO\x7f"
                                "1"
                             << false;
        QTest::newRow("300 characters") << QString(300, QLatin1Char('P')) << true;
        // Each of these characters takes three bytes in UTF-8, so this number is 900 bytes long
        // though it has 300 characters.
        QTest::newRow("300 characters, none ASCII") << QString(300, QChar(0x767a)) << true;
    }
    void unsafePONumbersAreRefused() {
        QFETCH(QString, po);
        QFETCH(bool, tooLong);
        m_fx->addPO(po, 1);
        // Taken after the PO is added and before printing. Compared again at the end, it reveals a
        // file that a name such as ".." placed outside the sheet folder.
        const QStringList around = FaultFixture::entries(m_fx->dir());
        const Run r = print({"GOOD1", po, "GOOD2"});
        if (tooLong) {
            QCOMPARE(r.exitCode, 2);
            // The message must give the length in UTF-8 bytes, 300 or 900 for the two rows, not in
            // characters.
            QVERIFY2(r.err.contains(QString::number(po.toUtf8().size())) &&
                         r.err.contains("tavlo print --help"),
                     qPrintable(r.err));
            QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList());
            QCOMPARE(FaultFixture::flag("GOOD1"), QStringLiteral("0"));
            // The checks below expect GOOD1 to be printed, which does not happen when the command
            // line is refused.
            return;
        }
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QString::number(ErrorCode::UnsafePONumber)), qPrintable(r.err));
        QVERIFY2(r.err.contains(SheetFileName::displayed(po)), qPrintable(r.err));
        QVERIFY2(r.err.contains("ファイル名に使えない"), qPrintable(r.err));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{"GOOD1.xls"});
        QCOMPARE(FaultFixture::entries(m_fx->dir()), around);
        QCOMPARE(FaultFixture::flag("GOOD1"), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag(po), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("GOOD2"), QStringLiteral("0"));
    }

    // Quotes, semicolons and SQL in a PO number and in the customer's name are data:
    // the sheet holds them literally, only that PO is marked, no table is touched.
    void quotesAndSqlArePrintedLiterally_data() {
        QTest::addColumn<QString>("po");
        QTest::addColumn<QString>("customer");
        QTest::newRow("SQL in the PO number") << "Q'1; DELETE FROM TBL_PO_H; --"
                                              << "顧客";
        // Pasted between quotes in a WHERE clause, this would read 'Q1' OR '1'='1' and match every
        // row. GOOD1 and GOOD2 would then be marked too, which the flag checks below would catch.
        QTest::newRow("always-true PO number") << "Q1' OR '1'='1"
                                               << "顧客";
        QTest::newRow("SQL in the customer name") << "Q2"
                                                  << "O'Brien \"Co\"; DROP TABLE TBL_PO_M; --";
    }
    void quotesAndSqlArePrintedLiterally() {
        QFETCH(QString, po);
        QFETCH(QString, customer);
        m_fx->addPO(po, 1, {{"得意先CD", "C9"}, {"得意先名", customer}});
        // Counted with the new PO already in, so the numbers must be the same after printing.
        const int headers = rows("TBL_PO_H"), lines = rows("TBL_PO_M");
        const Run r = print({po});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{po + ".xls"});
        const QString problem = sheetProblem(*m_office, m_fx->sheetPath(po), po, 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The cell joins customer code and name with a space, hence the "C9 " before the name.
        QCOMPARE(cellText(m_fx->sheetPath(po), SheetAddresses::DetailSheet,
                          SheetAddresses::Detail::Customer),
                 "C9 " + customer);
        QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag("GOOD1"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("GOOD2"), QStringLiteral("0"));
        QCOMPARE(rows("TBL_PO_H"), headers);
        QCOMPARE(rows("TBL_PO_M"), lines);
    }

    // Text in a coded or numeric column: refused naming the PO and the column,
    // nothing written, not marked.
    void textInCodedColumnsIsRefused_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("onLine");
        QTest::newRow("運賃請求") << "運賃請求" << false;
        QTest::newRow("ロス率") << "ロス率" << false;
        QTest::newRow("ロス請求の有無") << "ロス請求の有無" << false;
        QTest::newRow("数量") << "数量" << true;
        QTest::newRow("下代") << "下代" << true;
    }
    void textInCodedColumnsIsRefused() {
        QFETCH(QString, column);
        QFETCH(bool, onLine);
        if (onLine) {
            m_fx->addPO("BAD", 25);
            m_fx->db().exec("UPDATE TBL_PO_M SET " + column + " = 'many' WHERE PO行 = 23");
        } else {
            m_fx->addPO("BAD", 1, {{column, "many"}});
        }
        // An older sheet is already in place. Its bytes must survive the refusal, and no second
        // file may appear beside it.
        QVERIFY(FaultFixture::write(m_fx->sheetPath("BAD"), "BAD OLD SHEET"));
        const Run r = print({"BAD"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QString::number(ErrorCode::CodeNotNumeric)), qPrintable(r.err));
        QVERIFY2(r.err.contains(column) && r.err.contains("BAD") && r.err.contains("many"),
                 qPrintable(r.err));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{"BAD.xls"});
        QCOMPARE(FaultFixture::read(m_fx->sheetPath("BAD")), QByteArray("BAD OLD SHEET"));
        QCOMPARE(FaultFixture::flag("BAD"), QStringLiteral("0"));
    }

    // NULL in every column but the keys, on the header and on the lines: the sheet is
    // made, with those cells empty.
    void nullInEveryNullableColumnPrints() {
        // Only the key is given here, and the two lines below likewise get just their PO and line
        // number.
        m_fx->db().header({{"PO番号", "NULLS"}});
        m_fx->db().line("NULLS", 1);
        m_fx->db().line("NULLS", 2);
        const Run r = print({"NULLS"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString path = m_fx->sheetPath("NULLS");
        const QString problem = sheetProblem(*m_office, path, "NULLS", 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        namespace D = SheetAddresses::Detail;
        namespace A = SheetAddresses::Amount;
        QCOMPARE(cellText(path, SheetAddresses::DetailSheet, D::SupplierName), "<empty>");
        QCOMPARE(cellText(path, SheetAddresses::AmountSheet, A::SupplierName), "<empty>");
        QCOMPARE(cellText(path, SheetAddresses::DetailSheet, "B34"), "<empty>");  // 商品CD
        // A line without quantity and price shows no amount at all, whereas the total below it
        // still shows 0.
        QCOMPARE(cellText(path, SheetAddresses::AmountSheet, "BC17"), "<empty>"); // amount
        QCOMPARE(cellText(path, SheetAddresses::AmountSheet, "BC57"), "0");       // total
        QCOMPARE(FaultFixture::flag("NULLS"), QStringLiteral("1"));
    }

    // 2,000 lines: 100 pages, each a detail and an amount sheet, marked to the end.
    void twoThousandLinesMakeOneHundredPagePairs() {
        m_fx->addPO("BIG", 2000);
        const Run r = print({"BIG"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString path = m_fx->sheetPath("BIG");
        const QString problem = sheetProblem(*m_office, path, "BIG", 100);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        auto doc = m_office->open(path);
        QVERIFY(doc);
        // Sheets count from 0 and come in pairs, so page 100 has its detail sheet at 2 * 99 = 198
        // and its amount sheet at 199.
        const auto mark = (*doc)->cell(198, "BC2");
        // Product codes start at B34 and take every second row, so the 20th line of a page is at
        // 34 + 19 * 2 = 72.
        const auto lastCode = (*doc)->cell(198, "B72");
        const auto pageNo = (*doc)->cell(199, "BI3");
        (*doc)->close();
        // A failing QVERIFY returns from the function, so the document is closed before the three
        // results are checked.
        QVERIFY(mark && lastCode && pageNo);
        QCOMPARE(mark->text, QStringLiteral("100/100"));
        QCOMPARE(lastCode->text, QStringLiteral("P2000"));
        QCOMPARE(pageNo->text, QStringLiteral("100"));
        QCOMPARE(FaultFixture::flag("BIG"), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(BadInputTest)
#include "tst_BadInput.moc"
