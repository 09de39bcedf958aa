#include "FaultFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <utime.h>

using namespace OfficeTestSupport;

// The real `tavlo print --done` over 30 POs, killed hard at random moments. After
// each kill every PO is either complete (its sheet whole and, when marked, marked
// only after it) or as it was; no half-written file carries a sheet's name; the
// office died with the tool. The next run completes and sweeps stale work files.
class ToolKilledTest : public QObject {
    Q_OBJECT

public:
    explicit ToolKilledTest(QString tool) : m_tool(std::move(tool)) {}

private:
    QString m_tool;
    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<UnoOffice> m_checker; // reads the sheets back
    QString m_tmp;                        // the tool's temporary folder
    QStringList m_pos;
    static constexpr int kPOs = 30;

    QProcess* startTool() {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", m_tmp);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(m_tool, QStringList{"print", "--done"} + m_pos);
        return p;
    }

    // Processes whose command line names the tool's temporary folder: its offices.
    QList<qint64> officesOfTheTool() const {
        QList<qint64> found;
        const QByteArray needle = QFile::encodeName(m_tmp);
        for (const auto& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid)
                continue;
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(needle) &&
                processRunning(pid))
                found << pid;
        }
        return found;
    }

    // The invariants a killed run must leave.
    void verifyEveryPOCompleteOrUntouched() {
        static const QRegularExpression work("^\\.T\\d\\d\\.tmp-[A-Za-z0-9]{8}\\.xls$");
        static const QRegularExpression lock("^\\.~lock\\.\\.T\\d\\d\\.tmp-[A-Za-z0-9]{8}\\.xls#$");
        for (const QString& name : FaultFixture::entries(m_fx->folder())) {
            if (work.match(name).hasMatch() || lock.match(name).hasMatch())
                continue; // a hidden work file of the killed run, never under a sheet's name
            const QString po = name.chopped(4);
            QVERIFY2(name.endsWith(".xls") && m_pos.contains(po), qPrintable(name));
        }
        for (const QString& po : m_pos) {
            const bool exists = QFile::exists(m_fx->sheetPath(po));
            if (exists) {
                const QString problem = sheetProblem(*m_checker, m_fx->sheetPath(po), po, 2);
                QVERIFY2(problem.isEmpty(), qPrintable(po + ": " + problem));
            }
            const QString flag = FaultFixture::flag(po);
            QVERIFY2(flag == "0" || flag == "1", qPrintable(po + " " + flag));
            if (flag == "1")
                QVERIFY2(exists, qPrintable(po + " marked without its sheet"));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(m_tool).isExecutable(), "the tool's path is the first argument");
        // The tool reads the settings of its own name from the same isolated store.
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo"));
        m_tmp = m_fx->dir() + "/tmp";
        QVERIFY(QDir().mkpath(m_tmp));
        for (int i = 1; i <= kPOs; ++i) {
            m_pos << QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
            m_fx->addPO(m_pos.last(), 21);
        }
        m_checker = MakeUnoOffice();
        QVERIFY(m_checker->start());
    }
    void cleanupTestCase() {
        for (qint64 pid : officesOfTheTool())
            ::kill(pid_t(pid), SIGKILL);
        const qint64 pid = m_checker->pid();
        m_checker->shutdown();
        QVERIFY(!processGroupAlive(pid));
        QVERIFY(ourOfficeProcesses().isEmpty());
    }

    void killedRunsLeaveEveryPOWholeOrUntouched() {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        int killedWithOffice = 0;
        for (int round = 0; round < 4; ++round) {
            std::unique_ptr<QProcess> tool(startTool());
            QVERIFY(tool->waitForStarted());
            // The moment is picked by the run's own progress, which holds whatever the
            // machine's speed: while the office starts, or at a random moment after
            // the tool took up one of the POs.
            QElapsedTimer sinceStart;
            sinceStart.start();
            QByteArray progress;
            const int reached = int(random.bounded(kPOs - 1)); // 0: before the first PO
            if (reached == 0) {
                QTest::qWait(200 + int(random.bounded(800)));
            } else {
                const QByteArray line =
                    QByteArray::number(reached) + " / " + QByteArray::number(kPOs);
                while (!progress.contains(line) && tool->state() == QProcess::Running &&
                       sinceStart.elapsed() < 60000) {
                    tool->waitForReadyRead(20);
                    progress += tool->readAll();
                }
                QTest::qWait(int(random.bounded(150)));
            }
            const int at = int(sinceStart.elapsed());
            const QList<qint64> offices = officesOfTheTool();
            if (tool->state() != QProcess::Running)
                QFAIL(qPrintable("the run ended before the kill: " + progress + tool->readAll()));
            ::kill(pid_t(tool->processId()), SIGKILL);
            QVERIFY(tool->waitForFinished(10000));
            killedWithOffice += offices.isEmpty() ? 0 : 1;
            // The office dies with the tool (its parent-death signal).
            QTRY_VERIFY2_WITH_TIMEOUT(officesOfTheTool().isEmpty(),
                                      qPrintable(QStringLiteral("killed at %1 ms").arg(at)), 10000);
            // A dying process shows an empty command line before it is gone: wait for
            // the ones seen before the kill by pid as well.
            for (qint64 pid : offices)
                QTRY_VERIFY2_WITH_TIMEOUT(!processRunning(pid), qPrintable(QString::number(pid)),
                                          10000);
            verifyEveryPOCompleteOrUntouched();
            if (QTest::currentTestFailed())
                qWarning("round %d killed at %d ms", round, at);
            int marked = 0;
            for (const QString& po : m_pos)
                marked += FaultFixture::flag(po) == "1" ? 1 : 0;
            qInfo("round %d: killed at %d ms (PO %d taken up), %d POs marked, %lld files in the "
                  "folder",
                  round, at, reached, marked, qint64(FaultFixture::entries(m_fx->folder()).size()));
        }
        QVERIFY2(killedWithOffice > 0, "no kill hit a running office");
    }

    // A later run is not blocked by anything a killed one left, and sweeps the work
    // files that are stale: our pattern only, and only when old.
    void nextRunCompletesAndSweepsStaleWorkFiles() {
        const QString folder = m_fx->folder();
        const QString stale = folder + "/.T07.tmp-Stale123.xls";
        const QString staleLock = folder + "/.~lock..T07.tmp-Stale123.xls#";
        const QString fresh = folder + "/.T08.tmp-Fresh123.xls"; // another writer, at work
        const QString foreign = folder + "/.T09.tmp-notours.xls";
        for (const QString& f : {stale, staleLock, fresh, foreign})
            QVERIFY(FaultFixture::write(f, "left"));
        // Whatever the killed runs left is old by now, as are the planted stale ones.
        const time_t hourAgo = time(nullptr) - 3600;
        const utimbuf old{hourAgo, hourAgo};
        for (const QString& name : FaultFixture::entries(folder)) {
            const QString path = folder + "/" + name;
            if (path != fresh)
                QVERIFY(::utime(QFile::encodeName(path).constData(), &old) == 0);
        }

        std::unique_ptr<QProcess> tool(startTool());
        QVERIFY(tool->waitForFinished(150000));
        const QString out = QString::fromUtf8(tool->readAll());
        QCOMPARE(tool->exitCode(), 0);
        QVERIFY2(out.contains("30 / 30"), qPrintable(out));
        QVERIFY(officesOfTheTool().isEmpty());

        QStringList expected;
        for (const QString& po : m_pos)
            expected << po + ".xls";
        expected << ".T08.tmp-Fresh123.xls"
                 << ".T09.tmp-notours.xls";
        expected.sort();
        QStringList found = FaultFixture::entries(folder);
        found.sort();
        QCOMPARE(found, expected);
        for (const QString& po : m_pos)
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
        QVERIFY(QFile::remove(fresh) && QFile::remove(foreign));
        verifyEveryPOCompleteOrUntouched();
        // The office work folders of the killed runs are gone too (their owner died).
        QCOMPARE(QDir(m_tmp).entryList({"tavlo-office-*"}, QDir::Dirs), QStringList());
    }
};

// The first argument is the tool; the rest go to the test framework.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    ToolKilledTest test(tool);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, int(rest.size()), rest.data());
}
#include "tst_ToolKilled.moc"
