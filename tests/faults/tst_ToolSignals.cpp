#include "FaultFixture.h"
#include "sheet/uno/OfficePipe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>

using namespace OfficeTestSupport;

namespace {

// Everything in a folder, hidden entries and folders included.
QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The pid of a process that has ended.
qint64 goneProcess() {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// The number of the last "N / M" progress line the tool wrote, 0 when none.
int lastProgress(const QByteArray& output) {
    int last = 0;
    static const QRegularExpression line(QStringLiteral("(?m)^(\\d+) / \\d+(?!\\d)"));
    auto it = line.globalMatch(QString::fromUtf8(output));
    while (it.hasNext())
        last = it.next().captured(1).toInt();
    return last;
}

} // namespace

// The real executable told to end: `tavlo print` stopped by SIGTERM, SIGINT or SIGHUP
// in the middle of a PO ends the office and removes its work folder and sockets
// before it exits by that signal, leaves nothing in the temporary folder, and leaves
// every PO whole or untouched; the windows end the same way and start no session bus
// of their own; what a SIGKILL leaves is swept by the next start.
class ToolSignalsTest : public QObject {
    Q_OBJECT

public:
    explicit ToolSignalsTest(QString tool) : m_tool(std::move(tool)) {}

private:
    QString m_tool;
    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<UnoOffice> m_checker; // reads the sheets back
    QString m_tmp;                        // the tool's temporary folder
    QStringList m_pos;
    static constexpr int kPOs = 8;
    static constexpr int kLines = 200; // ten pages: a PO takes a while

    // No printer is set: the POs are only saved, or joined into one PDF.
    std::unique_ptr<QProcess> startPrint(const QStringList& pos,
                                         const QStringList& output = {"--save-only"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", m_tmp);
        // Its messages as a Japanese locale has them.
        env.insert("LC_ALL", "ja_JP.UTF-8");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(m_tool, QStringList{"print", "--done"} + output + pos);
        p->waitForStarted();
        return p;
    }

    // Processes whose command line names the tool's temporary folder: its offices.
    QList<qint64> officesOfTheTool() const { return processesNaming(QFile::encodeName(m_tmp)); }

    // What a running office of the tool would leave if nobody cleaned up: its work
    // folder and its two sockets, read from its command line.
    static QStringList leftoversOf(qint64 office) {
        const QString profileUrl = officeArgument(office, "-env:UserInstallation=");
        const QString pipe = officeArgument(office, "--accept=pipe,name=").section(';', 0, 0);
        if (profileUrl.isEmpty() || pipe.isEmpty())
            return {};
        return {QFileInfo(QUrl(profileUrl).toLocalFile()).path(), OfficePipe::socketPath(pipe),
                OfficePipe::socketPath(OfficePipe::instancePipeName(profileUrl))};
    }

    // Runs the tool until it reached PO reached of the pass with its office up and
    // listening (a fresh profile makes the first office exit at once); the office's
    // pid, 0 when that did not happen.
    qint64 runUntil(QProcess& tool, int reached, QByteArray* output) {
        const QByteArray line = QByteArray::number(reached) + " / ";
        QElapsedTimer t;
        t.start();
        while (tool.state() == QProcess::Running && t.elapsed() < 120000) {
            tool.waitForReadyRead(20);
            *output += tool.readAll();
            if (!output->contains(line))
                continue;
            for (qint64 office : officesOfTheTool()) {
                const QStringList leftovers = leftoversOf(office);
                if (leftovers.size() == 3 && exists(leftovers[0]) && exists(leftovers[1]) &&
                    exists(leftovers[2]))
                    return office;
            }
        }
        return 0;
    }

    void verifyEveryPOWholeOrUntouched() {
        for (const QString& name : FaultFixture::entries(m_fx->folder()))
            QVERIFY2(name.endsWith(".xls") && m_pos.contains(name.chopped(4)), qPrintable(name));
        for (const QString& po : m_pos) {
            const bool exists = QFile::exists(m_fx->sheetPath(po));
            const QString flag = FaultFixture::flag(po);
            QCOMPARE(flag, exists ? QStringLiteral("1") : QStringLiteral("0"));
            if (exists) {
                const QString problem =
                    sheetProblem(*m_checker, m_fx->sheetPath(po), po, (kLines + 19) / 20);
                QVERIFY2(problem.isEmpty(), qPrintable(po + ": " + problem));
            }
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(m_tool).isExecutable(), "the tool's path is the first argument");
        // The tool reads the settings of its own name from the same isolated store.
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo"));
        m_tmp = m_fx->dir() + "/tmp";
        QVERIFY(QDir().mkpath(m_tmp));
        for (int i = 1; i <= kPOs; ++i)
            m_pos << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
        m_checker = MakeUnoOffice();
        QVERIFY(m_checker->start());
    }
    void init() {
        // Each case starts on an empty temporary folder: what is there after it, it left.
        QVERIFY(QDir(m_tmp).removeRecursively() && QDir().mkpath(m_tmp));
        m_fx->clearPOs();
        for (const QString& po : m_pos)
            m_fx->addPO(po, kLines);
    }
    void cleanup() {
        for (qint64 pid : officesOfTheTool())
            ::kill(pid_t(pid), SIGKILL);
    }
    void cleanupTestCase() {
        const qint64 pid = m_checker->pid();
        m_checker->shutdown();
        QVERIFY(!processGroupAlive(pid));
        QVERIFY(ourOfficeProcesses().isEmpty());
    }

    void printStopsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void printStopsCleanlyOnSignal() {
        QFETCH(int, signal);
        auto tool = startPrint(m_pos);
        QByteArray output;
        const qint64 office = runUntil(*tool, 2, &output);
        QVERIFY2(office > 0, output.constData());
        const QStringList leftovers = leftoversOf(office);
        QTest::qWait(100); // inside the second PO, or a later one on a fast machine

        QElapsedTimer t;
        t.start();
        QVERIFY(::kill(pid_t(tool->processId()), signal) == 0);
        QVERIFY(tool->waitForFinished(30000));
        output += tool->readAll();
        QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
        // It ends by the signal, as an uncaught one would have ended it.
        QCOMPARE(tool->exitStatus(), QProcess::CrashExit);
        QCOMPARE(tool->exitCode(), signal);
        QVERIFY2(QString::fromUtf8(output).contains(QStringLiteral("中断しました")),
                 output.constData());

        // Nothing of the office outlives the tool, not even for a moment.
        QVERIFY(!processRunning(office));
        QVERIFY(officesOfTheTool().isEmpty());
        for (const QString& path : leftovers)
            QVERIFY2(!exists(path), qPrintable(path));
        // Nor anything else of the tool: its settings reads, PDFs and work copies.
        QCOMPARE(allEntries(m_tmp), QStringList());
        verifyEveryPOWholeOrUntouched();
        // The PO under way when the signal came is the last one the tool reported
        // taking up: the ones before it are done and marked, it is whole or as it was,
        // and none after it was touched.
        const int underWay = lastProgress(output);
        QVERIFY2(underWay >= 2 && underWay < kPOs, output.constData());
        for (const QString& po : m_pos.first(underWay - 1))
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
        for (const QString& po : m_pos.mid(underWay)) {
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("0"));
            QVERIFY2(!QFile::exists(m_fx->sheetPath(po)), qPrintable(po));
        }
    }

