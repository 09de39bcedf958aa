#include "PrintTestSupport.h"
#include "TestDb.h"
#include "cli/CommandLineText.h"
#include "cli/PrintCommand.h"
#include "data/POTables.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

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
        QString out;
    };
    Run run(const QStringList& args) {
        QString err, out;
        QTextStream errStream(&err), outStream(&out);
        PrintPass::Parts parts = PrintPass::standardParts(m_office);
        parts.readSettings = settingsWithTemplate(&m_template);
        const int code = RunPrintCommandWith(args, outStream, errStream, parts);
        return {code, err, out};
    }
    // The POs of the customers' edge cases: names with blanks, two names under one
    // code, a code that starts like another, every kind of extraction flag, issue
    // dates as dates and as date-times on the bounds.
    void customerPOs() {
        const struct {
            const char* po;
            const char* code;
            const char* name;
            QVariant issued;
            QVariant flag;
        } rows[] = {
            {"K05", "C01", "ABC Trading", "2026-12-01", 0},
            {"K03", "C01", "ABC Trading", "2026-12-31 23:30:00", QVariant()},
            {"K01", "C01", "ABC  Trading", "2026-11-30 23:59:59", 0},
            {"K02", "C01", "ABC Trading", "2027-01-01", 0},
            {"K04", "C01", "ABC Trading", "2026-12-15", 1},
            {"K06", "C01", "ABC Trading", "2026-12-16", 2},
            {"K07", "C011", "ABC Trading", "2026-12-15", 0},
            {"K08", "C02", "全部済み", "2026-12-15", 1},
        };
        for (const auto& r : rows)
            m_db->header({{"PO番号", r.po},
                          {"得意先CD", r.code},
                          {"得意先名", r.name},
                          {"PO発行日", r.issued},
                          {"伝票抽出", r.flag},
                          {"運賃請求", 0},
                          {"ロス率", 1},
                          {"ロス請求の有無", 0}});
    }

    static QVariant flag(const QString& po) { return extractionFlag(po); }
    bool sheetExists(const QString& po) const {
        return QFile::exists(m_folder + "/" + po + ".xls");
    }

