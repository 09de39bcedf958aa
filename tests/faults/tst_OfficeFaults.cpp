#include "FaultFixture.h"
#include "print/PrintPass.h"

#include <QElapsedTimer>

#include <csignal>

using namespace OfficeTestSupport;

// The office failing under a batch of the result list's print pass: killed, hanging,
// or handed a template it cannot use. The failing PO is reported and left as it was,
// the POs before stay printed and marked, and nothing of a failed office lingers.
class OfficeFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    QList<qint64> m_pids; // every office a test saw

    static std::vector<PrintPass::Item> items(const QStringList& pos) {
        std::vector<PrintPass::Item> out;
        for (const QString& po : pos)
            out.push_back({po, true, true});
        return out;
    }

    // The pass over a warm office; onPump runs at each event pump of the generation.
    std::optional<PrintReport> batch(WarmOffice& office, const QStringList& pos,
                                     const std::function<void(const QString&)>& onPump = {}) {
        QString po; // the PO in hand
        PrintPass::Parts parts = m_fx->parts(office);
        parts.pump = [&] {
            if (office.officePid() > 0 && !m_pids.contains(office.officePid()))
                m_pids << office.officePid();
            if (onPump)
                onPump(po);
        };
        PrintPass pass(parts, {.unknownPOFails = true});
        return pass
            .run(items(pos),
                 [&po](int, int, const QString& next) {
                     po = next;
                     return true;
                 })
            .failure();
    }

    void verifyUntouched(const QString& po, const QByteArray& old) {
        QCOMPARE(FaultFixture::read(m_fx->sheetPath(po)), old);
        QCOMPARE(FaultFixture::flag(po), QStringLiteral("0"));
    }
    void verifyDone(WarmOffice& office, const QString& po, int pages) {
        QVERIFY2(FaultFixture::isWorkbook(FaultFixture::read(m_fx->sheetPath(po))), qPrintable(po));
        const QString problem = sheetProblem(office, m_fx->sheetPath(po), po, pages);
        QVERIFY2(problem.isEmpty(), qPrintable(po + ": " + problem));
        QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(QStringLiteral(TAVLO_TEMPLATE)));
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-office-faults"));
    }
    void init() {
        m_fx->clearPOs();
        m_fx->setTemplate(QStringLiteral(TAVLO_TEMPLATE));
        for (const char* po : {"K1", "K2", "K3"})
            m_fx->addPO(po, 45);
    }
    // Failing tests included: no office of this test is left, by pid and by group.
    void cleanup() {
        for (qint64 pid : m_pids)
            QVERIFY2(!processGroupAlive(pid), qPrintable(QString::number(pid)));
        m_pids.clear();
        QVERIFY(ourOfficeProcesses().isEmpty());
        QVERIFY(!gCon().isOpen());
    }

    // SIGKILL: the bridge is lost at the next call. SIGSTOP: the office hangs and the
    // call deadline (2 s here, a hook of the office layer's options) kills it.
    void officeFailingMidPOFailsThatPOOnly_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("says");
        QTest::newRow("killed") << int(SIGKILL) << QStringLiteral("接続が切れました");
        QTest::newRow("hanging") << int(SIGSTOP) << QStringLiteral("応答しない");
    }
    void officeFailingMidPOFailsThatPOOnly() {
        QFETCH(int, signal);
        QFETCH(QString, says);
        UnoOfficeOptions options;
        options.callTimeout = std::chrono::milliseconds(2000);
        auto office = makeWarmOffice(options);
        QVERIFY(FaultFixture::write(m_fx->sheetPath("K2"), "K2 OLD SHEET"));
        qint64 hit = -1;
        int pumps = 0;
        QElapsedTimer sinceSignal;
        const auto failure = batch(*office, {"K1", "K2", "K3"}, [&](const QString& po) {
            if (po == "K2" && ++pumps == 10) {
                hit = office->officePid();
                ::kill(pid_t(hit), signal);
                sinceSignal.start();
            }
        });
        const qint64 elapsed = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
        QVERIFY(hit > 0);
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("K2"));
        QVERIFY2(PrintReportLead(*failure).contains("K2"), qPrintable(PrintReportLead(*failure)));
        QCOMPARE(failure->error().number, ErrorCode::Office);
        QVERIFY2(failure->error().description.contains(says),
                 qPrintable(failure->error().description));
        QVERIFY2(failure->error().description.contains("LibreOffice"),
                 qPrintable(failure->error().description));
        if (signal == SIGSTOP)
            QVERIFY2(elapsed >= 1900, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
        // The office is gone, group and all, before the failure is reported.
        QVERIFY(!processGroupAlive(hit));
        // K2 as it was, no work file beside it; K3 not reached.
        QCOMPARE(FaultFixture::entries(m_fx->folder()), (QStringList{"K1.xls", "K2.xls"}));
        verifyUntouched("K2", "K2 OLD SHEET");
        QCOMPARE(FaultFixture::flag("K3"), QStringLiteral("0"));
        verifyDone(*office, "K1", 3);

        // The next batch gets a fresh office and works.
        const auto again = batch(*office, {"K2", "K3"});
        QVERIFY2(!again, again ? qPrintable(again->error().description) : "");
        QVERIFY(office->officePid() != hit);
        verifyDone(*office, "K2", 3);
        verifyDone(*office, "K3", 3);
        const qint64 last = office->officePid();
        office->shutdown();
        QVERIFY(!processGroupAlive(last));
    }

    // A template the office cannot use: the PO fails as a template fault, its old
    // sheet survives, and the office (or a fresh one) still serves the next PO.
    void unusableTemplateFailsThePOAndKeepsItsSheet_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("cut in half") << "half";
        QTest::newRow("workbook header, then noise") << "noise";
        QTest::newRow("a directory") << "dir";
    }
    void unusableTemplateFailsThePOAndKeepsItsSheet() {
        QFETCH(QString, kind);
        const QString bad = m_fx->dir() + "/bad-template.xls";
        QFile::remove(bad);
        QDir(bad).removeRecursively();
        const QByteArray good = FaultFixture::read(QStringLiteral(TAVLO_TEMPLATE));
        if (kind == "empty")
            QVERIFY(FaultFixture::write(bad, {}));
        if (kind == "half")
            QVERIFY(FaultFixture::write(bad, good.left(good.size() / 2)));
        if (kind == "noise") {
            QByteArray noise = good.left(512);
            for (int i = 512; i < good.size(); ++i)
                noise += char((i * 7919) & 0xff);
            QVERIFY(FaultFixture::write(bad, noise));
        }
        if (kind == "dir")
            QVERIFY(QDir().mkpath(bad));
        auto office = makeWarmOffice();
        QVERIFY(FaultFixture::write(m_fx->sheetPath("K1"), "K1 OLD SHEET"));
        m_fx->setTemplate(bad);
        QElapsedTimer t;
        t.start();
        const auto failure = batch(*office, {"K1"});
        QVERIFY(t.elapsed() < 60000);
        m_fx->setTemplate(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(failure);
        QCOMPARE(failure->error().number, ErrorCode::Template);
        QVERIFY2(failure->error().description.contains("bad-template.xls"),
                 qPrintable(failure->error().description));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{"K1.xls"});
        verifyUntouched("K1", "K1 OLD SHEET");

        const auto next = batch(*office, {"K1"});
        QVERIFY2(!next, next ? qPrintable(next->error().description) : "");
        verifyDone(*office, "K1", 3);
        office->shutdown();
    }
};

QTEST_GUILESS_MAIN(OfficeFaultsTest)
#include "tst_OfficeFaults.moc"