    // The one-PDF run stopped the same way: the sheets' PDFs gathered so far go with
    // the tool, no PDF is written and no PO is marked.
    void onePdfRunStopsCleanlyOnSignal() {
        const QString out = m_fx->dir() + "/all.pdf";
        QFile::remove(out);
        auto tool = startPrint(m_pos, {"--pdf", out});
        QByteArray output;
        QVERIFY2(runUntil(*tool, 3, &output) > 0, output.constData());
        QVERIFY(::kill(pid_t(tool->processId()), SIGTERM) == 0);
        QVERIFY(tool->waitForFinished(30000));
        output += tool->readAll();
        QCOMPARE(tool->exitStatus(), QProcess::CrashExit);
        QCOMPARE(tool->exitCode(), int(SIGTERM));
        QVERIFY2(QString::fromUtf8(output).contains(QStringLiteral("作成していません")),
                 output.constData());
        QVERIFY(!exists(out));
        QCOMPARE(allEntries(m_tmp), QStringList());
        for (const QString& po : m_pos)
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("0"));
    }

    // SIGKILL leaves the work folder and the office's sockets (nothing can run then),
    // the folder of the sheet under way, and may leave one of a settings read, a
    // one-PDF join or a preview; the next start of the tool removes them, and only
    // what is provably its own and its maker's gone.
    void nextStartSweepsWhatAKilledToolLeft() {
        // Left by killed runs (an earlier office noted its maker's pid only, and so may
        // any of them), and one of a run still going.
        const qint64 gone = goneProcess();
        QVERIFY(gone > 0);
        QStringList planted;
        const QStringList names{"tavlo-settings-Ab12Cd", "tavlo-sheet-Qr90St", "tavlo-pdf-Ef34Gh",
                                "tavlo-preview-Ij56Kl", "tavlo-pdf-Mn78Op"};
        for (const QString& name : names) {
            const QString path = m_tmp + "/" + name;
            const bool isLast = name == names.last();
            const qint64 maker = isLast ? QCoreApplication::applicationPid() : gone;
            QVERIFY(QDir().mkpath(path + "/inside") &&
                    QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
                    FaultFixture::write(path + "/owner", QByteArray::number(maker)));
            planted << name;
        }
        const QString live = planted.last();

        auto tool = startPrint(m_pos);
        QByteArray output;
        const qint64 office = runUntil(*tool, 1, &output);
        QVERIFY2(office > 0, output.constData());
        const QStringList leftovers = leftoversOf(office);
        QVERIFY(::kill(pid_t(tool->processId()), SIGKILL) == 0);
        QVERIFY(tool->waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!processRunning(office), 10000);
        QVERIFY2(exists(leftovers[0]), qPrintable(leftovers[0]));
        QVERIFY2(exists(leftovers[1]), qPrintable(leftovers[1]));
        // The office's own temporary files are in its work folder, not beside it.
        QCOMPARE(QDir(m_tmp).entryList({"lu*"}, QDir::AllEntries | QDir::Hidden), QStringList());

        auto next = startPrint({m_pos.last()});
        QVERIFY(next->waitForFinished(150000));
        QCOMPARE(next->exitCode(), 0);
        for (const QString& path : leftovers)
            QVERIFY2(!exists(path), qPrintable(path));
        // Only the folder of the run still going stays.
        QCOMPARE(allEntries(m_tmp), QStringList{live});
        QCOMPARE(FaultFixture::flag(m_pos.last()), QStringLiteral("1"));
    }

