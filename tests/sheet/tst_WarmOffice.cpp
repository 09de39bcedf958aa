/*
 * Runs documents through a WarmOffice over real office processes and tells by pid which process
 * served each one: the same pid twice means the office was reused, another pid that it was
 * replaced. oneDocument opens, writes and closes one workbook and returns that pid. The pids
 * collect in m_pids, and cleanup fails if one of their process groups outlives its test. Started
 * with TAVLO_WARM_CHILD set, the same program runs no tests but holds the shared office until it
 * is killed.
 */
#include "OfficeLogCapture.h"
#include "OfficeTestSupport.h"
#include "sheet/uno/UnoOffice.h"
#include "sheet/uno/WarmOffice.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace OfficeTestSupport;

// The warm office over a real LibreOffice: one office for many documents, replaced
// when it has served enough, failed or idled, and gone with the tool.
class TestWarmOffice : public QObject {
    Q_OBJECT

private:
    // Offices used by the running test. oneDocument fills it; a test that opens a document itself
    // adds the pid by hand if oneDocument has not already noted it.
    QList<qint64> m_pids;

    // The defaults keep both limits out of the way: no test comes near 50 documents or three idle
    // minutes, so an office is replaced only through a limit the test lowers or through a failure.
    static std::unique_ptr<WarmOffice>
    makeWarm(int perOffice = 50, std::chrono::milliseconds idle = std::chrono::minutes(3)) {
        return std::make_unique<WarmOffice>([] { return MakeUnoOffice(); },
                                            WarmOfficeOptions{perOffice, idle, {}});
    }

    // Opens the template, writes a cell, closes; the office pid it ran in.
    qint64 oneDocument(WarmOffice& warm) {
        // Failures come back as -1, which callers catch with > 0 or by comparing pids. QVERIFY
        // cannot be used here, as it returns without a value.
        auto doc = warm.open(QStringLiteral(TAVLO_TEMPLATE));
        if (!doc) {
            qWarning() << doc.error().description;
            return -1;
        }
        // Read while the document is open and noted before the write, so cleanup also checks an
        // office whose write failed.
        const qint64 pid = warm.officePid();
        m_pids << pid;
        if (!(*doc)->setCell(0, QStringLiteral("B34"), CellValue::ofText(QStringLiteral("x"))))
            return -1;
        (*doc)->close();
        return pid;
    }

private slots:
    // Qt Test calls this after each test function, failed ones included. Local warm offices are
    // destroyed by then; the shared one is not, so its test must shut it down itself.
    void cleanup() {
        // Every office any test ran is gone by the end of that test.
        for (qint64 pid : m_pids)
            QVERIFY2(!processGroupAlive(pid), qPrintable(QString::number(pid)));
        m_pids.clear();
        // Also catches offices whose pid was never noted, such as a successor that got no
        // document.
        QVERIFY(ourOfficeProcesses().isEmpty());
    }

    void oneOfficeServesDocumentAfterDocument() {
        auto warm = makeWarm();
        const qint64 first = oneDocument(*warm);
        QVERIFY(first > 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(oneDocument(*warm), first);
            // The star applies to the returned count, not to warm. Zero after each close shows
            // that no document is left behind in the office.
            QCOMPARE(*warm->openDocumentCount(), 0);
        }
        QCOMPARE(warm->documentsServed(), 4);
        warm->shutdown();
    }

