#include "PrintTestSupport.h"
#include "TestDb.h"
#include "print/OfficePool.h"
#include "shell/Common.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

// What the offices of a batch are told, fixed before the batch starts and only read
// while it runs (from every worker's thread).
struct OfficeScript {
    std::map<QString, int> delayMs; // by sheet file name ("A01.xls")
    std::set<QString> failing;      // the office fails to open these
};

// A recording office that takes its time over some sheets and fails others, as told,
// counting the sheets it made.
class ScriptedOffice : public FakeOffice {
public:
    ScriptedOffice(const OfficeScript& script, std::atomic<int>& made)
        : m_script(script), m_made(made) {}
    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int sheets) override {
        const QString name = QFileInfo(path).fileName();
        if (const auto it = m_script.delayMs.find(name); it != m_script.delayMs.end())
            std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
        if (m_script.failing.count(name))
            return Error{6, QStringLiteral("cannot open ") + name};
        ++m_made;
        return FakeOffice::openForSheets(path, sheets);
    }

private:
    const OfficeScript& m_script;
    std::atomic<int>& m_made;
};

QString po(int n) {
    return QStringLiteral("A%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// A batch spread over several offices (here recording ones, each driven by a thread
// of its own) over a real SQLite file and sheet folder: whatever order the offices
// finish in, the sheets are put in place, printed, marked, recorded and counted in
// the batch's order, and a failure or a stop leaves what one office would leave.
class SheetsAheadTest : public QObject {
    Q_OBJECT

    static constexpr int kPOs = 12;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakePrinting> m_printing;
    QTemporaryDir m_tmp; // the process's temporary folder, watched for leftovers
    QStringList m_tmpBefore; // what the test's own set-up keeps there
    OfficeScript m_script;
    std::atomic<int> m_madeByWorkers{0};
    std::atomic<int> m_workerOffices{0};
    int m_officeStartMs = 0; // how long each worker's office takes to start
    std::unique_ptr<ScriptedOffice> m_own;
    std::atomic<int> m_madeByOwn{0};
    QStringList m_progress;
    QStringList m_printed; // the sheet printed, in order

    PrintPass::Parts parts(int offices) {
        PrintPass::Parts parts = m_printing->parts();
        parts.office = m_own.get();
        parts.printPdf = [this](const QString&, const QString& pdf, const QString&) {
            m_printed << QFileInfo(pdf).completeBaseName();
            return Result<int>(int(m_printed.size()));
        };
        parts.moreOffices = [this](const std::function<bool()>&) {
            ++m_workerOffices;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_officeStartMs));
            return std::unique_ptr<SheetOffice>(
                std::make_unique<ScriptedOffice>(m_script, m_madeByWorkers));
        };
        parts.officesFor = [offices](int) { return Result<int>(offices); };
        return parts;
    }
    std::vector<PrintPass::Item> batch(bool mark = true) const {
        std::vector<PrintPass::Item> items;
        for (int i = 1; i <= kPOs; ++i)
            items.push_back({po(i), true, mark});
        return items;
    }
    PrintPass::Progress recordProgress(int stopAt = 0) {
        return [this, stopAt](int current, int total, const QString& poNumber) {
            m_progress << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(poNumber);
            return current != stopAt;
        };
    }
    // The first POs slowest, so that later ones are made first.
    void slowFirst() {
        for (int i = 1; i <= kPOs; ++i)
            m_script.delayMs[po(i) + ".xls"] = (kPOs - i) * 8;
    }
    QString flag(const QString& poNumber) const {
        return m_db->column("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?", {poNumber}).join(',');
    }
    // The sheet folder and the temporary folder hold only the sheets of these POs.
    void onlySheetsOf(int upTo) const {
        QStringList expected;
        for (int i = 1; i <= upTo; ++i)
            expected << po(i) + ".xls";
        QCOMPARE(QDir(m_printing->folder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDir::Name),
                 expected);
        QCOMPARE(QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                              QDir::NoDotAndDotDot),
                 m_tmpBefore);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-sheetsahead"));
        m_db->useSqlite();
        m_tmpBefore =
            QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void init() {
        m_db->exec("DELETE FROM TBL_PO_H");
        m_db->exec("DELETE FROM TBL_PO_M");
        for (int i = 1; i <= kPOs; ++i) {
            m_db->header({{"PO番号", po(i)},
                          {"運賃請求", 0},
                          {"ロス率", 1},
                          {"ロス請求の有無", 0},
                          {"伝票抽出", 0}});
            m_db->line(po(i), 1, {{"数量", i}, {"下代", 2}});
        }
        m_printing = std::make_unique<FakePrinting>(m_db->dir() + "/" + QTest::currentTestFunction());
        QDir(m_printing->folder()).removeRecursively();
        QVERIFY(QDir().mkpath(m_printing->folder()));
        m_printing->printer = QStringLiteral("First ON x:/");
        m_script = {};
        m_madeByWorkers = 0;
        m_workerOffices = 0;
        m_officeStartMs = 0;
        m_madeByOwn = 0;
        m_own = std::make_unique<ScriptedOffice>(m_script, m_madeByOwn);
        m_progress.clear();
        m_printed.clear();
    }
    void cleanup() { QVERIFY(!gCon().isOpen()); }

    // Made in four offices, the first POs slowest, the offices slow to start: every
    // step a user sees still follows the batch's order; the tool's own office made
    // the first sheets while the others started, and they made the rest.
    void everyStepFollowsTheBatchsOrder() {
        slowFirst();
        m_officeStartMs = 150;
        const auto outcome = PrintPass(parts(4)).run(batch(), recordProgress());
        QVERIFY(!outcome.failure());
        QStringList pos, progress;
        for (int i = 1; i <= kPOs; ++i) {
            pos << po(i);
            progress << QStringLiteral("%1/%2 %3").arg(i).arg(kPOs).arg(po(i));
        }
        QCOMPARE(m_printed, pos);
        QCOMPARE(m_printing->recordedPOs(), pos);
        QCOMPARE(m_progress, progress);
        for (int i = 0; i < kPOs; ++i) {
            const PrintReport& r = outcome.reports[size_t(i)];
            QCOMPARE(r.poNumber, pos[i]);
            QCOMPARE(r.job, i + 1);
            QVERIFY(r.marked);
            QCOMPARE(flag(pos[i]), QStringLiteral("1"));
        }
        QCOMPARE(m_workerOffices.load(), 4);
        QVERIFY2(m_madeByWorkers > 0 && m_madeByOwn > 0,
                 qPrintable(QStringLiteral("%1 / %2").arg(m_madeByWorkers).arg(m_madeByOwn)));
        QCOMPARE(m_madeByWorkers + m_madeByOwn, kPOs);
        onlySheetsOf(kPOs);
    }

    // A sheet that fails stops the batch there, as with one office: the POs before it
    // printed and marked, it and the ones after neither, the ones after not even
    // recorded, and nothing of the sheets made ahead left anywhere.
    void aFailingSheetStopsTheBatchWhereOneOfficeWould_data() {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("gated");
        for (const int failing : {1, 5, kPOs})
            for (const bool gated : {false, true})
                QTest::addRow("PO %d fails%s", failing, gated ? ", one PDF" : "")
                    << failing << gated;
    }
    void aFailingSheetStopsTheBatchWhereOneOfficeWould() {
        QFETCH(int, failing);
        QFETCH(bool, gated);
        slowFirst();
        m_script.failing.insert(po(failing) + ".xls");
        PrintPass::Outcome outcome;
        if (gated) {
            QTemporaryDir pdfs;
            bool gateRan = false;
            outcome = PrintPass(parts(4), {.pdfFolder = pdfs.path()})
                          .runGated(batch(), recordProgress(),
                                    [&](const std::vector<PrintReport>&) {
                                        gateRan = true;
                                        return Status::ok();
                                    });
            QVERIFY(!gateRan);
        } else {
            outcome = PrintPass(parts(4)).run(batch(), recordProgress());
        }
        const auto failure = outcome.failure();
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, po(failing));
        QCOMPARE(failure->failedStage, PrintReport::Stage::Sheet);
        QCOMPARE(int(outcome.reports.size()), failing);
        QCOMPARE(int(m_printing->reports.size()), failing);
        QCOMPARE(m_progress.size(), failing);
        for (int i = 1; i <= kPOs; ++i)
            QCOMPARE(flag(po(i)), QString::fromLatin1(!gated && i < failing ? "1" : "0"));
        if (!gated)
            QCOMPARE(int(m_printed.size()), failing - 1);
        onlySheetsOf(failing - 1);
    }

    // Told to stop before a PO, the batch ends there; sheets made ahead of it go.
    void aStopLeavesNothingOfTheSheetsMadeAhead() {
        const auto outcome = PrintPass(parts(4)).run(batch(), recordProgress(5));
        QVERIFY(!outcome.failure());
        QCOMPARE(int(outcome.reports.size()), 4);
        QCOMPARE(m_printed, (QStringList{po(1), po(2), po(3), po(4)}));
        QCOMPARE(flag(po(4)), QStringLiteral("1"));
        QCOMPARE(flag(po(5)), QStringLiteral("0"));
        onlySheetsOf(4);
    }

    // A PO another run extracted after this one read it is found so inside its hold:
    // its sheet, made in vain, is never put in place nor printed, and the batch goes on.
    void aPOExtractedMeanwhileIsDroppedUnseen() {
        PrintPass::Parts p = parts(3);
        const auto read = p.readPO;
        p.readPO = [&, read](const QString& poNumber) {
            POContents contents = read(poNumber);
            if (poNumber == po(3))
                m_db->exec("UPDATE TBL_PO_H SET 伝票抽出 = 1 WHERE PO番号 = ?", {po(3)});
            return contents;
        };
        const auto outcome = PrintPass(p).run(batch(), recordProgress());
        QVERIFY(!outcome.failure());
        QCOMPARE(outcome.reports[2].skipped, PrintReport::Skip::AlreadyExtracted);
        QVERIFY(outcome.reports[2].savedFile.isEmpty());
        QVERIFY(!m_printed.contains(po(3)));
        QCOMPARE(int(m_printed.size()), kPOs - 1);
        QVERIFY(!QFile::exists(m_printing->folder() + "/" + po(3) + ".xls"));
        QVERIFY(QFile::exists(m_printing->folder() + "/" + po(4) + ".xls"));
    }

    // One PDF of the batch: its parts are numbered in the batch's order, whichever
    // office made them first, and the marks wait for the gate.
    void aOnePdfBatchJoinsInTheBatchsOrder() {
        slowFirst();
        QTemporaryDir pdfs;
        QStringList parts;
        bool markedBeforeGate = false;
        const auto outcome =
            PrintPass(this->parts(4), {.pdfFolder = pdfs.path()})
                .runGated(batch(), recordProgress(), [&](const std::vector<PrintReport>& reports) {
                    for (const PrintReport& r : reports)
                        parts << QFileInfo(r.exportedPdf).fileName() + " " + r.poNumber;
                    markedBeforeGate = flag(po(1)) == QStringLiteral("1");
                    return Status::ok();
                });
        QVERIFY(!outcome.failure() && !outcome.gateFailure);
        QStringList expected;
        for (int i = 1; i <= kPOs; ++i)
            expected << QStringLiteral("%1.pdf %2").arg(i, 6, 10, QLatin1Char('0')).arg(po(i));
        QCOMPARE(parts, expected);
        QVERIFY(!markedBeforeGate);
        QCOMPARE(flag(po(kPOs)), QStringLiteral("1"));
        QVERIFY(m_printed.isEmpty());
    }

    // A batch of a few POs, or a pass told one office, never starts another.
    void fewSheetsStayInTheOneOffice() {
        std::vector<PrintPass::Item> few = {{po(1), true, true}, {po(2), true, true}};
        PrintPass::Parts p = parts(4);
        p.officesFor = [](int sheets) {
            return Result<int>(OfficePool::officesFor(sheets, {16, 64000}, 0));
        };
        QVERIFY(!PrintPass(p).run(few).failure());
        QCOMPARE(m_workerOffices.load(), 0);
        QVERIFY(!PrintPass(parts(1)).run(batch(false)).failure());
        QCOMPARE(m_workerOffices.load(), 0);
        QCOMPARE(m_madeByOwn.load(), kPOs + 2);
    }

    // The setting that caps the offices: a value the tool cannot use fails the
    // batch's first PO with a message naming the setting, before anything is made.
    void theOfficeSettingCapsOrIsRefused_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("limit"); // -1: refused
        QTest::newRow("empty: no cap") << "" << 0;
        QTest::newRow("0: no cap") << "0" << 0;
        QTest::newRow("one office") << "1" << 1;
        QTest::newRow("spaces around") << " 3 " << 3;
        QTest::newRow("the most") << "8" << 8;
        QTest::newRow("too many") << "9" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("words") << "four" << -1;
    }
    void theOfficeSettingCapsOrIsRefused() {
        QFETCH(QString, value);
        QFETCH(int, limit);
        QVERIFY(WriteSetting(SettingKey::Offices, value));
        const Result<int> read = OfficePool::limitSetting();
        QCOMPARE(read.isOk(), limit >= 0);
        if (limit >= 0) {
            QCOMPARE(*read, limit);
        } else {
            QCOMPARE(read.error().number, ErrorCode::SettingValue);
            QVERIFY2(read.error().description.contains("PRINT Offices"),
                     qPrintable(read.error().description));
            PrintPass::Parts p = parts(4);
            p.officesFor = [](int) -> Result<int> { return OfficePool::limitSetting(); };
            const auto outcome = PrintPass(p).run(batch(), recordProgress());
            QCOMPARE(int(outcome.reports.size()), 1);
            QCOMPARE(outcome.failure()->error().number, ErrorCode::SettingValue);
            QVERIFY(m_progress.isEmpty() && m_printed.isEmpty());
            onlySheetsOf(0);
        }
        QVERIFY(WriteSetting(SettingKey::Offices, QString()));
    }

    // How many offices a batch gets, by the batch and the machine.
    void officesFollowTheBatchAndTheMachine_data() {
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("memoryMb"); // 0: unknown
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("offices");
        QTest::newRow("one PO") << 1 << 16 << 64000 << 0 << 1;
        QTest::newRow("a few POs") << 5 << 16 << 64000 << 0 << 1;
        QTest::newRow("enough for two") << 6 << 16 << 64000 << 0 << 2;
        QTest::newRow("twenty POs") << 20 << 16 << 64000 << 0 << 6;
        QTest::newRow("a big batch") << 300 << 16 << 64000 << 0 << OfficePool::kMostOffices;
        QTest::newRow("four cores") << 300 << 4 << 64000 << 0 << 4;
        QTest::newRow("two cores") << 300 << 2 << 64000 << 0 << 2;
        QTest::newRow("one core") << 300 << 1 << 64000 << 0 << 1;
        QTest::newRow("little memory") << 300 << 16 << 1700 << 0 << 3;
        QTest::newRow("hardly any memory") << 300 << 16 << 900 << 0 << 1;
        QTest::newRow("memory unknown") << 300 << 16 << 0 << 0 << OfficePool::kMostOffices;
        QTest::newRow("capped by the user") << 300 << 16 << 64000 << 3 << 3;
        QTest::newRow("a cap above the machine") << 300 << 2 << 64000 << 6 << 2;
    }
    void officesFollowTheBatchAndTheMachine() {
        QFETCH(int, sheets);
        QFETCH(int, cores);
        QFETCH(int, memoryMb);
        QFETCH(int, limit);
        QFETCH(int, offices);
        QCOMPARE(OfficePool::officesFor(sheets, {cores, memoryMb}, limit), offices);
    }
};

QTEST_GUILESS_MAIN(SheetsAheadTest)
#include "tst_SheetsAhead.moc"