    // On a display without a session bus, the windows start none of their own (the
    // bus library would autolaunch a dbus-daemon that outlives the tool), and a
    // SIGTERM closes them as the window's close does.
    void windowsEndOnSignalAndStartNoBus() {
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        QVERIFY(xvfb.waitForStarted());
        QByteArray display;
        QElapsedTimer t;
        t.start();
        // A loaded machine may take seconds to give the display: wait for the line, not
        // for the first quiet moment.
        while (!display.contains('\n') && t.elapsed() < 20000 &&
               xvfb.state() == QProcess::Running) {
            xvfb.waitForReadyRead(100);
            display += xvfb.readAllStandardOutput();
        }
        display = display.trimmed();
        QVERIFY2(!display.isEmpty(), "Xvfb gives its display");

        QTemporaryDir home;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
            env.remove(name);
        env.insert("DISPLAY", ":" + QString::fromLatin1(display));
        env.insert("HOME", home.path());
        env.insert("TMPDIR", m_tmp);
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(m_tool, {});
        QVERIFY(tool.waitForStarted());
        QTest::qWait(3000); // the window is up, its accessibility bridge asked for a bus
        QVERIFY2(tool.state() == QProcess::Running, tool.readAll().constData());
        QVERIFY(::kill(pid_t(tool.processId()), SIGTERM) == 0);
        QVERIFY(tool.waitForFinished(15000));
        QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
        QCOMPARE(tool.exitCode(), int(SIGTERM));
        // Nothing of the tool's stays in the temporary folder; Qt's stand-in for the
        // missing XDG_RUNTIME_DIR, shared by every Qt program of the user, may.
        QStringList left = allEntries(m_tmp);
        if (const passwd* user = ::getpwuid(::geteuid()))
            left.removeAll(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));

        // An autolaunched bus notes itself under the home folder; end it if it ran.
        const QString sessions = home.path() + "/.dbus/session-bus";
        const QStringList launched = QDir(sessions).entryList(QDir::Files);
        for (const QString& file : launched) {
            const QByteArray text = FaultFixture::read(sessions + "/" + file);
            const auto m = QRegularExpression("DBUS_SESSION_BUS_PID=(\\d+)").match(text);
            if (m.hasMatch())
                ::kill(pid_t(m.captured(1).toLongLong()), SIGTERM);
        }
        xvfb.terminate();
        xvfb.waitForFinished(10000);
        QVERIFY2(launched.isEmpty(), qPrintable(launched.join(", ")));
    }
};

// The first argument is the tool; the rest go to the test framework.
int main(int argc, char** argv) {
    return RunWithTool<ToolSignalsTest>(argc, argv, __FILE__);
}
#include "tst_ToolSignals.moc"