    // Each restart and its reason reach the log.
    void officeIsReplacedAfterItsQuota() {
        OfficeLogCapture log;
        // With a quota of 2, the first two documents share office a and the third runs in b.
        auto warm = makeWarm(2);
        const qint64 a = oneDocument(*warm);
        QCOMPARE(oneDocument(*warm), a);
        const qint64 b = oneDocument(*warm);
        QVERIFY(b > 0);
        QVERIFY(b != a);
        QVERIFY(!processGroupAlive(a));
        QVERIFY2(log.has(QStringLiteral("info: restarting the office: it has served 2 documents")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY2(log.has(QStringLiteral("info: office started: pid %1").arg(b)),
                 qPrintable(log.lines().join('\n')));
        // Destruction without a call to shutdown must end the office too, and be done with it when
        // reset returns.
        warm.reset();
        QVERIFY(!processGroupAlive(b));
    }

    // While the quota's last document is still open, its successor is already up; the
    // next document runs in that very office. A successor not yet used ends with the
    // warm office, even in the middle of its start.
    void successorStartsWhileTheQuotasLastDocumentIsMade() {
        // On a seeded profile each office is one process from its start on.
        QTemporaryDir seedDir;
        // The factory below copies these options, so each office uses the same seed folder.
        // seedDir is declared before warm and therefore removed after it.
        UnoOfficeOptions seeded;
        seeded.seedFolder = seedDir.filePath(QStringLiteral("seed"));
        QVERIFY(MakeUnoOffice(seeded)->start());
        auto warm = std::make_unique<WarmOffice>([seeded] { return MakeUnoOffice(seeded); },
                                                 WarmOfficeOptions{2, std::chrono::minutes(3), {}});
        const qint64 a = oneDocument(*warm);
        auto last = warm->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(last);
        QCOMPARE(warm->officePid(), a);
        // This is the second document of a quota of 2, so a second office starts beside it. That
        // takes time, hence the polling; officePid has to name a until the document is closed.
        QTRY_COMPARE_WITH_TIMEOUT(ourOfficeProcesses().size(), 2, 30000);
        QList<qint64> both = ourOfficeProcesses();
        both.removeAll(a);
        QCOMPARE(both.size(), 1);
        const qint64 successor = both.first();
        QVERIFY((*last)->setCell(0, QStringLiteral("B34"), CellValue::ofText(QStringLiteral("x"))));
        (*last)->close();
        QCOMPARE(oneDocument(*warm), successor);
        QVERIFY(!processGroupAlive(a));

        // Its successor in its turn, dropped while it may still be starting.
        auto again = warm->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(again);
        (*again)->close();
        // The document just closed was the successor's second, after the one from oneDocument, so
        // a third office may be on its way. The list is checked without polling: shutdown may
        // return only once that one is gone as well.
        warm->shutdown();
        QCOMPARE(ourOfficeProcesses(), QList<qint64>());
    }

    void officeKilledMidDocumentFailsThatDocumentOnly() {
        OfficeLogCapture log;
        auto warm = makeWarm();
        auto doc = warm->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(doc);
        const qint64 killed = warm->officePid();
        m_pids << killed;
        // SIGKILL cannot be caught, so the office ends without any goodbye, and the next call has
        // to notice that and return an error rather than hang.
        QVERIFY(::kill(pid_t(killed), SIGKILL) == 0);
        const auto s =
            (*doc)->setCell(0, QStringLiteral("B34"), CellValue::ofText(QStringLiteral("x")));
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        (*doc)->close();
        QVERIFY(!processGroupAlive(killed));
        // The next document gets a fresh office and works.
        const qint64 next = oneDocument(*warm);
        QVERIFY(next > 0);
        QVERIFY(next != killed);
        const QString lines = log.lines().join('\n');
        QVERIFY2(lines.contains(QStringLiteral("warning: office killed:")), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("restarting the office: the last document failed")),
                 qPrintable(lines));
        warm->shutdown();
    }

    void failedOpenAlsoStartsAfresh() {
        QTemporaryDir dir;
        const QString damaged = dir.filePath(QStringLiteral("MST_PO.xls"));
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file exists and has a workbook's name, so only its content can make the open fail.
        f.write("garbage, not a workbook");
        f.close();
        auto warm = makeWarm();
        const qint64 first = oneDocument(*warm);
        auto bad = warm->open(damaged);
        QVERIFY(!bad);
        // The error blames the template, unlike the Office error after a kill, yet the office is
        // replaced all the same.
        QCOMPARE(bad.error().number, ErrorCode::Template);
        const qint64 next = oneDocument(*warm);
        QVERIFY(next > 0);
        QVERIFY(next != first);
        warm->shutdown();
    }

    void idleOfficeShutsDownAndComesBack() {
        OfficeLogCapture log;
        auto warm = makeWarm(50, std::chrono::milliseconds(300));
        const qint64 first = oneDocument(*warm);
        QVERIFY(first > 0);
        // Polling keeps the event loop turning while the 300 ms pass; the log shows them as 0.3 s.
        QTRY_VERIFY_WITH_TIMEOUT(!warm->isRunning(), 10000);
        QVERIFY2(log.has(QStringLiteral("info: ending the office: idle for 0.3 s")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY2(log.has(QStringLiteral("info: office ended")), qPrintable(log.lines().join('\n')));
        QVERIFY(!processGroupAlive(first));
        QVERIFY(oneDocument(*warm) > 0);
        warm->shutdown();
    }

    void prestartedOfficeIsReadyForTheFirstDocument() {
        auto warm = makeWarm();
        QElapsedTimer t;
        t.start();
        warm->prestart();
        QVERIFY2(t.elapsed() < 300, "prestart returns at once");
        QTRY_VERIFY_WITH_TIMEOUT(warm->isRunning(), 30000);
        const qint64 pid = warm->officePid();
        // The same pid as before the document proves that open took the prestarted office and
        // started no second one.
        QCOMPARE(oneDocument(*warm), pid);
        warm->shutdown();
        QVERIFY(!processGroupAlive(pid));
    }

    void officeEndsWithAKilledTool() {
        // A child copy of this test holds the shared office and is then killed hard.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLO_WARM_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        bool ok = false;
        const qint64 office = child.readLine().trimmed().toLongLong(&ok);
        QVERIFY(ok && office > 0);
        // Without this check the last one would also pass for an office that never ran.
        QVERIFY(processRunning(office));
        // On Unix this is SIGKILL: no destructor or exit handler of the child runs, so the office
        // must end without the child's help.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!processRunning(office), 10000);
    }

    void sharedOfficeIsOneInstance() {
        QCOMPARE(&SharedOffice(), &SharedOffice());
        const qint64 pid = oneDocument(SharedOffice());
        QVERIFY(pid > 0);
        SharedOffice().shutdown();
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TAVLO_WARM_CHILD")) {
        SharedOffice().prestart();
        // No event loop runs here, so isRunning must turn true without one.
        while (!SharedOffice().isRunning())
            QThread::msleep(20);
        printf("%lld\n", static_cast<long long>(SharedOffice().officePid()));
        // Output to a pipe is buffered in full; without the flush the parent would wait for the
        // pid until its 60 s run out.
        fflush(stdout);
        return app.exec(); // until killed
    }
    TestWarmOffice test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WarmOffice.moc"
