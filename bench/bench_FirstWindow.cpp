// The tool's start: from starting the real `tavlo` executable to its startup window
// drawn, under the offscreen platform and, when Xvfb is installed, on an X display of
// its own. The tool's probe (TAVLO_EXIT_WHEN_DRAWN, src/app/DrawnProbe.cpp) writes a
// line once the window has been painted, and ends it; the time runs from before the
// child is forked to that line. Each start has a settings store naming a SQLite file,
// watched for any opening: the start must read neither the store nor the database,
// nor start an office (whose working folder would appear in the child's TMPDIR). A
// start of /bin/true gives the floor of starting any process here. Prints every run
// and the medians, then PASS/FAIL per target; exits 1 when a target fails, 2 when a
// run itself failed.
//
//   bench_FirstWindow [runs]     (default 20)

#include "BenchFigures.h"
#include "data/DemoDatabase.h"
#include "shell/Common.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr double kTargetMs = 500;

QTextStream out(stdout);
QProcess* g_xvfb = nullptr;

void stopXvfb() {
    if (!g_xvfb || g_xvfb->state() == QProcess::NotRunning)
        return;
    g_xvfb->terminate();
    if (!g_xvfb->waitForFinished(5000)) {
        g_xvfb->kill();
        g_xvfb->waitForFinished();
    }
}

void row(const QString& figure, const QString& value, const char* unit, const QString& note) {
    benchRow(out, figure, value, QString::fromLatin1(unit), note);
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_FirstWindow: " << what << "\n";
    out.flush();
    stopXvfb();
    std::exit(2);
}

// Notes every opening of the files in the folders watched.
class OpenWatch {
public:
    OpenWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd < 0)
            abortRun(QStringLiteral("inotify is not available"));
    }
    ~OpenWatch() { ::close(m_fd); }
    void watch(const QString& path) {
        if (inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) < 0)
            abortRun(QStringLiteral("cannot watch ") + path);
    }
    // The number of openings and reads since the last call.
    int drain() {
        int events = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return events;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                ++events;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int m_fd;
};

struct Start {
    double ms;
    QString problem; // empty when the start was clean
};

