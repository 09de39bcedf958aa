#include "FaultFixture.h"
#include "UiTestSupport.h"
#include "app/ToolPrinting.h"
#include "cli/PrintCommand.h"
#include "detail/POFrm.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRegularExpression>

using namespace OfficeTestSupport;

// Printing with the real office onto a CUPS queue of this test that is missing,
// stopped or refusing jobs: the sheet file is saved first and replaces the old one,
// then the print fails, said in one wording by `tavlo print`, the result list and
// the detail window; the PO is not marked and the pass stops. And a mark that fails
// after a good print says that the sheet was printed but not marked.
class PrintQueueFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<WarmOffice> m_office;
    const QString m_queue = QStringLiteral("TavloFault%1").arg(QCoreApplication::applicationPid());

    bool addQueue() {
        return FaultFixture::run("lpadmin", {"-p", m_queue, "-v", "cups-pdf:/", "-E", "-P",
                                             "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
    }

private slots:
    void initTestCase() {
        QVERIFY2(FaultFixture::run(QStringLiteral(TAVLO_SOURCE_DIR "/scripts/start-cups.sh"), {}),
                 "the spooler starts");
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-queue-faults"));
        m_office = makeWarmOffice();
    }
    // The windows print through the tool's shared office; `tavlo print` here through
    // the test's own.
    QString printFrom(const QString& where, const QStringList& pos, bool done, int* code) {
        if (where == "tavlo print") {
            QString err;
            QTextStream stream(&err);
            *code = RunPrintCommandWith((done ? QStringList{"--done"} : QStringList()) + pos,
                                        stream, m_fx->parts(*m_office));
            return err;
        }
        RecordingSeam boxes;
        if (where == "result list") {
            POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
            list.DataSearch("得意先CD値", "得意先名値", QString(), QString());
            for (int r = 0; r < list.rowStore()->rowCount(); ++r) {
                const bool wanted = pos.contains(list.rowStore()->text(r, RowStore::ColPONumber));
                list.rowStore()->setTicked(r, RowStore::ColPrint, wanted);
                list.rowStore()->setTicked(r, RowStore::ColDone, wanted && done);
            }
            list.findChild<QPushButton*>("CmdPrint")->click();
            DefaultInstance<POListFrm>::unload();
        } else {
            POFrm& detail = DefaultInstance<POFrm>::show(ToolPrinting().parts);
            detail.GetPOContents(pos.first());
            detail.findChild<QPushButton*>("CmdPrint")->click();
            DefaultInstance<POFrm>::unload();
        }
        *code = boxes.texts().isEmpty() ? 0 : 1;
        return boxes.texts().join("\n---\n");
    }

    void cleanupTestCase() {
        FaultFixture::run("lpadmin", {"-x", m_queue});
        SharedOffice().shutdown();
        verifyOfficeEnded(*m_office);
    }
    void init() {
        m_fx->db().exec("DROP TRIGGER IF EXISTS no_update");
        m_fx->clearPOs();
        m_fx->addPO("Q1", 21);
        m_fx->addPO("Q2", 1);
        // Lines the detail window's entry checks let through.
        m_fx->db().exec("UPDATE TBL_PO_M SET 品名1 = '品名', 上代 = 3");
        FaultFixture::run("lpadmin", {"-x", m_queue});
        QVERIFY(addQueue());
        QVERIFY(WriteSetting("PRINTER", "Defprinter", m_queue + " ON cups-pdf:/"));
    }
    void cleanup() {
        m_fx->db().exec("DROP TRIGGER IF EXISTS no_update");
        // What the queue printed, written whole before the queue goes.
        CupsPdfOutput::removePrinted(m_queue, {"Q1.xls", "Q2.xls"});
        FaultFixture::run("lpadmin", {"-x", m_queue});
        QVERIFY(WriteSetting("PRINTER", "Defprinter", ""));
        verifyNothingLeftOpen(*m_office);
        verifyNothingLeftOpen(SharedOffice());
    }

    void refusingQueueFailsAfterTheSave_data() {
        QTest::addColumn<QString>("command"); // what is done to the queue first
        QTest::addColumn<QString>("says");
        QTest::newRow("queue deleted") << "lpadmin -x"
                                       << "が見つかりません";
        QTest::newRow("queue disabled") << "cupsdisable"
                                        << "は停止しています";
        QTest::newRow("queue rejecting jobs") << "cupsreject"
                                              << "は印刷を受け付けていません";
    }
    void refusingQueueFailsAfterTheSave() {
        QFETCH(QString, command);
        QFETCH(QString, says);
        QStringList args = command.split(' ');
        const QString program = args.takeFirst();
        QVERIFY(FaultFixture::run(program, args << m_queue));
        QVERIFY(FaultFixture::write(m_fx->sheetPath("Q1"), "Q1 OLD SHEET"));

        QString err;
        QTextStream stream(&err);
        const int code =
            RunPrintCommandWith({"--done", "Q1", "Q2"}, stream, m_fx->parts(*m_office));
        QCOMPARE(code, 1);
        QVERIFY2(err.contains(QString::number(ErrorCode::Printer)), qPrintable(err));
        // The printer quoted as every other name is.
        QVERIFY2(err.contains(QStringLiteral("プリンター「%1」").arg(m_queue) + says),
                 qPrintable(err));
        QVERIFY2(err.contains("Q1"), qPrintable(err));
        // Saved and whole before the print failed; never marked; the pass stopped.
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{"Q1.xls"});
        QVERIFY(FaultFixture::isWorkbook(FaultFixture::read(m_fx->sheetPath("Q1"))));
        const QString problem = sheetProblem(*m_office, m_fx->sheetPath("Q1"), "Q1", 2);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(FaultFixture::flag("Q1"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("Q2"), QStringLiteral("0"));
    }

    // The same failure from each place a print starts: what was done (the sheet saved,
    // at its full path) and what failed (the print, and why), in the same words.
    void printFailureSaysTheSheetWasSaved_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("tavlo print") << "tavlo print";
        QTest::newRow("result list") << "result list";
        QTest::newRow("detail window") << "detail window";
    }
    void printFailureSaysTheSheetWasSaved() {
        QFETCH(QString, where);
        QVERIFY(FaultFixture::run("lpadmin", {"-x", m_queue}));
        QVERIFY(FaultFixture::write(m_fx->sheetPath("Q1"), "Q1 OLD SHEET"));
        const bool done = where != "detail window"; // that window never marks
        int code = 0;
        const QString text = printFrom(where, {"Q1", "Q2"}, done, &code);
        QCOMPARE(code, 1);
        const QString path = QFileInfo(m_fx->sheetPath("Q1")).absoluteFilePath();
        QString expected = QStringLiteral("PO番号「Q1」のシートは「%1」に保存しましたが、"
                                          "印刷できませんでした。")
                               .arg(path);
        if (done)
            expected += QStringLiteral("抽出済みにはしていません。");
        expected += QStringLiteral("\nエラー番号: %1\nプリンター「%2」が見つかりません。")
                        .arg(ErrorCode::Printer)
                        .arg(m_queue);
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY2(!text.contains("作成できません"), qPrintable(text));
        // The file the message names is there and whole.
        QVERIFY(FaultFixture::isWorkbook(FaultFixture::read(path)));
        const QString problem = sheetProblem(*m_office, path, "Q1", 2);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{"Q1.xls"});
        QCOMPARE(FaultFixture::flag("Q1"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("Q2"), QStringLiteral("0"));
    }

    // Printed, then the mark refused by the database (a change of the flag refused;
    // the PO's hold, which changes nothing, still takes the row): the message says the
    // sheet was saved and printed, as which job, and not marked.
    void markFailingAfterThePrintSaysPrintedButNotMarked_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("tavlo print") << "tavlo print";
        QTest::newRow("result list") << "result list";
    }
    void markFailingAfterThePrintSaysPrintedButNotMarked() {
        QFETCH(QString, where);
        m_fx->db().exec("CREATE TRIGGER no_update BEFORE UPDATE OF 伝票抽出 ON TBL_PO_H "
                        "WHEN NEW.伝票抽出 IS NOT OLD.伝票抽出 "
                        "BEGIN SELECT RAISE(ABORT, 'TBL_PO_H is read-only'); END");
        int code = 0;
        const QString text = printFrom(where, {"Q2"}, true, &code);
        QCOMPARE(code, 1);
        const QString path = QFileInfo(m_fx->sheetPath("Q2")).absoluteFilePath();
        static const QRegularExpression said(QStringLiteral(
            "PO番号「Q2」のシートは「(.+)」に保存して印刷しました（印刷ジョブ (\\d+)）が、"
            "抽出済みにできませんでした。\nエラー番号: -?\\d+\n.*read-only"));
        const auto m = said.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(1), path);
        QVERIFY(FaultFixture::isWorkbook(FaultFixture::read(path)));
        QCOMPARE(FaultFixture::flag("Q2"), QStringLiteral("0"));
        // The job the message names is the queue's.
        QString jobs;
        QVERIFY(FaultFixture::run("lpstat", {"-W", "all", "-o", m_queue}, &jobs));
        QVERIFY2(jobs.contains(QStringLiteral("%1-%2 ").arg(m_queue, m.captured(2))),
                 qPrintable(jobs));
    }
};

QTEST_MAIN(PrintQueueFaultsTest)
#include "tst_PrintQueueFaults.moc"