private slots:
    void initTestCase() {
        // The command line's messages as a Japanese locale has them.
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-printcmd"));
        m_db->useSqlite();
        m_template = m_db->dir() + "/MST_PO.xls";
        QVERIFY(writeFakeTemplate(m_template));
        QVERIFY(WriteSetting("PRINTER", "Defprinter", ""));
    }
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
        QVERIFY(r.err.indexOf("1 / 2　A1") < r.err.indexOf("2 / 2　A2"));
        QVERIFY(r.err.indexOf("1 / 2　A1") >= 0);
        // Without --done nothing is marked.
        QVERIFY(!flag("A1").isValid() || flag("A1").toInt() == 0);
        // It ends as the batch window does, on one line.
        const QString summary =
            QStringLiteral("2 件のPOを処理しました。シートの保存: 2 件（保存先「%1」）、"
                           "印刷: 0 件、抽出済みにしたPO: 0 件。\n")
                .arg(m_folder);
        QVERIFY2(r.err.endsWith(summary), qPrintable(r.err));
        QCOMPARE(r.err.count(QStringLiteral("処理しました")), 1);
    }

    void doneMarksEachPOAfterItsSheet() {
        const Run r = run({"--done", "--save-only", "A1", "A3"});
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
        m_db->header({{"PO番号", "../A"}});
        m_db->header({{"PO番号", "BADCODE"}, {"運賃請求", "?"}});
        const Run r = run({"--done", "--save-only", "A1", bad, "A2"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(sheetExists("A1"));
        QCOMPARE(flag("A1").toInt(), 1);
        QVERIFY(!flag(bad).isValid() || flag(bad).toInt() == 0 || flag(bad) == QVariant("<none>"));
        QVERIFY(!sheetExists("A2"));
        QVERIFY(!flag("A2").isValid() || flag("A2").toInt() == 0);
        QVERIFY2(r.err.contains(QString::number(code)), qPrintable(r.err));
        QVERIFY(r.err.contains(bad));
        QVERIFY(!r.err.contains("3 / 3"));
        QCOMPARE(m_office.book.openDocuments, 0);
    }

    void wrongCommandLinesAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says"); // the problem, before the usage
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("only --done") << QStringList{"--done"} << "";
        QTest::newRow("unknown option") << QStringList{"--all", "A1"} << "不明なオプション";
        QTest::newRow("--pdf without a file") << QStringList{"A1", "--pdf"} << "--pdf の後に値";
        QTest::newRow("--customer without a code")
            << QStringList{"--customer"} << "--customer の後";
        QTest::newRow("an empty customer code") << QStringList{"--customer="} << "空の値";
        QTest::newRow("a customer and PO numbers")
            << QStringList{"--customer", "C01", "A1"} << "一緒に指定できません";
        QTest::newRow("--name alone") << QStringList{"--name", "ABC", "A1"} << "--customer と一緒";
        QTest::newRow("--from alone")
            << QStringList{"--from", "2026/12/01", "A1"} << "--customer と一緒";
        QTest::newRow("--dry-run with PO numbers")
            << QStringList{"--dry-run", "A1"} << "--dry-run は --customer";
        for (const char* bad : {"2026-12/01", "2026-1-5", "2026/1/5", "2026/02/30", "2026-02-30",
                                "20261201", "明日", ""})
            QTest::newRow(qPrintable(QStringLiteral("--from %1").arg(bad)))
                << QStringList{"--customer", "C01", "--from", bad} << "日付ではありません";
        QTest::newRow("--to not a date") << QStringList{"--customer", "C01", "--to=2026/13/01"}
                                         << "「2026/13/01」は日付ではありません";
        // The later of two values would win unseen; a flag twice is as suspect.
        QTest::newRow("--customer twice")
            << QStringList{"--customer", "C01", "--customer", "C02", "--dry-run"}
            << "--customer は一度だけ指定してください";
        QTest::newRow("--customer=, then --customer")
            << QStringList{"--customer=C01", "--customer", "C02"} << "--customer は一度だけ";
        QTest::newRow("--to twice")
            << QStringList{"--customer", "C01", "--to", "2026/12/01", "--to=2026/12/31"}
            << "--to は一度だけ";
        QTest::newRow("--done twice")
            << QStringList{"--done", "--done", "A1"} << "--done は一度だけ";
        QTest::newRow("--save-only and --pdf")
            << QStringList{"--save-only", "--pdf", "x.pdf", "A1"} << "一緒に指定できません";
        // No PO can have a number whose sheet name does not fit a file name: the
        // database is not asked for it.
        QTest::newRow("a PO number of 100,000 characters")
            << QStringList{"A1", QString(100000, QLatin1Char('7'))} << "100000 バイトのPO番号";
        QTest::newRow("one byte too long")
            << QStringList{QString(252, QLatin1Char('x'))} << "252 バイトのPO番号";
        QTest::newRow("--from after --to")
            << QStringList{"--customer", "C01", "--from", "2026/12/02", "--to", "2026/12/01"}
            << "--from の日付（2026/12/02）が --to の日付（2026/12/01）より後です";
    }
    void wrongCommandLinesAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        customerPOs();
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("tavlo print"), qPrintable(r.err));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(m_office.opens, 0);
        QVERIFY(!sheetExists("A1"));
        QVERIFY(!sheetExists("K05"));
        QCOMPARE(flag("K05").toInt(), 0);
    }

    // The longest PO number a sheet can be named by still goes to the database (and,
    // not being there, fails as any unknown PO).
    void aPONumberAtTheLimitIsLookedUp() {
        const Run r = run({QString(251, QLatin1Char('x'))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QString::number(ErrorCode::PONotFound)), qPrintable(r.err));
    }

    // With no printer set, --done would mark POs nobody gets on paper: refused, unless
    // the user asks for saving only (--save-only, or --pdf); then, and whenever a
    // sheet is saved for want of a printer, the run says so.
    void doneWithoutAPrinterIsRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("PO numbers") << QStringList{"--done", "A1", "A2"};
        QTest::newRow("a customer") << QStringList{"--customer", "C01", "--done"};
    }
    void doneWithoutAPrinterIsRefused() {
        QFETCH(QStringList, args);
        customerPOs();
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith("tavlo print: プリンターが設定されていないため"),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains("--save-only"), qPrintable(r.err));
        QVERIFY2(r.err.contains("「tavlo print --help」"), qPrintable(r.err));
        QCOMPARE(m_office.opens, 0);
        QVERIFY(!sheetExists("A1") && !sheetExists("K05"));
        QVERIFY(!flag("A1").isValid() || flag("A1").toInt() == 0);
        QCOMPARE(flag("K05").toInt(), 0);
    }
    void savingWithoutAPrinterIsSaid_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<QString>("says");
        QTest::newRow("no --done") << QStringList{"A1", "A2"} << false
                                   << "プリンターが設定されていないため、2 件のPOはシートを保存し"
                                      "ただけで、印刷していません。\n";
        QTest::newRow("--done --save-only")
            << QStringList{"--done", "--save-only", "A1", "A2"} << true
            << "2 件のPOはシートを保存しただけで、印刷していません（--save-only）。\n";
    }
    void savingWithoutAPrinterIsSaid() {
        QFETCH(QStringList, args);
        QFETCH(bool, marks);
        QFETCH(QString, says);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        // Just before the summary, which counts nothing printed.
        QVERIFY2(r.err.contains(says + "2 件のPOを処理しました。"), qPrintable(r.err));
        QVERIFY2(r.err.contains("印刷: 0 件"), qPrintable(r.err));
        QVERIFY(sheetExists("A1") && sheetExists("A2"));
        QCOMPARE(flag("A1").toInt(), marks ? 1 : 0);
    }
    // --save-only prints nothing even where a printer is set.
    void saveOnlyPrintsNothingWhereAPrinterIsSet() {
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "TavloPDF"));
        int printed = 0;
        QString err, out;
        QTextStream errStream(&err), outStream(&out);
        PrintPass::Parts parts = PrintPass::standardParts(m_office);
        parts.readSettings = settingsWithTemplate(&m_template);
        parts.printPdf = [&](const QString&, const QString&, const QString&) -> Result<int> {
            ++printed;
            return 7;
        };
        const int code =
            RunPrintCommandWith({"--done", "--save-only", "A1"}, outStream, errStream, parts);
        const int printedCode = RunPrintCommandWith({"--done", "A2"}, outStream, errStream, parts);
        QVERIFY(WriteSetting("PRINTER", "Defprinter", ""));
        QCOMPARE(code, 0);
        QCOMPARE(printedCode, 0);
        QCOMPARE(printed, 1);
        QVERIFY(sheetExists("A1"));
        QCOMPARE(flag("A1").toInt(), 1);
        QCOMPARE(flag("A2").toInt(), 1);
        QVERIFY2(err.contains("1 件のPOはシートを保存しただけで、印刷していません（--save-only）"),
                 qPrintable(err));
        QVERIFY2(!err.contains("プリンターが設定されていない"), qPrintable(err));
    }

    // A run that marks leaves alone a PO another run holds (after PRINT
    // HoldWaitSeconds) and one found extracted, says each on the error output as it
    // happens and counts them at the end, and goes on; a PO skipped while held makes
    // the exit status 3, one found extracted does not.
    void POsLeftAloneAreToldAndAHeldOneGivesStatusThree() {
        QVERIFY(WriteSetting(SettingKey::HoldWait, QStringLiteral("1")));
        m_db->exec("UPDATE TBL_PO_H SET 伝票抽出 = 1 WHERE PO番号 = 'A2'");
        OtherRun other(*m_db);
        QVERIFY(other.takesTheDatabase());
        QString err, out;
        QTextStream errStream(&err), outStream(&out);
        PrintPass::Parts parts = PrintPass::standardParts(m_office);
        parts.readSettings = settingsWithTemplate(&m_template);
        // The other run is done once this run has skipped its first PO.
        parts.record = [&](const PrintReport&) {
            other.letsGo();
            return Status::ok();
        };
        const int code = RunPrintCommandWith({"--done", "--save-only", "A1", "A2", "A3"}, outStream,
                                             errStream, parts);
        const Run again = run({"--done", "--save-only", "A1", "A2"});
        QVERIFY(WriteSetting(SettingKey::HoldWait, QString()));
        QCOMPARE(code, 3);
        for (const char* told :
             {"PO番号「A1」は他の端末で印刷中のため、1 秒待って飛ばしました（印刷も抽出済みにも"
              "していません）。",
              "PO番号「A2」は既に抽出済みになっていたため（他の端末での印刷など）、印刷していま"
              "せん。",
              "1 件のPOは他の端末で印刷中のため飛ばしました。後の実行で印刷されます。",
              "1 件のPOは既に抽出済みになっていたため、印刷していません。"})
            QVERIFY2(err.contains(QString::fromUtf8(told)), qPrintable(err));
        // Told beside the progress, before the next PO.
        QVERIFY(err.indexOf("「A1」は他の端末") < err.indexOf("2 / 3"));
        QVERIFY(!sheetExists("A2"));
        QCOMPARE(flag("A3").toInt(), 1);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(flag("A1").toInt(), 1);
        QVERIFY2(again.err.contains("「A2」は既に抽出済み"), qPrintable(again.err));
    }

    // --dry-run lists what a night would print: not extracted, in PO-number order,
    // of every name of the code unless one is given, the issue dates bounded by day.
    void customerListing_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("every name of the code")
            << QStringList{} << QStringList{"K01", "K02", "K03", "K05"};
        QTest::newRow("one name, blanks and all")
            << QStringList{"--name", "ABC Trading"} << QStringList{"K02", "K03", "K05"};
        QTest::newRow("the other name") << QStringList{"--name=ABC  Trading"} << QStringList{"K01"};
        QTest::newRow("both days included, a date-time by its day")
            << QStringList{"--from", "2026/12/01", "--to", "2026/12/31"}
            << QStringList{"K03", "K05"};
        QTest::newRow("one day") << QStringList{"--from", "2026/12/31", "--to", "2026/12/31"}
                                 << QStringList{"K03"};
        QTest::newRow("--from alone is open to the end")
            << QStringList{"--from", "2026/12/31"} << QStringList{"K02", "K03"};
        QTest::newRow("--to alone is open to the start")
            << QStringList{"--to", "2026/11/30"} << QStringList{"K01"};
        QTest::newRow("the last day a server holds")
            << QStringList{"--from", "2027/01/01", "--to", "9999/12/31"} << QStringList{"K02"};
        QTest::newRow("the ISO form")
            << QStringList{"--from", "2026-12-01", "--to=2026-12-31"} << QStringList{"K03", "K05"};
        QTest::newRow("one form beside the other")
            << QStringList{"--from=2026-12-31", "--to", "2026/12/31"} << QStringList{"K03"};
        QTest::newRow("nothing in the range")
            << QStringList{"--from", "2025/01/01", "--to", "2025/12/31"} << QStringList{};
    }
    void customerListing() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, listed);
        customerPOs();
        const Run r = run(QStringList{"--customer", "C01", "--dry-run"} + options);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), listed);
        QCOMPARE(m_office.opens, 0);
        for (const QString& po : listed)
            QVERIFY(!sheetExists(po));
        QVERIFY(!gCon().isOpen());
    }

    // Without --dry-run the same POs go through the pass in that order, and --done
    // marks each after its sheet.
    void aCustomerBatchPrintsAndMarksInPONumberOrder() {
        customerPOs();
        const Run r = run({"--customer", "C01", "--name", "ABC Trading", "--done", "--save-only"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.indexOf("1 / 3　K02") >= 0);
        QVERIFY(r.err.indexOf("1 / 3　K02") < r.err.indexOf("2 / 3　K03"));
        QVERIFY(r.err.indexOf("2 / 3　K03") < r.err.indexOf("3 / 3　K05"));
        for (const char* po : {"K02", "K03", "K05"}) {
            QVERIFY(sheetExists(po));
            QCOMPARE(flag(po).toInt(), 1);
        }
        QVERIFY(!sheetExists("K01") && !sheetExists("K04") && !sheetExists("K07"));
        QCOMPARE(flag("K01").toInt(), 0);
        QCOMPARE(flag("K07").toInt(), 0);
        // A second night finds nothing left, and says so.
        const Run again =
            run({"--customer", "C01", "--name", "ABC Trading", "--done", "--save-only"});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.err.contains("まだ抽出済みでないPOはありません"), qPrintable(again.err));
        QCOMPARE(m_office.opens, 3);
    }

    // The listing is UTF-8 as stored, a PO number's control and bidi characters shown
    // as codes (a PO number must not steer the terminal or the script that reads it).
    void customerListingShowsControlCharactersAsCodes() {
        for (const char* po : {"K10", "K\x1b[2J", "A\u202eB", "発注ＡＢ-1", "C\x7f"})
            m_db->header({{"PO番号", QString::fromUtf8(po)}, {"得意先CD", "C05"}, {"伝票抽出", 0}});
        const Run r = run({"--customer", "C05", "--dry-run"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("AU+202EB\nCU+007F\nKU+001B[2J\nK10\n発注ＡＢ-1\n"));
        QCOMPARE(r.err, QString());
    }

    // The help goes to the output and nothing is read, printed or marked; after "--"
    // the word is a PO number like any other.
    void helpIsWrittenOutAndTouchesNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("among the options") << QStringList{"--customer", "C01", "--done", "-h"};
        QTest::newRow("after PO numbers") << QStringList{"--done", "A1", "--help"};
    }
    void helpIsWrittenOutAndTouchesNothing() {
        QFETCH(QStringList, args);
        customerPOs();
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("使い方: tavlo print"), qPrintable(r.out));
        for (const char* option :
             {"--done", "--pdf", "--customer", "--name", "--from", "--to", "--dry-run", "--help"})
            QVERIFY2(r.out.contains(option), option);
        QCOMPARE(r.err, QString());
        QCOMPARE(m_office.opens, 0);
        QVERIFY(!sheetExists("A1") && !sheetExists("K05"));
        QCOMPARE(flag("K05").toInt(), 0);
    }
    void helpAfterTheEndOfTheOptionsIsAPONumber() {
        const Run r = run({"--", "--help"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains("PO番号「--help」"), qPrintable(r.err));
    }

    // Under a locale that is not Japanese the command's own words are English, what
    // comes from below stays as the system words it.
    void englishOutsideAJapaneseLocale() {
        SetCommandLineLanguage(CommandLineLanguage::English);
        customerPOs();
        const Run help = run({"--help"});
        const Run wrong = run({"--all", "A1"});
        const Run unknown = run({"--customer", "C99"});
        const Run nothingLeft = run({"--customer", "C02"});
        const Run printed = run({"K05", "NOPE"});
        const Run oneLeft = run({"NOPE", "K05"});
        const Run twoLeft = run({"NOPE", "K05", "K03"});
        const Run savedOne = run({"K05"});
        const Run savedTwo = run({"--done", "--save-only", "K05", "K03"});
        const Run twice = run({"--customer", "A", "--customer", "B"});
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        // One PO is one PO, not "1 POs".
        QVERIFY2(oneLeft.err.contains("The remaining 1 PO was not processed.\n"),
                 qPrintable(oneLeft.err));
        QVERIFY2(twoLeft.err.contains("The remaining 2 POs were not processed.\n"),
                 qPrintable(twoLeft.err));
        const QString folder = QDir::toNativeSeparators(m_folder);
        QVERIFY2(savedOne.err.endsWith(
                     QStringLiteral("1 PO was saved, not printed: no printer is set.\n"
                                    "1 PO done. Sheets saved: 1 (in \"%1\"), printed: 0, marked "
                                    "extracted: 0.\n")
                         .arg(folder)),
                 qPrintable(savedOne.err));
        QVERIFY2(savedTwo.err.endsWith(
                     QStringLiteral("2 POs were saved, not printed (--save-only).\n"
                                    "2 POs done. Sheets saved: 2 (in \"%1\"), printed: 0, marked "
                                    "extracted: 2.\n")
                         .arg(folder)),
                 qPrintable(savedTwo.err));
        // A run that stopped has no such line.
        QVERIFY2(!printed.err.contains("done."), qPrintable(printed.err));
        QCOMPARE(twice.exitCode, 2);
        QCOMPARE(twice.err, QStringLiteral("tavlo print: --customer is given more than once\n"
                                           "Try 'tavlo print --help' for more information.\n"));
        QVERIFY2(help.out.startsWith("Usage: tavlo print"), qPrintable(help.out));
        QCOMPARE(wrong.exitCode, 2);
        QCOMPARE(wrong.err, QStringLiteral("tavlo print: unknown option: --all\n"
                                           "Try 'tavlo print --help' for more information.\n"));
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.startsWith("There are no POs of customer code \"C99\"."),
                 qPrintable(unknown.err));
        QCOMPARE(nothingLeft.exitCode, 0);
        QVERIFY2(nothingLeft.err.contains("There are no POs of customer code \"C02\" that are "
                                          "not yet extracted."),
                 qPrintable(nothingLeft.err));
        QCOMPARE(printed.exitCode, 1);
        QVERIFY2(printed.err.contains("1 / 2  K05\n2 / 2  NOPE\n"), qPrintable(printed.err));
        QVERIFY2(printed.err.contains("PO番号「NOPE」"), qPrintable(printed.err));
    }

    // A customer no PO has, extracted or not, is refused; one whose POs are all
    // extracted has nothing to print.
    void unknownCustomersAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown code")
            << QStringList{"--customer", "C99"} << 1 << "得意先CD「C99」のPOはありません";
        QTest::newRow("a code's prefix")
            << QStringList{"--customer", "C0"} << 1 << "得意先CD「C0」のPOはありません";
        QTest::newRow("known code, unknown name")
            << QStringList{"--customer", "C01", "--name", "ABC"} << 1
            << "得意先CD「C01」、得意先名「ABC」のPOはありません";
        QTest::newRow("dry run of an unknown code")
            << QStringList{"--customer", "C99", "--dry-run"} << 1 << "のPOはありません";
        QTest::newRow("every PO extracted")
            << QStringList{"--customer", "C02", "--done", "--save-only"} << 0
            << "まだ抽出済みでないPOはありません";
    }
    void unknownCustomersAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        customerPOs();
        const Run r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(m_office.opens, 0);
        QCOMPARE(flag("K08").toInt(), 1);
    }

    // An output PDF that cannot be written stops everything before the first PO.
    void aPdfThatCannotBeWrittenPrintsAndMarksNothing_data() {
        QTest::addColumn<QString>("out"); // under the test's folder
        QTest::addColumn<QString>("says");
        QTest::newRow("missing folder") << "no/such/folder/out.pdf"
                                        << "がありません";
        QTest::newRow("a folder") << "sheets"
                                  << "はフォルダです";
        QTest::newRow("empty name") << ""
                                    << "";
    }
    void aPdfThatCannotBeWrittenPrintsAndMarksNothing() {
        QFETCH(QString, out);
        QFETCH(QString, says);
        const QString path = out.isEmpty() ? out : m_db->dir() + "/" + out;
        const Run r = run({"--done", "--pdf", path, "A1", "A2"});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(m_office.opens, 0);
        QVERIFY(!sheetExists("A1"));
        QVERIFY(!flag("A1").isValid() || flag("A1").toInt() == 0);
    }

    void doubleDashAllowsAPONumberWithALeadingMinus() {
        m_db->header({{"PO番号", "-7"}});
        const Run r = run({"--", "-7"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(sheetExists("-7"));
    }
};

QTEST_GUILESS_MAIN(PrintCommandTest)
#include "tst_PrintCommand.moc"
