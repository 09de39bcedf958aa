#include "BatchPrint.h"
#include "Common.h"
#include "UiTestSupport.h"

#include <QTest>

namespace {

using Item = BatchPrint::Item;

// The sheets asked for, in order; a PO listed in failOn fails.
struct SheetRecorder {
    QStringList printed;
    QStringList failOn;
    QStringList flagsWhenPrinted; // the PO's flag at the time its sheet was made
    const TestEnv* env = nullptr;
    PrintReport operator()(const QString& po) {
        printed << po;
        if (env)
            flagsWhenPrinted << env->column(QStringLiteral(
                                                "SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"),
                                            {po})
                                    .join(QLatin1Char(','));
        PrintReport r;
        r.poNumber = po;
        if (failOn.contains(po)) {
            r.fail(PrintReport::Stage::Sheet,
                   Error{ErrorCode::Office, QStringLiteral("office gone")});
            return r;
        }
        r.savedFile = QStringLiteral("/sheets/") + po + QStringLiteral(".xls");
        r.job = 7;
        return r;
    }
};

} // namespace

class BatchPrintTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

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
    }
    void cleanup() { m_env.reset(); }

    void ticksDecideWhatIsPrintedAndMarkedInRowOrder() {
        SheetRecorder rec;
        rec.env = m_env.get();
        BatchPrint pass(std::ref(rec));
        QStringList progress;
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
        SheetRecorder rec;
        BatchPrint pass(std::ref(rec));
        QVERIFY(!pass.run({Item{"P4", false, true}}));
        QCOMPARE(flag("P4"), QStringLiteral("1,1"));
    }

    void aFailingSheetStopsThePassAndLeavesItsPOUnmarked() {
        SheetRecorder rec;
        rec.failOn = {"P2"};
        BatchPrint pass(std::ref(rec));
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
        QCOMPARE(flag("P1"), QStringLiteral("1"));
        QCOMPARE(flag("P2"), QStringLiteral("0"));
        QCOMPARE(flag("P3"), QStringLiteral("0"));
        QCOMPARE(gConnected, qint16(0));
    }

    void aFailingConnectionStopsAtTheFirstMark() {
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/missing.db"));
        SheetRecorder rec;
        BatchPrint pass(std::ref(rec));
        const auto failure =
            pass.run({Item{"P1", true, false}, Item{"P2", true, true}, Item{"P3", true, false}});
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("P2"));
        // The sheet was made and printed; only the mark failed, and the message says so.
        QCOMPARE(failure->failedStage, PrintReport::Stage::Mark);
        QCOMPARE(failure->savedFile, QStringLiteral("/sheets/P2.xls"));
        QCOMPARE(PrintReportLead(*failure),
                 QStringLiteral("PO番号「P2」のシートは「/sheets/P2.xls」に保存して印刷しました"
                                "（印刷ジョブ 7）が、抽出済みにできませんでした。"));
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

QTEST_MAIN(BatchPrintTest)
#include "tst_BatchPrint.moc"
