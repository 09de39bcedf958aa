#include "FaultFixture.h"
#include "PrintCommand.h"

#include <QCoreApplication>

using namespace OfficeTestSupport;

// `tavlo print --done` with the real office onto a CUPS queue of this test that is
// missing, stopped or refusing jobs: the sheet file is saved first and replaces the
// old one, then the print fails clearly, the PO is not marked and the pass stops.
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
    void cleanupTestCase() {
        FaultFixture::run("lpadmin", {"-x", m_queue});
        verifyOfficeEnded(*m_office);
    }
    void init() {
        m_fx->clearPOs();
        m_fx->addPO("Q1", 21);
        m_fx->addPO("Q2", 1);
        FaultFixture::run("lpadmin", {"-x", m_queue});
        QVERIFY(addQueue());
        QVERIFY(WriteSetting("PRINTER", "Defprinter", m_queue + " ON cups-pdf:/"));
    }
    void cleanup() {
        FaultFixture::run("lpadmin", {"-x", m_queue});
        WriteSetting("PRINTER", "Defprinter", "");
        verifyNothingLeftOpen(*m_office);
    }

    void refusingQueueFailsAfterTheSave_data() {
        QTest::addColumn<QString>("command"); // what is done to the queue first
        QTest::addColumn<QString>("says");
        QTest::newRow("queue deleted") << "lpadmin -x"
                                       << "見つかりません";
        QTest::newRow("queue disabled") << "cupsdisable"
                                        << "停止しています";
        QTest::newRow("queue rejecting jobs") << "cupsreject"
                                              << "受け付けていません";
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
        const int code = RunPrintCommandWith({"--done", "Q1", "Q2"}, stream, *m_office);
        QCOMPARE(code, 1);
        QVERIFY2(err.contains(QString::number(ErrorCode::Printer)), qPrintable(err));
        QVERIFY2(err.contains(m_queue), qPrintable(err));
        QVERIFY2(err.contains(says), qPrintable(err));
        QVERIFY2(err.contains("Q1"), qPrintable(err));
        // Saved and whole before the print failed; never marked; the pass stopped.
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{"Q1.xls"});
        QVERIFY(FaultFixture::isWorkbook(FaultFixture::read(m_fx->sheetPath("Q1"))));
        const QString problem = sheetProblem(*m_office, m_fx->sheetPath("Q1"), "Q1", 2);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(FaultFixture::flag("Q1"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("Q2"), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(PrintQueueFaultsTest)
#include "tst_PrintQueueFaults.moc"
