// The headless listing of a night's batch: the real executable running
// `tavlo print --customer CODE --dry-run > /dev/null` over a database of count POs of
// one customer, against the sqlite3 command line printing the same PO numbers with
// the query the tool runs (DISTINCT PO番号, the customer's code, not extracted, in
// PO-number order) into /dev/null. Both lists are compared once, line for line, before
// the timing. Each run starts the tool, then sqlite3, so that both share the
// machine's noise; `tavlo --version` gives what the tool's start alone costs. Prints
// every run and the medians, then PASS/FAIL; exits 1 when the target fails, 2 when a
// run itself failed.
//
//   bench_Listing [count] [runs]     (defaults 100000 and 5)

#include "BenchFigures.h"
#include "data/DemoDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

const QString kCode = QStringLiteral("B01");
const QString kName = QStringLiteral("ベンチ商事");
constexpr double kTarget = 1.5; // x sqlite3

QTextStream out(stdout);

void row(const QString& figure, const QString& value, const char* unit, const QString& note) {
    benchRow(out, figure, value, QString::fromLatin1(unit), note);
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_Listing: " << what << "\n";
    out.flush();
    std::exit(2);
}

struct Ran {
    double ms;
    QByteArray output; // only when kept
};

// One run of program to its end, its output thrown away unless kept; a run that
// fails or writes to its error output ends the bench.
Ran runOnce(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            bool keepOutput) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!keepOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(120000))
        abortRun(program + QStringLiteral(" did not end: ") + p.errorString());
    const double ms = t.nsecsElapsed() / 1e6;
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty())
        abortRun(QStringLiteral("%1 %2 failed (exit %3): %4")
                     .arg(program, args.join(QLatin1Char(' ')))
                     .arg(p.exitCode())
                     .arg(QString::fromLocal8Bit(err)));
    return {ms, keepOutput ? p.readAllStandardOutput() : QByteArray()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;
    if (count < 1 || runs < 1)
        abortRun(QStringLiteral("usage: bench_Listing [count >= 1] [runs >= 1]"));
    const QString tavlo = QCoreApplication::applicationDirPath() + QStringLiteral("/tavlo");
    if (!QFileInfo(tavlo).isExecutable())
        abortRun(tavlo + QStringLiteral(" is missing: build the target tavlo"));

    // The tool as a user of its own starts it, without a display.
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/bench.db");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.path() + QStringLiteral("/no-system"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));

    QElapsedTimer t;
    t.start();
    Status s = DemoDatabase::createSchema(db);
    if (s)
        s = DemoDatabase::addSyntheticPOs(db, count, 0, kCode, kName);
    if (!s)
        abortRun(QStringLiteral("making the database failed: ") + s.description());
    runOnce(tavlo,
            {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("SERVER"),
             QStringLiteral("NAME"), QStringLiteral("sqlite:") + db},
            env, false);
    out << "database of " << count << " POs made in " << t.elapsed() << " ms\n";

    const QStringList listing{QStringLiteral("print"), QStringLiteral("--customer"), kCode,
                              QStringLiteral("--dry-run")};
    const QStringList sqlite3{
        db, QStringLiteral("SELECT DISTINCT PO番号 FROM TBL_PO_H WHERE 得意先CD = '%1' AND "
                           "(伝票抽出 = 0 OR 伝票抽出 IS NULL) ORDER BY PO番号;")
                .arg(kCode)};
    const QByteArray toolList = runOnce(tavlo, listing, env, true).output;
    const QByteArray cliList = runOnce(QStringLiteral("sqlite3"), sqlite3, env, true).output;
    if (toolList != cliList)
        abortRun(QStringLiteral("the tool lists %1 lines, sqlite3 %2, or they differ")
                     .arg(toolList.count('\n'))
                     .arg(cliList.count('\n')));
    if (toolList.count('\n') != count)
        abortRun(QStringLiteral("%1 POs listed, expected %2").arg(toolList.count('\n')).arg(count));

    std::vector<double> tool, cli, start;
    for (int i = 0; i < runs; ++i) {
        tool.push_back(runOnce(tavlo, listing, env, false).ms);
        cli.push_back(runOnce(QStringLiteral("sqlite3"), sqlite3, env, false).ms);
        start.push_back(runOnce(tavlo, {QStringLiteral("--version")}, env, false).ms);
        out << "run " << i + 1 << ": tavlo " << QString::number(tool.back(), 'f', 1)
            << " ms, sqlite3 " << QString::number(cli.back(), 'f', 1) << " ms, tavlo --version "
            << QString::number(start.back(), 'f', 1) << " ms\n";
        out.flush();
    }

    const double a = median(tool);
    const double b = median(cli);
    out << "\n## Headless listing (median of " << runs << " runs)\n";
    row(QStringLiteral("listing: tavlo print --customer --dry-run"), QString::number(a, 'f', 1),
        "ms", QStringLiteral("%1 POs > /dev/null; runs %2").arg(count).arg(joined(tool)));
    row(QStringLiteral("listing: sqlite3 same PO numbers"), QString::number(b, 'f', 1), "ms",
        QStringLiteral("the tool's query > /dev/null; runs %1").arg(joined(cli)));
    row(QStringLiteral("listing: tavlo --version"), QString::number(median(start), 'f', 1), "ms",
        QStringLiteral("the tool's start alone; runs %1").arg(joined(start)));
    row(QStringLiteral("listing / sqlite3"), QString::number(a / b, 'f', 2), "x",
        QStringLiteral("target <= %1").arg(kTarget));
    out << "\n";
    const bool fast = a <= kTarget * b;
    out << (fast ? "PASS" : "FAIL") << " listing <= " << kTarget << " x sqlite3 ("
        << QString::number(a / b, 'f', 2) << ")\n";
    return fast ? 0 : 1;
}
