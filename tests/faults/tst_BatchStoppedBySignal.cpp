#include "FaultFixture.h"
#include "shell/TerminationSignals.h"

#include <QEventLoop>
#include <QTimer>

#include <csignal>

using namespace OfficeTestSupport;

// The windows' print pass over the tool's shared office when a termination signal
// arrives in the middle of a PO (the handlers the windows install, the signal raised
// from the generation's event pump): the PO in hand fails as interrupted and is left
// as it was, the pass stops, the event loop is told to end, and the office goes with
// the application. One signal per process: this is all the executable does.
class BatchStoppedBySignalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;

private slots:
    void initTestCase() {
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-batch-signal"));
        for (const char* po : {"K1", "K2", "K3"})
            m_fx->addPO(po, 45);
        QVERIFY(TerminationSignals::install(true));
    }

    void signalMidPOStopsThePassAndLeavesThePOAsItWas() {
        QVERIFY(FaultFixture::write(m_fx->sheetPath("K2"), "K2 OLD SHEET"));
        int pumps = 0;
        qint64 office = -1;
        QString po; // the PO in hand
        PrintPass::Parts parts = m_fx->parts(SharedOffice());
        parts.pump = [&] {
            if (po == "K2" && ++pumps == 10) {
                office = SharedOffice().officePid();
                ::raise(SIGTERM);
            }
            QCoreApplication::processEvents();
        };
        const auto failure = PrintPass(parts)
                                 .run({{"K1", true, true}, {"K2", true, true}, {"K3", true, true}},
                                      [&](int, int, const QString& next) {
                                          po = next;
                                          return true;
                                      })
                                 .failure();
        QCOMPARE(TerminationSignals::received(), int(SIGTERM));
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("K2"));
        QCOMPARE(failure->error().number, ErrorCode::Interrupted);

        // K1 done; K2 as it was, no work file beside it; K3 not reached.
        QCOMPARE(FaultFixture::entries(m_fx->folder()), (QStringList{"K1.xls", "K2.xls"}));
        QCOMPARE(FaultFixture::read(m_fx->sheetPath("K2")), QByteArray("K2 OLD SHEET"));
        QCOMPARE(FaultFixture::flag("K1"), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag("K2"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("K3"), QStringLiteral("0"));
        QVERIFY(!gCon().isOpen());

        // The event loop was told to end: one entered now (a message box's) returns
        // at once instead of waiting.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
        QCOMPARE(loop.exec(), -1);

        // The office is refused from now on and ends with the application.
        QVERIFY(office > 0);
        QCOMPARE(SharedOffice().open(QStringLiteral(TAVLO_TEMPLATE)).error().number,
                 ErrorCode::Interrupted);
        SharedOffice().shutdown();
        QVERIFY(!processGroupAlive(office));
        QVERIFY(ourOfficeProcesses().isEmpty());
    }
};

QTEST_GUILESS_MAIN(BatchStoppedBySignalTest)
#include "tst_BatchStoppedBySignal.moc"
