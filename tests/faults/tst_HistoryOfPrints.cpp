#include "FaultFixture.h"
#include "UiTestSupport.h"
#include "app/ToolPrinting.h"
#include "cli/CommandLineText.h"
#include "cli/PrintCommand.h"
#include "detail/POFrm.h"
#include "print/PrintHistory.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

using namespace OfficeTestSupport;

// What the print history holds after real prints: the real pass, the real office, a
// CUPS queue of this test's own, marks in a real SQLite file; the lines read back
// from the file. A sheet printed and marked, a print that fails (the queue gone), a
// mark that fails (the table refusing updates): each one line with what was done and
// what failed. And a history that cannot be written: told once, the prints go on.
class HistoryOfPrintsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<WarmOffice> m_office;
    const QString m_queue = QStringLiteral("TavloHist%1").arg(QCoreApplication::applicationPid());

    QString historyFile() const { return m_fx->dir() + "/state/tavlo/history.jsonl"; }
    QList<QJsonObject> lines() const { return HistoryLines(historyFile()); }
    int print(const QStringList& args, QString* err = nullptr) {
        QString text;
        QTextStream stream(&text);
        const int code = RunPrintCommandWith(args, stream, m_fx->parts(*m_office));
        if (err)
            *err = text;
        return code;
    }
    static QString sha256Of(const QString& path) {
        return QString::fromLatin1(
            QCryptographicHash::hash(FaultFixture::read(path), QCryptographicHash::Sha256).toHex());
    }
    // The flag made read-only: a change of it is refused (the PO's hold, which changes
    // nothing, still takes the row).
    void forbidUpdates() {
        m_fx->db().exec("CREATE TRIGGER no_update BEFORE UPDATE OF 伝票抽出 ON TBL_PO_H "
                        "WHEN NEW.伝票抽出 IS NOT OLD.伝票抽出 "
                        "BEGIN SELECT RAISE(ABORT, 'TBL_PO_H is read-only'); END");
    }

