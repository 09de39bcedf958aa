/*
 * Runs the print command on argument lists and checks its exit code, its messages, the sheet files
 * and the extraction flag in the database. init() first rebuilds the shared state: three POs of
 * one line each, an empty sheet folder and a fresh fake office. run() then joins the standard
 * print parts to that office and to settings naming a fake template, and the tests judge the
 * outcome by what is left in the folder, the database and the office's counters.
 */
#include "Common.h"
#include "Database.h"
#include "POTables.h"
#include "PrintCommand.h"
#include "PrintTestSupport.h"
#include "Settings.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QTest>

// `tavlo print` over a real SQLite file and sheet folder, the office in memory.
class PrintCommandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QString m_folder;
    QString m_template;
    FakeOffice m_office;

    struct Run {
        int exitCode;
        QString err;
    };
    Run run(const QStringList& args) {
        QString err;
        // A text stream over a string appends straight to it, so err is complete on return without
        // a flush.
        QTextStream stream(&err);
        PrintPass::Parts parts = PrintPass::standardParts(m_office);
        parts.readSettings = settingsWithTemplate(&m_template);
        const int code = RunPrintCommandWith(args, stream, parts);
        return {code, err};
    }

    static QVariant flag(const QString& po) { return extractionFlag(po); }
    bool sheetExists(const QString& po) const {
        return QFile::exists(m_folder + "/" + po + ".xls");
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-printcmd"));
        m_db->useSqlite();
        m_template = m_db->dir() + "/MST_PO.xls";
        QVERIFY(writeFakeTemplate(m_template));
        QVERIFY(WriteSetting("PRINTER", "Defprinter", ""));
    }
    // Qt Test calls this before each test function and each data row, so headers a test adds, such
    // as BADCODE, are gone before the next one.
    void init() {
        m_db->exec("DELETE FROM TBL_PO_H");
        m_db->exec("DELETE FROM TBL_PO_M");
        for (const char* po : {"A1", "A2", "A3"}) {
            m_db->header({{"PO番号", po}, {"運賃請求", 0}, {"ロス率", 1}, {"ロス請求の有無", 0}});
            m_db->line(po, 1, {{"数量", 1}, {"下代", 2}});
        }
        m_folder = m_db->dir() + "/sheets";
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteSetting("DIRSET", "POPATH", m_folder));
        m_office = FakeOffice();
    }

    void printsEachPOInOrder() {
        const Run r = run({"A1", "A2"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(sheetExists("A1") && sheetExists("A2") && !sheetExists("A3"));
        QCOMPARE(m_office.opens, 2);
        QCOMPARE(m_office.book.openDocuments, 0);
        // indexOf gives -1 for a missing text, which would pass as earlier than the second; the
        // next check rules that out.
        QVERIFY(r.err.indexOf("1 / 2　A1") < r.err.indexOf("2 / 2　A2"));
        QVERIFY(r.err.indexOf("1 / 2　A1") >= 0);
        // Without --done nothing is marked.
        QVERIFY(!flag("A1").isValid() || flag("A1").toInt() == 0);
    }

    void doneMarksEachPOAfterItsSheet() {
        const Run r = run({"--done", "A1", "A3"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(flag("A1").toInt(), 1);
        QCOMPARE(flag("A3").toInt(), 1);
        QVERIFY(!flag("A2").isValid() || flag("A2").toInt() == 0);
        QVERIFY(!gCon().isOpen());
    }

    // The first failure stops the pass: what came before stays printed and marked,
    // the failing PO is not marked, the rest is not touched.
    void stopsAtTheFirstFailure_data() {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<qint64>("code");
        QTest::newRow("unsafe PO number") << "../A" << ErrorCode::UnsafePONumber;
        QTest::newRow("PO without header") << "NOPE" << ErrorCode::PONotFound;
        QTest::newRow("coded column not numeric") << "BADCODE" << ErrorCode::CodeNotNumeric;
    }
    void stopsAtTheFirstFailure() {
        QFETCH(QString, bad);
        QFETCH(qint64, code);
        // ../A gets a header so that it fails for its number and not for a missing row; NOPE stays
        // without one. BADCODE has a question mark in 運賃請求, where init() puts a number.
        m_db->header({{"PO番号", "../A"}});
        m_db->header({{"PO番号", "BADCODE"}, {"運賃請求", "?"}});
        const Run r = run({"--done", "A1", bad, "A2"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(sheetExists("A1"));
        QCOMPARE(flag("A1").toInt(), 1);
        // NOPE has no row that could hold a flag, hence the third alternative.
        QVERIFY(!flag(bad).isValid() || flag(bad).toInt() == 0 || flag(bad) == QVariant("<none>"));
        QVERIFY(!sheetExists("A2"));
        QVERIFY(!flag("A2").isValid() || flag("A2").toInt() == 0);
        QVERIFY2(r.err.contains(QString::number(code)), qPrintable(r.err));
        QVERIFY(r.err.contains(bad));
        // A2 is the third of three, so its progress text would show that the pass went on.
        QVERIFY(!r.err.contains("3 / 3"));
        QCOMPARE(m_office.book.openDocuments, 0);
    }

    void wrongCommandLinesAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("only --done") << QStringList{"--done"};
        QTest::newRow("unknown option") << QStringList{"--all", "A1"};
    }
    void wrongCommandLinesAreRefused() {
        QFETCH(QStringList, args);
        const Run r = run(args);
        // 2 means a refused command line, while a pass that fails gives 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("tavlo print"));
        QCOMPARE(m_office.opens, 0);
        QVERIFY(!sheetExists("A1"));
    }

    void doubleDashAllowsAPONumberWithALeadingMinus() {
        m_db->header({{"PO番号", "-7"}});
        // After the double dash -7 counts as a PO number; without it a leading minus marks an
        // option.
        const Run r = run({"--", "-7"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(sheetExists("-7"));
    }
};

QTEST_GUILESS_MAIN(PrintCommandTest)
#include "tst_PrintCommand.moc"
