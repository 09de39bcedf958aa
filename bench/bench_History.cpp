// `tavlo history` over a large history: the real executable, as a child, showing the
// table and the --json lines of a history of size MB (515,000 lines of the tool's own
// form for 200 MB) into /dev/null, its peak memory (the kernel's maximum resident set
// of the child) and its time, against Python reading and parsing every line of the
// same file once; and, in this process, the result list's one reading of the record for
// a search of 300 POs (MergedHistory::lastPrints) over the same file. Before the
// timing, --json is checked to give the file byte for byte, the table one row per line
// and the look-up the last print of every PO asked for. Prints every run and the medians, then
// PASS/FAIL; exits 1 when a target fails, 2 when a run itself failed.
//
//   bench_History [size MB] [runs]     (defaults 200 and 3)

#include "BenchFigures.h"
#include "BenchUser.h"
#include "print/MergedHistory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kMemoryTargetMB = 50;
constexpr double kJsonTarget = 1.0;  // x Python's one read
constexpr double kTableTarget = 2.0; // x Python's one read: the table reads twice
// x Python's one read: the list parses only its POs' lines.
constexpr double kLastPrintsTarget = 0.5;
constexpr int kListedPOs = 300;

QTextStream out(stdout);

void row(const QString& figure, const QString& value, const char* unit, const QString& note) {
    benchRow(out, figure, value, QString::fromLatin1(unit), note);
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_History: " << what << "\n";
    out.flush();
    std::exit(2);
}

struct Ran {
    double ms = 0;
    double peakMB = 0;
};

// One run of argv to its end, its output into outPath; a failing run ends the bench.
Ran runOnce(const QStringList& argv, const QString& outPath) {
    std::vector<QByteArray> bytes;
    for (const QString& a : argv)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(outPath).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        abortRun(QStringLiteral("cannot start ") + argv.first());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        abortRun(QStringLiteral("lost ") + argv.first());
    Ran r;
    r.ms = t.nsecsElapsed() / 1e6;
    r.peakMB = usage.ru_maxrss / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        abortRun(
            QStringLiteral("%1 failed (status %2)").arg(argv.join(QLatin1Char(' '))).arg(status));
    return r;
}

