#include "PrintTestSupport.h"
#include "TestDb.h"
#include "data/POTables.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <map>

// The print pass over a real SQLite file, the settings store and a real sheet folder,
// with a workbook in memory in place of the office: what reaches the recorder, where
// the pass stops, what a PO that is only to be marked costs.
class PrintPassTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QString m_folder;
    QString m_template;
    FakeOffice m_office;
    QStringList m_printers; // the printer of each print, in order
    QStringList m_reads;    // the POs read, in order
    std::vector<PrintReport> m_recorded;

    // A record that fails for the POs named here, as an unwritable history does.
    QStringList m_unrecordable;

    PrintPass::Parts parts() {
        PrintPass::Parts parts = PrintPass::standardParts(m_office);
        parts.readSettings = settingsWithTemplate(&m_template);
        const auto read = parts.readPO;
        parts.readPO = [this, read](const QString& po) {
            m_reads << po;
            return read(po);
        };
        parts.printPdf = [this](const QString& printer, const QString&, const QString&) {
            m_printers << printer;
            return Result<int>(int(m_printers.size()));
        };
        parts.record = [this](const PrintReport& r) {
            m_recorded.push_back(r);
            return m_unrecordable.contains(r.poNumber)
                       ? Status::fail(28, QStringLiteral("No space left on device"))
                       : Status::ok();
        };
        return parts;
    }
    PrintPass pass(PrintPass::Options options = {}) { return PrintPass(parts(), options); }
    static QVariant flag(const QString& po) { return extractionFlag(po); }
    // 伝票抽出 of every header row of the PO, in order.
    QString flags(const QString& po) const {
        return m_db->column("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ? ORDER BY rowid", {po})
            .join(QLatin1Char(','));
    }
    bool sheetExists(const QString& po) const {
        return QFile::exists(m_folder + "/" + po + ".xls");
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-printpass"));
        m_db->useSqlite();
        m_template = m_db->dir() + "/MST_PO.xls";
        QVERIFY(writeFakeTemplate(m_template));
    }
    void init() {
        m_db->exec("DELETE FROM TBL_PO_H");
        m_db->exec("DELETE FROM TBL_PO_M");
        for (const char* po : {"A1", "A2", "A3"}) {
            m_db->header({{"PO番号", po},
                          {"運賃請求", 0},
                          {"ロス率", 1},
                          {"ロス請求の有無", 0},
                          {"伝票抽出", 0}});
            m_db->line(po, 1, {{"数量", 1}, {"下代", 2}});
        }
        m_db->header({{"PO番号", "../A"}, {"伝票抽出", 0}});
        m_folder = m_db->dir() + "/sheets";
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteSetting("DIRSET", "POPATH", m_folder));
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "First ON x:/"));
        m_office = FakeOffice();
        m_printers.clear();
        m_reads.clear();
        m_recorded.clear();
        m_unrecordable.clear();
    }
    void cleanup() { QVERIFY(!gCon().isOpen()); }

    // Each PO worked on reaches the recorder once, as the pass reports it, the failing
    // one included; the POs after it are not worked on.
    void everyPOWorkedOnReachesTheRecorderInOrder() {
        const auto outcome = pass().run(
            {{"A1", true, true}, {"A2", false, true}, {"../A", true, true}, {"A3", true, true}});
        QCOMPARE(m_recorded.size(), size_t(3));
        QCOMPARE(outcome.reports.size(), size_t(3));
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(m_recorded[i].poNumber, outcome.reports[i].poNumber);
            QCOMPARE(m_recorded[i].savedFile, outcome.reports[i].savedFile);
            QCOMPARE(m_recorded[i].job, outcome.reports[i].job);
            QCOMPARE(m_recorded[i].marked, outcome.reports[i].marked);
            QCOMPARE(m_recorded[i].isOk(), outcome.reports[i].isOk());
        }
        const PrintReport& a1 = m_recorded[0];
        QCOMPARE(a1.poNumber, QStringLiteral("A1"));
        QCOMPARE(a1.savedFile, QFileInfo(m_folder + "/A1.xls").absoluteFilePath());
        QCOMPARE(a1.job, 1);
        QVERIFY(a1.markAsked && a1.marked);
        const PrintReport& a2 = m_recorded[1];
        QVERIFY(a2.isOk() && a2.marked && a2.savedFile.isEmpty() && a2.job == 0);
        const PrintReport& bad = m_recorded[2];
        QVERIFY(!bad.isOk());
        QCOMPARE(bad.error().number, ErrorCode::UnsafePONumber);
        QCOMPARE(bad.failedStage, PrintReport::Stage::Sheet);
        QVERIFY(!bad.marked);
        QVERIFY(outcome.failure());
        QCOMPARE(outcome.failure()->poNumber, QStringLiteral("../A"));
        QCOMPARE(flag("A1").toInt(), 1);
        QCOMPARE(flag("A2").toInt(), 1);
        QCOMPARE(flag("../A").toInt(), 0);
        QCOMPARE(flag("A3").toInt(), 0);
        QVERIFY(!sheetExists("A3"));
    }

    // The log says of each PO worked on what was done, and where it failed, under
    // tavlo.print: a success as information, a failure as a warning with its number.
    void eachPOWorkedOnIsLoggedWithWhatWasDone() {
        static QList<QPair<QtMsgType, QString>> logged;
        logged.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& c, const QString& m) {
                if (QByteArray(c.category) == "tavlo.print")
                    logged.append({type, m});
            });
        pass().run({{"A1", true, true}, {"../A", true, true}});
        qInstallMessageHandler(before);
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged[0].first, QtInfoMsg);
        for (const QString& part :
             {QStringLiteral("PO A1"), QFileInfo(m_folder + "/A1.xls").absoluteFilePath(),
              QStringLiteral("job 1"), QStringLiteral("marked")})
            QVERIFY2(logged[0].second.contains(part), qPrintable(logged[0].second));
        QCOMPARE(logged[1].first, QtWarningMsg);
        QVERIFY2(logged[1].second.contains(QStringLiteral("PO ../A")) &&
                     logged[1].second.contains(QString::number(ErrorCode::UnsafePONumber)),
                 qPrintable(logged[1].second));
    }

    // A progress callback that says no stops the pass before that PO: nothing of it,
    // and nothing after it, is done, and no failure is reported.
    void progressThatSaysNoStopsThePassBeforeThatPO() {
        QStringList asked;
        const auto outcome =
            pass().run({{"A1", true, true}, {"A2", true, true}, {"A3", true, true}},
                       [&](int current, int total, const QString& po) {
                           asked << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(po);
                           return current < 2;
                       });
        QCOMPARE(asked, (QStringList{"1/3 A1", "2/3 A2"}));
        QCOMPARE(outcome.reports.size(), size_t(1));
        QVERIFY(!outcome.failure());
        QVERIFY(sheetExists("A1") && !sheetExists("A2"));
        QCOMPARE(flag("A1").toInt(), 1);
        QCOMPARE(flag("A2").toInt(), 0);
        QCOMPARE(m_recorded.size(), size_t(1));
    }

    // The result list's rows as the pass takes them: only the rows with a PO number
    // and a tick are worked on, in row order, the sheet of a PO before its mark.
    void theTicksDecideWhatIsPrintedAndMarkedInRowOrder() {
        m_db->header({{"PO番号", "A4"}, {"伝票抽出", 0}});
        QStringList flagsWhenRead;
        PrintPass::Parts p = parts();
        const auto read = p.readPO;
        p.readPO = [&, read](const QString& po) {
            flagsWhenRead << flags(po);
            return read(po);
        };
        const std::vector<PrintPass::Item> work = PrintPass::withWork({{"A3", true, true},
                                                                       {"A1", true, false},
                                                                       {"A2", false, true},
                                                                       {"", true, true},
                                                                       {"A4", false, false}});
        QStringList progress;
        const auto outcome = PrintPass(p).run(work, [&](int n, int total, const QString& po) {
            progress << QStringLiteral("%1/%2 %3").arg(n).arg(total).arg(po);
            return true;
        });
        QVERIFY(!outcome.failure());
        QCOMPARE(progress, (QStringList{"1/3 A3", "2/3 A1", "3/3 A2"}));
        QCOMPARE(m_reads, (QStringList{"A3", "A1"}));
        QCOMPARE(flagsWhenRead, (QStringList{"0", "0"}));
        QCOMPARE(flags("A3"), QStringLiteral("1"));
        QCOMPARE(flags("A1"), QStringLiteral("0"));
        QCOMPARE(flags("A2"), QStringLiteral("1"));
        QCOMPARE(flags("A4"), QStringLiteral("0"));
        QVERIFY(!sheetExists("A2") && !sheetExists("A4"));
    }

    void onePONumberOnSeveralHeadersMarksThemAll() {
        m_db->header({{"PO番号", "A1"}, {"伝票抽出", 2}});
        QVERIFY(!pass().run({{"A1", false, true}}).failure());
        QCOMPARE(flags("A1"), QStringLiteral("1,1"));
    }

    // The office failing on a sheet stops the pass there: the POs before it stay
    // printed and marked, it and the ones after stay unmarked, and its lead says so.
    void aFailingSheetStopsThePassAndLeavesItsPOUnmarked() {
        PrintPass::Parts p = parts();
        const auto read = p.readPO;
        p.readPO = [&, read](const QString& po) {
            m_office.failOpen = po == QStringLiteral("A2");
            return read(po);
        };
        const auto outcome =
            PrintPass(p).run({{"A1", true, true}, {"A2", true, true}, {"A3", true, true}});
        const auto failure = outcome.failure();
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("A2"));
        QCOMPARE(failure->failedStage, PrintReport::Stage::Sheet);
        QCOMPARE(PrintReportLead(*failure),
                 QStringLiteral(
                     "PO番号「A2」のシートを作成できませんでした。抽出済みにはしていません。"));
        QVERIFY(!failure->marked);
        QCOMPARE(m_reads, (QStringList{"A1", "A2"}));
        QCOMPARE(flags("A1"), QStringLiteral("1"));
        QCOMPARE(flags("A2"), QStringLiteral("0"));
        QCOMPARE(flags("A3"), QStringLiteral("0"));
    }

    // The database lost after the POs were read: a sheet that is only to be printed
    // goes through; the next PO, to be printed and marked, cannot be held, so its sheet
    // is neither made nor printed (nothing a mark could not follow), and the pass stops
    // there.
    void aLostDatabaseLeavesThePOToMarkUnprinted() {
        std::map<QString, POContents> read;
        for (const char* po : {"A1", "A2", "A3"})
            read[po] = POContents::read(po);
        m_db->setServer("sqlite:" + m_db->dir() + "/missing.db");
        PrintPass::Parts p = parts();
        p.readPO = [&read](const QString& po) { return read.at(po); };
        const auto outcome =
            PrintPass(p).run({{"A1", true, false}, {"A2", true, true}, {"A3", true, false}});
        m_db->useSqlite();
        const auto failure = outcome.failure();
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("A2"));
        QCOMPARE(failure->failedStage, PrintReport::Stage::Sheet);
        QCOMPARE(failure->error().number, ErrorCode::DatabaseMissing);
        QCOMPARE(m_printers.size(), 1);
        QVERIFY(sheetExists("A1") && !sheetExists("A2") && !sheetExists("A3"));
    }

    // A mark that fails after the print (the database refuses the update) leaves the PO
    // unmarked: the hold ends without it, and the lead tells what was done.
    void aMarkFailingAfterThePrintLeavesThePOUnmarked() {
        m_db->exec("CREATE TRIGGER refuse_mark BEFORE UPDATE OF 伝票抽出 ON TBL_PO_H "
                   "WHEN NEW.伝票抽出 = 1 AND NEW.PO番号 = 'A2' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const auto outcome =
            pass().run({{"A1", true, true}, {"A2", true, true}, {"A3", true, true}});
        m_db->exec("DROP TRIGGER refuse_mark");
        const auto failure = outcome.failure();
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("A2"));
        QCOMPARE(failure->failedStage, PrintReport::Stage::Mark);
        const QString sheet = QFileInfo(m_folder + "/A2.xls").absoluteFilePath();
        QCOMPARE(PrintReportLead(*failure),
                 QStringLiteral("PO番号「A2」のシートは「%1」に保存して印刷しました"
                                "（印刷ジョブ 2）が、抽出済みにできませんでした。")
                     .arg(sheet));
        QCOMPARE(flags("A1"), QStringLiteral("1"));
        QCOMPARE(flags("A2"), QStringLiteral("0"));
        QCOMPARE(flags("A3"), QStringLiteral("0"));
        QVERIFY(OtherRun(*m_db).takesTheDatabase());
    }

    // While another run holds the database (SQLite holds the whole file), a PO to be
    // printed and marked waits PRINT HoldWaitSeconds and is then skipped, neither
    // printed nor marked, and the pass goes on: a PO only to be printed is printed
    // meanwhile (it takes no hold), and once the other run lets go, the next PO is
    // held, printed and marked.
    void aPOHeldByAnotherRunIsSkippedAndThePassGoesOn() {
        QVERIFY(WriteSetting(SettingKey::HoldWait, QStringLiteral("1")));
        OtherRun other(*m_db);
        QVERIFY(other.takesTheDatabase());
        QElapsedTimer waited;
        qint64 heldFor = 0;
        waited.start();
        const auto outcome =
            pass().run({{"A1", true, true}, {"A2", true, false}, {"A3", true, true}},
                       [&](int current, int, const QString&) {
                           if (current == 2)
                               heldFor = waited.elapsed();
                           if (current == 3)
                               other.letsGo();
                           return true;
                       });
        QVERIFY(WriteSetting(SettingKey::HoldWait, QString()));
        QVERIFY(!outcome.failure());
        QCOMPARE(outcome.reports.size(), size_t(3));
        const PrintReport& a1 = outcome.reports[0];
        QCOMPARE(a1.skipped, PrintReport::Skip::HeldElsewhere);
        QCOMPARE(a1.waitedSeconds, 1);
        QVERIFY(!a1.marked && a1.job == 0 && a1.savedFile.isEmpty());
        QVERIFY2(heldFor >= 1000, qPrintable(QString::number(heldFor)));
        QCOMPARE(PrintReportLead(a1),
                 QStringLiteral("PO番号「A1」は他の端末で印刷中のため、1 秒待って飛ばしました。"
                                "印刷も抽出済みにもしていません。"));
        QVERIFY(outcome.reports[1].job != 0);
        QVERIFY(outcome.reports[2].marked && outcome.reports[2].job != 0);
        QCOMPARE(m_reads, (QStringList{"A2", "A3"}));
        QVERIFY(!sheetExists("A1"));
        QCOMPARE(flags("A1"), QStringLiteral("0"));
        QCOMPARE(flags("A3"), QStringLiteral("1"));
        // Each of the three reached the history's recorder, the skipped one too.
        QCOMPARE(m_recorded.size(), size_t(3));
        QCOMPARE(m_recorded[0].skipped, PrintReport::Skip::HeldElsewhere);
    }

    // A PO extracted by another run after this run listed it is not printed by a run
    // that marks, whether the other run had finished before the hold was tried or
    // finishes while this run waits for it (the wait then ends at once); a print
    // without the mark prints it all the same.
    void aPOExtractedMeanwhileIsNotPrintedByARunThatMarks() {
        m_db->exec("UPDATE TBL_PO_H SET 伝票抽出 = 1 WHERE PO番号 = 'A1'");
        OtherRun other(*m_db);
        QVERIFY(other.takesTheDatabase());
        PrintPass::Parts p = parts();
        int pumped = 0;
        p.pump = [&] {
            // The other run finishes A2 while this run waits for it.
            if (pumped++ == 0)
                QVERIFY(other.extracts("A2"));
        };
        QElapsedTimer timer;
        timer.start();
        const auto outcome = PrintPass(p).run(
            {{"A1", true, true}, {"A2", true, true}, {"A1", true, false}, {"A3", false, true}});
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(!outcome.failure());
        QCOMPARE(outcome.reports.size(), size_t(4));
        for (size_t i : {0, 1}) {
            QCOMPARE(outcome.reports[i].skipped, PrintReport::Skip::AlreadyExtracted);
            QVERIFY(!outcome.reports[i].marked && outcome.reports[i].job == 0);
        }
        QCOMPARE(PrintReportLead(outcome.reports[0]),
                 QStringLiteral("PO番号「A1」は既に抽出済みになっていた（他の端末での印刷など）"
                                "ため、印刷も抽出もしていません。"));
        // Printing again without the mark is the clerk's right.
        QCOMPARE(outcome.reports[2].skipped, PrintReport::Skip::None);
        QVERIFY(outcome.reports[2].job != 0);
        QCOMPARE(m_reads, QStringList{"A1"});
        QVERIFY(!sheetExists("A2"));
        // A mark alone tells that this run set the flag.
        QVERIFY(outcome.reports[3].marked);
        QCOMPARE(m_printers.size(), 1);
        // Marking an extracted PO again says so, and sets nothing.
        const PrintReport again = pass().runOne({"A3", false, true});
        QVERIFY(again.isOk() && !again.marked);
        QCOMPARE(again.skipped, PrintReport::Skip::AlreadyExtracted);
    }

    // A print that fails inside the hold leaves the PO unmarked and lets go of the
    // hold at once: another run can take the database right after.
    void aFailingPrintEndsTheHoldWithoutTheMark() {
        PrintPass::Parts p = parts();
        p.printPdf = [](const QString&, const QString&, const QString&) {
            return Result<int>(Error{ErrorCode::Printer, QStringLiteral("the queue refused")});
        };
        const PrintReport r = PrintPass(p).runOne({"A1", true, true});
        QVERIFY(!r);
        QCOMPARE(r.failedStage, PrintReport::Stage::Print);
        QVERIFY(!r.marked);
        QCOMPARE(flags("A1"), QStringLiteral("0"));
        QVERIFY(OtherRun(*m_db).takesTheDatabase());
    }

    // A wait that is no number of seconds stops a run that marks before its first
    // sheet, naming the setting; a print without the mark does not read it.
    void aWaitThatIsNoNumberOfSecondsIsRefused() {
        QVERIFY(WriteSetting(SettingKey::HoldWait, QStringLiteral("half a minute")));
        const auto outcome = pass().run({{"A1", true, false}, {"A2", true, true}});
        QVERIFY(WriteSetting(SettingKey::HoldWait, QString()));
        const auto failure = outcome.failure();
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("A2"));
        QCOMPARE(failure->error().number, ErrorCode::SettingValue);
        QVERIFY2(failure->error().description.contains(QStringLiteral("PRINT HoldWaitSeconds")),
                 qPrintable(failure->error().description));
        QVERIFY(sheetExists("A1") && !sheetExists("A2"));
    }

    // One sheet run at a time in the process: while a window holds the run, a pass
    // started by anyone else is refused untouched with the windows' own text, sheet
    // and preview alike, and a second claim fails; the holder's own pass works
    // under its claim. Once the run is released, passes run again.
    void whileARunIsHeldOnlyItsOwnPassMakesSheets() {
        QTemporaryDir out;
        {
            const SheetRun window(this);
            QVERIFY(window.claimed());
            QVERIFY(SheetRun::underWay());
            QVERIFY(SheetRun::heldBy(this));
            QVERIFY(!SheetRun::heldBy(&out));
            QVERIFY(!SheetRun(&out).claimed());
            QVERIFY(SheetRun::heldBy(this));

            const PrintReport refused = pass().runOne({"A1", true, true});
            QVERIFY(!refused);
            QCOMPARE(refused.failedStage, PrintReport::Stage::Sheet);
            QCOMPARE(refused.error().number, ErrorCode::SheetBusy);
            QCOMPARE(refused.error().description, SheetRun::busyText());
            QVERIFY(!refused.marked);
            const Status preview = pass().preview("A1", out.filePath("refused.pdf"));
            QCOMPARE(preview.number(), ErrorCode::SheetBusy);
            QCOMPARE(m_office.opens, 0);
            QVERIFY(!sheetExists("A1"));
            QCOMPARE(flag("A1").toInt(), 0);

            QVERIFY(pass({.run = &window}).runOne({"A1", true, true}));
            QVERIFY(pass({.run = &window}).preview("A2", out.filePath("own.pdf")));
            QCOMPARE(flag("A1").toInt(), 1);
        }
        QVERIFY(!SheetRun::underWay());
        QVERIFY(!SheetRun::heldBy(this));
        QVERIFY(pass().runOne({"A3", true, false}));
        QVERIFY(sheetExists("A3"));
    }

    // A PO only to be marked is not read, and no sheet is made for it.
    void aPOOnlyToBeMarkedIsNeitherReadNorPrinted() {
        const PrintReport r = pass().runOne({"A2", false, true});
        QVERIFY(r && r.marked);
        QVERIFY(m_reads.isEmpty());
        QCOMPARE(m_office.opens, 0);
        QVERIFY(m_printers.isEmpty());
        QCOMPARE(flag("A2").toInt(), 1);
    }

    // A report that cannot be recorded stops nothing; the first such failure comes
    // back for the caller to tell.
    void aFailingRecordStopsNothing() {
        m_unrecordable = {"A1", "A2"};
        const auto outcome =
            pass().run({{"A1", true, true}, {"A2", true, true}, {"A3", true, true}});
        QVERIFY(!outcome.failure());
        QCOMPARE(outcome.reports.size(), size_t(3));
        QVERIFY(outcome.recordFailure);
        QCOMPARE(outcome.recordFailure->number, qint64(28));
        QCOMPARE(m_recorded.size(), size_t(3));
        QCOMPARE(flag("A3").toInt(), 1);
    }

    // The pass of a combined PDF: every sheet first, its PDF handed out and nothing
    // printed, then the gate, then the marks only when the gate let them; each PO
    // recorded once, when its work is over.
    void aGatedPassMarksOnlyPastItsGate_data() {
        QTest::addColumn<bool>("gateOpens");
        QTest::newRow("gate opens") << true;
        QTest::newRow("gate refuses") << false;
    }
    void aGatedPassMarksOnlyPastItsGate() {
        QFETCH(bool, gateOpens);
        QTemporaryDir pdfs;
        QStringList seenAtGate;
        const auto outcome =
            pass({.pdfFolder = pdfs.path()})
                .runGated({{"A1", true, true}, {"A2", true, false}, {"A3", true, true}}, {},
                          [&](const std::vector<PrintReport>& reports) {
                              for (const PrintReport& r : reports)
                                  seenAtGate
                                      << r.poNumber + "=" + QFileInfo(r.exportedPdf).fileName();
                              // Nothing marked, nothing recorded yet.
                              if (flag("A1").toInt() != 0 || !m_recorded.empty())
                                  seenAtGate << "too early";
                              return gateOpens ? Status::ok() : Status::fail(9160, "closed");
                          });
        QCOMPARE(seenAtGate, (QStringList{"A1=000001.pdf", "A2=000002.pdf", "A3=000003.pdf"}));
        QVERIFY(m_printers.isEmpty());
        QCOMPARE(m_recorded.size(), size_t(3));
        QCOMPARE(bool(outcome.gateFailure), !gateOpens);
        QCOMPARE(flag("A1").toInt(), gateOpens ? 1 : 0);
        QCOMPARE(flag("A2").toInt(), 0);
        QCOMPARE(flag("A3").toInt(), gateOpens ? 1 : 0);
        QCOMPARE(m_recorded[2].marked, gateOpens);
        for (const PrintReport& r : outcome.reports)
            QVERIFY(QFile::exists(r.exportedPdf));
    }

    // A failing sheet stops a gated pass before its gate: no mark at all.
    void aGatedPassStopsAtAFailingSheetBeforeItsGate() {
        QTemporaryDir pdfs;
        bool gated = false;
        const auto outcome =
            pass({.pdfFolder = pdfs.path()})
                .runGated({{"A1", true, true}, {"../A", true, true}, {"A3", true, true}}, {},
                          [&](const std::vector<PrintReport>&) {
                              gated = true;
                              return Status::ok();
                          });
        QVERIFY(!gated);
        QVERIFY(outcome.failure());
        QCOMPARE(outcome.reports.size(), size_t(2));
        QCOMPARE(m_recorded.size(), size_t(2));
        QCOMPARE(flag("A1").toInt(), 0);
        QVERIFY(!sheetExists("A3"));
    }

    // A preview reads the PO and its settings as a print does, and leaves nothing:
    // no sheet file, no print, no mark, no record; a PO without header fails.
    void aPreviewLeavesNothing() {
        QTemporaryDir out;
        const QString pdf = out.filePath("preview.pdf");
        PrintPass p = pass();
        QVERIFY(p.preview("A1", pdf));
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(m_office.book.pdfs, QStringList{pdf});
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(m_printers.isEmpty());
        QVERIFY(m_recorded.empty());
        QCOMPARE(flag("A1").toInt(), 0);
        QCOMPARE(m_office.book.openDocuments, 0);
        const Status gone = p.preview("NOPE", pdf + "2");
        QCOMPARE(gone.number(), ErrorCode::PONotFound);
        const Status unsafe = p.preview("../A", pdf + "3");
        QCOMPARE(unsafe.number(), ErrorCode::UnsafePONumber);
        QVERIFY(!gCon().isOpen());
    }

    // The settings are read for each PO: a printer chosen between two POs of one pass
    // prints the second.
    void aPrinterChangedDuringThePassPrintsTheNextPO() {
        const auto outcome = pass().run(
            {{"A1", true, false}, {"A2", true, false}}, [&](int current, int, const QString&) {
                if (current == 2)
                    return WriteSetting("PRINTER", "Defprinter", "Second ON y:/").isOk();
                return true;
            });
        QVERIFY(!outcome.failure());
        QCOMPARE(m_printers, (QStringList{"First ON x:/", "Second ON y:/"}));
        QCOMPARE(m_reads, (QStringList{"A1", "A2"}));
    }
};

QTEST_GUILESS_MAIN(PrintPassTest)
#include "tst_PrintPass.moc"