private slots:
    void initTestCase() {
        // The command line's messages as a Japanese locale has them.
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        QVERIFY2(FaultFixture::run(QStringLiteral(TAVLO_SOURCE_DIR "/scripts/start-cups.sh"), {}),
                 "the spooler starts");
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-history-of-prints"));
        m_office = makeWarmOffice();
    }
    void cleanupTestCase() {
        FaultFixture::run("lpadmin", {"-x", m_queue});
        DefaultInstance<POListFrm>::unload();
        DefaultInstance<POFrm>::unload();
        SharedOffice().shutdown();
        verifyOfficeEnded(*m_office);
    }
    void init() {
        m_fx->db().exec("DROP TRIGGER IF EXISTS no_update");
        m_fx->clearPOs();
        m_fx->addPO("H1", 21, {{"得意先CD", "C8"}, {"得意先名", "客"}});
        m_fx->addPO("H2", 1, {{"得意先CD", "C8"}, {"得意先名", "客"}});
        QFile::remove(historyFile());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_fx->dir() + "/state"));
        PrintHistory::resetReportedForTesting();
        FaultFixture::run("lpadmin", {"-x", m_queue});
        QVERIFY(FaultFixture::run("lpadmin", {"-p", m_queue, "-v", "cups-pdf:/", "-E", "-P",
                                              "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}));
        QVERIFY(WriteSetting(SettingKey::Printer, m_queue + " ON cups-pdf:/"));
    }
    void cleanup() {
        m_fx->db().exec("DROP TRIGGER IF EXISTS no_update");
        // What the queue printed, written whole before the queue goes.
        CupsPdfOutput::removePrinted(m_queue, {"H1.xls", "H2.xls"});
        FaultFixture::run("lpadmin", {"-x", m_queue});
        QVERIFY(WriteSetting(SettingKey::Printer, QString()));
        verifyNothingLeftOpen(*m_office);
    }

    // Printed on the queue and marked: the sheet's path and hash, the queue and the
    // job CUPS knows, the mark, "ok". One line per PO, in order.
    void aPrintedAndMarkedSheetIsOneLine() {
        QString err;
        QCOMPARE(print({"--done", "H1", "H2"}, &err), 0);
        const auto got = lines();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0]["po"].toString(), QStringLiteral("H1"));
        QCOMPARE(got[1]["po"].toString(), QStringLiteral("H2"));
        const QJsonObject& h1 = got[0];
        const QString sheet = QFileInfo(m_fx->sheetPath("H1")).absoluteFilePath();
        QCOMPARE(h1["file"].toString(), sheet);
        QCOMPARE(h1["sha256"].toString(), sha256Of(sheet));
        QCOMPARE(h1["printer"].toString(), m_queue);
        QVERIFY(h1["job"].toInt() > 0);
        QVERIFY(h1["pdf"].isNull());
        QVERIFY(h1["marked"].toBool());
        QCOMPARE(h1["result"].toString(), QStringLiteral("ok"));
        QVERIFY2(h1["message"].toString().contains(m_queue), qPrintable(h1["message"].toString()));
        // The job the line names is the queue's.
        QString jobs;
        QVERIFY(FaultFixture::run("lpstat", {"-W", "all", "-o", m_queue}, &jobs));
        QVERIFY2(jobs.contains(QStringLiteral("%1-%2 ").arg(m_queue).arg(h1["job"].toInt())),
                 qPrintable(jobs));
        QCOMPARE(FaultFixture::flag("H1"), QStringLiteral("1"));
    }

    // The queue gone: the sheet was saved (its hash is there), the queue it was meant
    // for named, no job, not marked, the printer's error number; the PO after it has
    // no line, since it was not worked on.
    void aFailedPrintIsOneLineWithItsError() {
        QVERIFY(FaultFixture::run("lpadmin", {"-x", m_queue}));
        QCOMPARE(print({"--done", "H1", "H2"}), 1);
        const auto got = lines();
        QCOMPARE(got.size(), 1);
        const QJsonObject& h1 = got[0];
        QCOMPARE(h1["po"].toString(), QStringLiteral("H1"));
        const QString sheet = QFileInfo(m_fx->sheetPath("H1")).absoluteFilePath();
        QCOMPARE(h1["file"].toString(), sheet);
        QCOMPARE(h1["sha256"].toString(), sha256Of(sheet));
        QCOMPARE(h1["printer"].toString(), m_queue);
        QVERIFY(h1["job"].isNull());
        QVERIFY(!h1["marked"].toBool());
        QCOMPARE(h1["result"].toString(), QString::number(ErrorCode::Printer));
        const QString message = h1["message"].toString();
        QVERIFY2(message.contains("見つかりません") && !message.contains("印刷しました"),
                 qPrintable(message));
    }

    // Printed, then the mark refused: the job is there, the mark is not, the
    // database's error number is the result.
    void aFailedMarkIsOneLineWithTheJob() {
        forbidUpdates();
        QCOMPARE(print({"--done", "H2"}), 1);
        const auto got = lines();
        QCOMPARE(got.size(), 1);
        QVERIFY(got[0]["job"].toInt() > 0);
        QVERIFY(!got[0]["marked"].toBool());
        QVERIFY(got[0]["result"].toString() != QStringLiteral("ok"));
        QVERIFY2(got[0]["message"].toString().contains("read-only"),
                 qPrintable(got[0]["message"].toString()));
        QCOMPARE(FaultFixture::flag("H2"), QStringLiteral("0"));
    }

    // The windows record through the same pass: the list's marks-only rows too, the
    // detail window's print; a PO the list passes over quietly has none.
    void theWindowsRecordEveryPOTheyWorkOn() {
        RecordingSeam boxes;
        POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
        list.DataSearch("C8", "客", QString(), QString());
        RowStore* rows = list.rowStore();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const bool h1 = rows->text(r, RowStore::ColPONumber) == "H1";
            rows->setTicked(r, RowStore::ColPrint, h1);
            rows->setTicked(r, RowStore::ColDone, !h1);
        }
        list.findChild<QPushButton*>("CmdPrint")->click();
        DefaultInstance<POListFrm>::unload();
        QCOMPARE(boxes.lines().size(), 1);
        QVERIFY2(boxes.lines()[0].startsWith("summary: 2 件のPOを処理しました。"),
                 qPrintable(boxes.lines()[0]));
        auto got = lines();
        QCOMPARE(got.size(), 2);
        QStringList pos{got[0]["po"].toString(), got[1]["po"].toString()};
        pos.sort();
        QCOMPARE(pos, (QStringList{"H1", "H2"}));
        for (const QJsonObject& line : got) {
            if (line["po"] == "H2") {
                QCOMPARE(line["file"].toString(), QString());
                QVERIFY(line["sha256"].isNull());
                QVERIFY(line["marked"].toBool());
            } else {
                QVERIFY(line["job"].toInt() > 0);
                QVERIFY(!line["marked"].toBool());
            }
        }
    }

    // A history that cannot be written never stops a print and is told once: on the
    // command line's error output, in one box after the list's batch; after that,
    // not again in this process.
    void anUnwritableHistoryIsToldOnceAndStopsNothing() {
        // A file where the history's folder should be.
        QVERIFY(QDir().mkpath(m_fx->dir() + "/blocked"));
        QVERIFY(FaultFixture::write(m_fx->dir() + "/blocked/tavlo", "not a folder"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_fx->dir() + "/blocked"));
        QString err;
        QCOMPARE(print({"--done", "H1", "H2"}, &err), 0);
        QCOMPARE(err.count(PrintHistory::unwritableLead()), 1);
        QVERIFY2(err.contains("エラー番号"), qPrintable(err));
        QCOMPARE(FaultFixture::flag("H1"), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag("H2"), QStringLiteral("1"));

        PrintHistory::resetReportedForTesting();
        m_fx->db().exec("UPDATE TBL_PO_H SET 伝票抽出 = 0");
        RecordingSeam boxes;
        POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
        const auto batch = [&] {
            list.DataSearch("C8", "客", QString(), QString());
            for (int r = 0; r < list.rowStore()->rowCount(); ++r) {
                list.rowStore()->setTicked(r, RowStore::ColPrint, true);
                list.rowStore()->setTicked(r, RowStore::ColDone, true);
            }
            list.findChild<QPushButton*>("CmdPrint")->click();
        };
        batch();
        QCOMPARE(boxes.lines().size(), 2);
        QVERIFY2(boxes.lines()[0].startsWith("summary: 2 件のPOを処理しました。"),
                 qPrintable(boxes.lines()[0]));
        QVERIFY2(boxes.lines()[1].startsWith("failure: " + PrintHistory::unwritableLead()),
                 qPrintable(boxes.lines()[1]));
        batch();
        QCOMPARE(boxes.lines().size(), 3);
        QVERIFY2(boxes.lines()[2].startsWith("summary: "), qPrintable(boxes.lines()[2]));
        DefaultInstance<POListFrm>::unload();
        QCOMPARE(FaultFixture::flag("H1"), QStringLiteral("1"));
        QVERIFY(!QFile::exists(historyFile()));
    }
};

QTEST_MAIN(HistoryOfPrintsTest)
#include "tst_HistoryOfPrints.moc"