// One start of the program up to the line "drawn" (or to its end when it is no tavlo).
Start startOnce(const QString& program, const QProcessEnvironment& env, bool tavlo,
                OpenWatch& watch, const QString& tmp) {
    watch.drain();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForStarted(10000))
        abortRun(program + QStringLiteral(" did not start: ") + p.errorString());
    QByteArray got;
    if (tavlo) {
        while (!got.contains("drawn\n")) {
            if (!p.waitForReadyRead(20000))
                abortRun(QStringLiteral("tavlo never drew its startup window (output: %1)")
                             .arg(QString::fromLocal8Bit(got)));
            got += p.readAllStandardOutput();
        }
    } else if (p.state() != QProcess::NotRunning && !p.waitForFinished(10000)) {
        abortRun(program + QStringLiteral(" did not end"));
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        abortRun(QStringLiteral("tavlo did not end after drawing its window"));
    }
    QString problem;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        problem = QStringLiteral("ended with exit code %1").arg(p.exitCode());
    if (const int opened = watch.drain())
        problem = QStringLiteral("opened the settings store, key file or database (%1 events)")
                      .arg(opened);
    if (!QDir(tmp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        problem = QStringLiteral("left files in its TMPDIR (an office started?)");
    return {ms, problem};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 20;
    if (runs < 1)
        abortRun(QStringLiteral("usage: bench_FirstWindow [runs >= 1]"));
    const QString tavlo = QCoreApplication::applicationDirPath() + QStringLiteral("/tavlo");
    if (!QFileInfo(tavlo).isExecutable())
        abortRun(tavlo + QStringLiteral(" is missing: build the target tavlo"));

    // A user's settings store naming a database, as the tool's own start sees it.
    QTemporaryDir dir;
    const QString config = dir.path() + QStringLiteral("/config");
    const QString data = dir.path() + QStringLiteral("/data");
    const QString tmp = dir.path() + QStringLiteral("/tmp");
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    const QString db = dir.path() + QStringLiteral("/po.db");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_DATA_HOME", data.toUtf8());
    InitGlobals(QStringLiteral("tavlo"));
    Status s = DemoDatabase::createSchema(db);
    if (s)
        s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"),
                         QStringLiteral("sqlite:") + db);
    if (s)
        s = WriteSetting(QStringLiteral("DATABASE"), QStringLiteral("DBNAME"),
                         QStringLiteral("po"));
    if (!s)
        abortRun(QStringLiteral("setup failed: ") + s.description());
    if (!QDir().mkpath(tmp) || !QDir().mkpath(data + QStringLiteral("/tavlo")) ||
        !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        abortRun(QStringLiteral("cannot make the folders of the start"));
    OpenWatch watch;
    watch.watch(QFileInfo(SettingsFilePath()).absolutePath());
    watch.watch(data + QStringLiteral("/tavlo"));
    watch.watch(db);

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    base.insert(QStringLiteral("XDG_DATA_HOME"), data);
    base.insert(QStringLiteral("TMPDIR"), tmp);
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    base.insert(QStringLiteral("TAVLO_EXIT_WHEN_DRAWN"), QStringLiteral("1"));
    base.remove(QStringLiteral("DISPLAY"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));

    struct Platform {
        QString name;
        QProcessEnvironment env;
        std::vector<double> ms;
    };
    std::vector<Platform> platforms;
    QProcessEnvironment offscreen = base;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    platforms.push_back({QStringLiteral("offscreen"), offscreen, {}});

    // An X display of the bench's own: Xvfb picks a free number and tells it.
    QProcess xvfb;
    g_xvfb = &xvfb;
    const QString xvfbProgram = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (!xvfbProgram.isEmpty()) {
        xvfb.start(xvfbProgram,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24")});
        QByteArray number;
        while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
            number += xvfb.readAllStandardOutput();
        if (!number.contains('\n'))
            abortRun(QStringLiteral("Xvfb gave no display"));
        QProcessEnvironment x = base;
        x.insert(QStringLiteral("DISPLAY"),
                 QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
        platforms.push_back({QStringLiteral("Xvfb"), x, {}});
    }

    std::vector<double> floorMs;
    QStringList problems;
    for (int i = 0; i < runs; ++i) {
        QStringList line;
        for (Platform& p : platforms) {
            const Start st = startOnce(tavlo, p.env, true, watch, tmp);
            p.ms.push_back(st.ms);
            line << p.name + QLatin1Char(' ') + QString::number(st.ms, 'f', 1) +
                        QStringLiteral(" ms");
            if (!st.problem.isEmpty())
                problems << p.name + QStringLiteral(": ") + st.problem;
        }
        floorMs.push_back(startOnce(QStringLiteral("/bin/true"), base, false, watch, tmp).ms);
        out << "run " << i + 1 << ": " << line.join(QStringLiteral(", ")) << ", /bin/true "
            << QString::number(floorMs.back(), 'f', 1) << " ms\n";
        out.flush();
    }
    stopXvfb();

    out << "\n## First window (median of " << runs << " starts)\n";
    for (const Platform& p : platforms)
        row(QStringLiteral("first window: tavlo start to drawn, %1").arg(p.name),
            QString::number(median(p.ms), 'f', 1), "ms",
            QStringLiteral("target <= %1; runs %2").arg(kTargetMs).arg(joined(p.ms)));
    row(QStringLiteral("first window: /bin/true start to end"),
        QString::number(median(floorMs), 'f', 1), "ms",
        QStringLiteral("starting any process; runs %1").arg(joined(floorMs)));
    out << "\n";
    bool ok = true;
    for (const Platform& p : platforms) {
        const double m = median(p.ms);
        const bool pass = m <= kTargetMs;
        ok = ok && pass;
        out << (pass ? "PASS" : "FAIL") << " startup window drawn <= " << kTargetMs
            << " ms after the start, " << p.name << " (" << QString::number(m, 'f', 1) << ")\n";
    }
    problems.removeDuplicates();
    out << (problems.isEmpty() ? "PASS" : "FAIL")
        << " the start reads no setting, opens no database and starts no office"
        << (problems.isEmpty() ? QString() : QStringLiteral(" (") + problems.join("; ") + ")")
        << "\n";
    return ok && problems.isEmpty() ? 0 : 1;
}