QByteArray sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abortRun(QStringLiteral("cannot read ") + path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

qint64 lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abortRun(QStringLiteral("cannot read ") + path);
    qint64 n = 0;
    while (!f.atEnd())
        n += f.read(1 << 20).count('\n');
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sizeMB = args.size() > 1 ? args.at(1).toInt() : 200;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 3;
    if (sizeMB < 1 || runs < 1)
        abortRun(QStringLiteral("usage: bench_History [size MB >= 1] [runs >= 1]"));
    const QString tavlo = QCoreApplication::applicationDirPath() + QStringLiteral("/tavlo");
    if (!QFileInfo(tavlo).isExecutable())
        abortRun(tavlo + QStringLiteral(" is missing: build the target tavlo"));

    QTemporaryDir dir;
    useOwnUserFolders(dir.path());
    const QString folder = dir.path() + QStringLiteral("/state/tavlo");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString history = folder + QStringLiteral("/history.jsonl");

    // Lines as the tool writes them, each PO its own, a sheet folder with kanji.
    QElapsedTimer t;
    t.start();
    {
        QFile f(history);
        if (!f.open(QIODevice::WriteOnly))
            abortRun(QStringLiteral("cannot write ") + history);
        const qint64 target = qint64(sizeMB) * 1024 * 1024;
        QByteArray block;
        for (qint64 i = 0, written = 0; written < target; ++i) {
            const QByteArray po = "PO-2026-" + QByteArray::number(i).rightJustified(7, '0');
            block +=
                "{\"time\":\"2026-12-18T22:17:08+09:00\",\"user\":\"clerk\",\"host\":\"pc1\","
                "\"po\":\"" +
                po + "\",\"file\":\"/srv/シート/" + po + ".xls\",\"sha256\":\"" +
                QByteArray(64, 'a') +
                "\",\"printer\":\"TavloPDF\",\"job\":" + QByteArray::number(i % 100000) +
                ",\"pdf\":null,\"marked\":true,\"result\":\"ok\",\"message\":"
                "\"シートを保存しました。「TavloPDF」に印刷しました。抽出済みにしました。\"}\n";
            if (block.size() > (1 << 20)) {
                written += f.write(block);
                block.clear();
            }
        }
        f.write(block);
    }
    ::chmod(QFile::encodeName(history).constData(), 0600);
    const qint64 count = lines(history);
    out << "history of " << QFileInfo(history).size() / (1024 * 1024) << " MB, " << count
        << " lines, made in " << t.elapsed() << " ms\n";

    const QString sink = dir.path() + QStringLiteral("/out");
    const QStringList table{tavlo, QStringLiteral("history")};
    const QStringList json{tavlo, QStringLiteral("history"), QStringLiteral("--json")};
    const QStringList python{QStringLiteral("python3"), QStringLiteral("-c"),
                             QStringLiteral("import json, sys\n"
                                            "for line in open(sys.argv[1], 'rb'):\n"
                                            "    json.loads(line)\n"),
                             history};
    runOnce(json, sink);
    if (sha256(sink) != sha256(history))
        abortRun(QStringLiteral("--json does not give the history byte for byte"));
    runOnce(table, sink);
    if (lines(sink) != count + 1)
        abortRun(
            QStringLiteral("the table has %1 lines for %2 records").arg(lines(sink)).arg(count));

    // A list's POs, spread over the whole history.
    QStringList listed;
    for (int i = 0; i < kListedPOs; ++i)
        listed << QStringLiteral("PO-2026-%1")
                      .arg(qint64(i) * (count / kListedPOs), 7, 10, QLatin1Char('0'));
    const PrintHistory record(folder);
    const auto lookUp = [&] {
        QElapsedTimer clock;
        clock.start();
        const Result<MergedHistory> merged = MergedHistory::open(record, {});
        const auto last = merged ? merged->lastPrints(listed) : merged.error();
        if (!last || last->size() != kListedPOs)
            abortRun(QStringLiteral("the look-up of %1 POs found %2")
                         .arg(kListedPOs)
                         .arg(last ? last->size() : -1));
        return clock.nsecsElapsed() / 1e6;
    };
    lookUp();

    std::vector<double> tableMs, jsonMs, pythonMs, tableMB, jsonMB, lookUpMs;
    for (int i = 0; i < runs; ++i) {
        const Ran a = runOnce(table, QStringLiteral("/dev/null"));
        const Ran b = runOnce(json, QStringLiteral("/dev/null"));
        const Ran c = runOnce(python, QStringLiteral("/dev/null"));
        tableMs.push_back(a.ms);
        tableMB.push_back(a.peakMB);
        jsonMs.push_back(b.ms);
        jsonMB.push_back(b.peakMB);
        pythonMs.push_back(c.ms);
        lookUpMs.push_back(lookUp());
        out << "run " << i + 1 << ": table " << ms(a.ms) << " ms "
            << QString::number(a.peakMB, 'f', 1) << " MB, --json " << ms(b.ms) << " ms "
            << QString::number(b.peakMB, 'f', 1) << " MB, python " << ms(c.ms)
            << " ms, last prints of " << kListedPOs << " POs " << ms(lookUpMs.back()) << " ms\n";
        out.flush();
    }
    const double floor = median(pythonMs);
    const double peak = std::max(*std::max_element(tableMB.begin(), tableMB.end()),
                                 *std::max_element(jsonMB.begin(), jsonMB.end()));
    out << "\n## History of " << sizeMB << " MB (median of " << runs << " runs)\n";
    row(QStringLiteral("history: table"), ms(median(tableMs)), "ms",
        QStringLiteral("> /dev/null; runs %1").arg(joined(tableMs)));
    row(QStringLiteral("history: --json"), ms(median(jsonMs)), "ms",
        QStringLiteral("> /dev/null; runs %1").arg(joined(jsonMs)));
    row(QStringLiteral("history: python3 reads and parses it once"), ms(floor), "ms",
        QStringLiteral("the floor; runs %1").arg(joined(pythonMs)));
    row(QStringLiteral("history: last prints of a list of %1 POs").arg(kListedPOs),
        ms(median(lookUpMs)), "ms",
        QStringLiteral("in process, one read; runs %1").arg(joined(lookUpMs)));
    row(QStringLiteral("history: peak memory, table"), QString::number(median(tableMB), 'f', 1),
        "MB", QStringLiteral("max resident; runs %1").arg(joined(tableMB, 1)));
    row(QStringLiteral("history: peak memory, --json"), QString::number(median(jsonMB), 'f', 1),
        "MB", QStringLiteral("max resident; runs %1").arg(joined(jsonMB, 1)));
    out << "\n";
    const bool memory = peak <= kMemoryTargetMB;
    const bool jsonFast = median(jsonMs) <= kJsonTarget * floor;
    const bool tableFast = median(tableMs) <= kTableTarget * floor;
    const bool lookUpFast = median(lookUpMs) <= kLastPrintsTarget * floor;
    out << (memory ? "PASS" : "FAIL") << " history peak memory <= " << kMemoryTargetMB << " MB ("
        << QString::number(peak, 'f', 1) << ")\n";
    out << (jsonFast ? "PASS" : "FAIL") << " history --json <= " << kJsonTarget
        << " x one python read (" << QString::number(median(jsonMs) / floor, 'f', 2) << ")\n";
    out << (tableFast ? "PASS" : "FAIL") << " history table <= " << kTableTarget
        << " x one python read (" << QString::number(median(tableMs) / floor, 'f', 2) << ")\n";
    out << (lookUpFast ? "PASS" : "FAIL") << " history last prints of " << kListedPOs
        << " POs <= " << kLastPrintsTarget << " x one python read ("
        << QString::number(median(lookUpMs) / floor, 'f', 2) << ")\n";
    return memory && jsonFast && tableFast && lookUpFast ? 0 : 1;
}
