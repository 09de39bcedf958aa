#include "FaultFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace OfficeTestSupport;

// The real `tavlo print --done` over 120 POs, killed hard at random moments. After
// each kill every PO is either complete (its sheet whole and, when marked, marked
// only after it) or as it was; no half-written file carries a sheet's name; the
// office died with the tool. The next run completes and sweeps the stale work
// folders of the tool's own, and nothing else.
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
    // Enough that a batch spread over several offices still runs long enough to be
    // killed at a moment of its own choosing.
    static constexpr int kPOs = 120;

    QProcess* startTool() {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", m_tmp);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(m_tool, QStringList{"print", "--done", "--save-only"} + m_pos);
        return p;
    }

    // Processes whose command line names the tool's temporary folder: its offices.
    QList<qint64> officesOfTheTool() const { return processesNaming(QFile::encodeName(m_tmp)); }

    // Everything in a folder, hidden entries and folders included.
    static QStringList allEntries(const QString& folder) {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool isWorkFolder(const QString& name) {
        static const QRegularExpression work("^\\.tavlo-work-[0-9a-f]{32}$");
        return work.match(name).hasMatch();
    }
    static bool ageByAnHour(const QString& path) {
        const timespec hourAgo{time(nullptr) - 3600, 0};
        const timespec times[2] = {hourAgo, hourAgo};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                           AT_SYMLINK_NOFOLLOW) == 0;
    }

    // The invariants a killed run must leave.
    void verifyEveryPOCompleteOrUntouched() {
        for (const QString& name : allEntries(m_fx->folder())) {
            const QString path = m_fx->folder() + "/" + name;
            if (isWorkFolder(name)) {
                // A private work folder of the killed run, with at most a copy of a
                // sheet being put in place, never under a sheet's name in the folder.
                const QFileInfo info(path);
                QVERIFY2(info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid() &&
                             (info.permissions() & 0x0077) == QFile::Permissions(),
                         qPrintable(name));
                for (const QString& inside : allEntries(path))
                    QVERIFY2(inside.endsWith(".xls") && m_pos.contains(inside.chopped(4)),
                             qPrintable(name + "/" + inside));
                continue;
            }
            const QString po = name.chopped(4);
            QVERIFY2(name.endsWith(".xls") && m_pos.contains(po) && QFileInfo(path).isFile(),
                     qPrintable(name));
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
    // folders that are stale and provably the tool's own: a directory of ours with a
    // work folder's name and mode 0700, untouched for long. The user's files that look
    // like work files (or sheets whose PO numbers do), and a work folder still in use,
    // stay.
    void nextRunCompletesAndSweepsStaleWorkFolders() {
        const QString folder = m_fx->folder();
        const auto workFolder = [](const QString& parent, char digit, const QString& file) {
            const QString path = parent + "/.tavlo-work-" + QString(32, QLatin1Char(digit));
            return QDir().mkpath(path) &&
                           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner) &&
                           FaultFixture::write(path + "/" + file, "left")
                       ? path
                       : QString();
        };
        const QString stale = workFolder(folder, '7', "T07.xls");
        const QString fresh = workFolder(folder, '8', "T08.xls"); // another writer, at work
        QVERIFY(!stale.isEmpty() && !fresh.isEmpty());
        const QStringList lookAlikes{".T07.tmp-Stale123.xls", ".~lock..T07.tmp-Stale123.xls#",
                                     ".T09.tmp-notours.xls", ".my backup.tmp-20260101.xls"};
        for (const QString& name : lookAlikes)
            QVERIFY(FaultFixture::write(folder + "/" + name, "the user's"));
        // Whatever the killed runs left is old by now, as are the planted stale ones,
        // in the sheet folder and in the temporary folder.
        for (const QString& parent : {folder, m_tmp})
            for (const QString& name : allEntries(parent)) {
                const QString path = parent + "/" + name;
                if (path != fresh)
                    QVERIFY(ageByAnHour(path));
            }

        std::unique_ptr<QProcess> tool(startTool());
        QVERIFY(tool->waitForFinished(150000));
        const QString out = QString::fromUtf8(tool->readAll());
        QCOMPARE(tool->exitCode(), 0);
        QVERIFY2(out.contains(QByteArray::number(kPOs) + " / " + QByteArray::number(kPOs)), qPrintable(out));
        QVERIFY(officesOfTheTool().isEmpty());

        QStringList expected;
        for (const QString& po : m_pos)
            expected << po + ".xls";
        expected << QFileInfo(fresh).fileName() << lookAlikes;
        expected.sort();
        QStringList found = allEntries(folder);
        found.sort();
        QCOMPARE(found, expected);
        for (const QString& name : lookAlikes)
            QCOMPARE(FaultFixture::read(folder + "/" + name), QByteArray("the user's"));
        for (const QString& po : m_pos)
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
        QVERIFY(QDir(fresh).removeRecursively());
        for (const QString& name : lookAlikes)
            QVERIFY(QFile::remove(folder + "/" + name));
        verifyEveryPOCompleteOrUntouched();
        // Whatever the killed runs left in the temporary folder is gone too (their
        // owner died): office work folders, sheets being made, settings reads, and the
        // office's own temporary files; the run that swept it left nothing either.
        const QStringList left = allEntries(m_tmp);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

// The first argument is the tool; the rest go to the test framework.
int main(int argc, char** argv) {
    return RunWithTool<ToolKilledTest>(argc, argv, __FILE__);
}
#include "tst_ToolKilled.moc"
