/*
 * Runs batch print passes over small databases and checks which sheets are made, in which order,
 * which POs get marked and where a failure stops the pass. init() gives each test a fresh database
 * and fake printing; partsOver() then puts a SheetRecorder in as the office and a print step that
 * just answers with a job number. After the pass the tests compare the recorder's lists, the
 * returned failure and the 伝票抽出 values read back from the database. Several also require
 * gConnected to be 0 at the end.
 */
#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "search/BatchPrint.h"
#include "shell/Common.h"

#include <QFileInfo>
#include <QTest>

#include <map>

namespace {

using Item = BatchPrint::Item;

// The office as the pass's sheets reach it: records the sheets asked for, in order;
// the sheet of a PO listed in failOn fails as a lost office.
class SheetRecorder : public SheetOffice {
public:
    // Keeps a reference, so the wrapped office must outlive the recorder; in these tests it
    // belongs to m_printing, which lives until cleanup().
    explicit SheetRecorder(SheetOffice& office) : m_office(office) {}
    QStringList printed;
    QStringList failOn;
    QStringList flagsWhenPrinted; // the PO's flag at the time its sheet was made
    // Optional: while it is null, flagsWhenPrinted stays empty.
    const TestEnv* env = nullptr;

    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int sheets) override {
        // The sheet's file is named after its PO, so a path ending in P3.xls gives P3.
        const QString po = QFileInfo(path).completeBaseName();
        // Noted before the failure check, so a PO whose sheet fails is in the list as well.
        printed << po;
        if (env)
            flagsWhenPrinted << env->column(QStringLiteral(
                                                "SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"),
                                            {po})
                                    .join(QLatin1Char(','));
        if (failOn.contains(po))
            return Error{ErrorCode::Office, QStringLiteral("office gone")};
        return m_office.openForSheets(path, sheets);
    }

private:
    SheetOffice& m_office;
};

} // namespace

class BatchPrintTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // Built on the directory of m_env, hence made after it in init() and released before it in
    // cleanup().
    std::unique_ptr<FakePrinting> m_printing;

    // The pass printing through rec, every print a job 7.
    PrintPass::Parts partsOver(SheetRecorder& rec) {
        // The parts keep a pointer to rec, so rec must outlive the pass. The tests declare the
        // recorder before the BatchPrint for that reason.
        PrintPass::Parts parts = m_printing->parts();
        parts.office = &rec;
        parts.printPdf = [](const QString&, const QString&, const QString&) {
            return Result<int>(7);
        };
        return parts;
    }
    QString sheetPath(const QString& po) const {
        return QFileInfo(m_printing->folder() + QLatin1Char('/') + po + QStringLiteral(".xls"))
            .absoluteFilePath();
    }

    // One value per header row, in the order the rows were added and joined by commas: P4 with its
    // two rows reads "0,2" after init().
    QString flag(const QString& po) const {
        return m_env
            ->column(
                QStringLiteral("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ? ORDER BY rowid"),
                {po})
            .join(QLatin1Char(','));
    }

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-batchprint"));
        for (const char* po : {"P1", "P2", "P3", "P4"})
            m_env->header({{"PO番号", po}, {"得意先CD", "C1"}, {"伝票抽出", 0}});
        // One PO number on two header rows, one of them flagged 2.
        m_env->header({{"PO番号", "P4"}, {"得意先CD", "C1"}, {"伝票抽出", 2}});
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_printing->printer = QStringLiteral("Fake ON fake:/");
    }
    void cleanup() {
        m_printing.reset();
        m_env.reset();
    }

    void ticksDecideWhatIsPrintedAndMarkedInRowOrder() {
        SheetRecorder rec(m_printing->office);
        rec.env = m_env.get();
        BatchPrint pass(partsOver(rec));
        QStringList progress;
        // The five items cover the tick combinations: P3 print and mark, P1 print only, P2 mark
        // only, P4 neither, and one without a PO number. The last two aren't processed or counted,
        // so progress runs to a total of 3.
        const auto failure =
            pass.run({Item{"P3", true, true}, Item{"P1", true, false}, Item{"P2", false, true},
                      Item{"", true, true}, Item{"P4", false, false}},
                     [&](int n, int total, const QString& po) {
                         progress << QStringLiteral("%1/%2 %3").arg(n).arg(total).arg(po);
                     });
        QVERIFY(!failure);
        QCOMPARE(rec.printed, (QStringList{"P3", "P1"}));
        // The sheet is made before its PO is marked.
        QCOMPARE(rec.flagsWhenPrinted, (QStringList{"0", "0"}));
        QCOMPARE(flag("P3"), QStringLiteral("1"));
        QCOMPARE(flag("P1"), QStringLiteral("0"));
        QCOMPARE(flag("P2"), QStringLiteral("1"));
        QCOMPARE(flag("P4"), QStringLiteral("0,2"));
        QCOMPARE(progress, (QStringList{"1/3 P3", "2/3 P1", "3/3 P2"}));
        QCOMPARE(gConnected, qint16(0));
    }

    void onePONumberOnSeveralHeadersMarksThemAll() {
        SheetRecorder rec(m_printing->office);
        BatchPrint pass(partsOver(rec));
        QVERIFY(!pass.run({Item{"P4", false, true}}));
        // The flag 2 is overwritten like the 0: marking goes by PO number and not by the value
        // found.
        QCOMPARE(flag("P4"), QStringLiteral("1,1"));
    }

    void aFailingSheetStopsThePassAndLeavesItsPOUnmarked() {
        SheetRecorder rec(m_printing->office);
        rec.failOn = {"P2"};
        BatchPrint pass(partsOver(rec));
        const auto failure =
            pass.run({Item{"P1", true, true}, Item{"P2", true, true}, Item{"P3", true, true}});
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("P2"));
        QCOMPARE(failure->failedStage, PrintReport::Stage::Sheet);
        QCOMPARE(PrintReportLead(*failure),
                 QStringLiteral(
                     "PO番号「P2」のシートを作成できませんでした。抽出済みにはしていません。"));
        QCOMPARE(failure->error().number, ErrorCode::Office);
        QCOMPARE(failure->error().description, QStringLiteral("office gone"));
        QVERIFY(!failure->marked);
        QCOMPARE(rec.printed, (QStringList{"P1", "P2"}));
        // P1 was finished before the failure and keeps its mark; the pass doesn't take back
        // earlier work. P3 was not reached, so its sheet was never asked for.
        QCOMPARE(flag("P1"), QStringLiteral("1"));
        QCOMPARE(flag("P2"), QStringLiteral("0"));
        QCOMPARE(flag("P3"), QStringLiteral("0"));
        QCOMPARE(gConnected, qint16(0));
    }

    void aFailingConnectionStopsAtTheFirstMark() {
        // The POs as they were read before the connection went.
        std::map<QString, POContents> read;
        for (const char* po : {"P1", "P2", "P3"})
            read[po] = POContents::read(po);
        // Must come after the POs were read above. From here on the server setting names a
        // database file that isn't there.
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/missing.db"));
        SheetRecorder rec(m_printing->office);
        PrintPass::Parts parts = partsOver(rec);
        // Serves the contents read earlier, so printing needs no connection. That lets P1, which
        // is printed but not marked, go through, and makes P2's mark the first step that fails.
        parts.readPO = [&read](const QString& po) { return read.at(po); };
        BatchPrint pass(parts);
        const auto failure =
            pass.run({Item{"P1", true, false}, Item{"P2", true, true}, Item{"P3", true, false}});
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("P2"));
        // The sheet was made and printed; only the mark failed, and the message says so.
        QCOMPARE(failure->failedStage, PrintReport::Stage::Mark);
        QCOMPARE(failure->savedFile, sheetPath("P2"));
        QCOMPARE(PrintReportLead(*failure),
                 QStringLiteral("PO番号「P2」のシートは「%1」に保存して印刷しました"
                                "（印刷ジョブ 7）が、抽出済みにできませんでした。")
                     .arg(sheetPath("P2")));
        // The number comes from the database layer, so the test asks just that there is one.
        QVERIFY(failure->error().number != 0);
        QCOMPARE(rec.printed, (QStringList{"P1", "P2"}));
        QCOMPARE(gConnected, qint16(0));
    }

    void theRealSheetStepIsUsedByDefault() {
        // Without a sheet folder no sheet can be made; the pass reports it for the PO
        // and marks nothing.
        BatchPrint pass;
        const auto failure = pass.run({Item{"P1", true, true}});
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("P1"));
        QVERIFY(failure->error().number != 0);
        QCOMPARE(flag("P1"), QStringLiteral("0"));
        QCOMPARE(gConnected, qint16(0));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it; without that the test wouldn't link.
QTEST_MAIN(BatchPrintTest)
#include "tst_BatchPrint.moc"
