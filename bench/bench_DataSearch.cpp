// A search of 100,000 POs into the result list, against the sqlite3 command line
// running the same SELECT to /dev/null, and the tool's peak resident size over the
// searches. Prints both times and their ratio; exits 1 when the list takes more than
// three times as long or the tool's peak passes 200 MB.
//
//   bench_DataSearch [count] [runs]     (QT_QPA_PLATFORM=offscreen without a display)

#include "Common.h"
#include "DemoDatabase.h"
#include "POListFrm.h"
#include "RowStore.h"
#include "Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

const QString kCode = QStringLiteral("B01");
const QString kName = QStringLiteral("ベンチ商事");

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// This process's peak resident size (VmHWM) in kB; -1 when unreadable.
qint64 peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak to the current resident size, so that the next reading covers
// the searches only and not the making of the database.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (dir.path() + QStringLiteral("/state")).toUtf8());
    InitGlobals(QStringLiteral("tavlo-bench"));
    const QString db = dir.path() + QStringLiteral("/bench.db");

    QElapsedTimer t;
    t.start();
    Status s = DemoDatabase::createSchema(db);
    if (s)
        s = DemoDatabase::addSyntheticPOs(db, count, 0, kCode, kName);
    if (s)
        s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"),
                         QStringLiteral("sqlite:") + db);
    if (!s) {
        out << "setup failed: " << s.description() << "\n";
        return 2;
    }
    out << "database of " << count << " POs made in " << t.elapsed() << " ms\n";

    // The search with a date range (variant A) covering every PO.
    const QString from = QStringLiteral("2000/01/01");
    const QString to = QStringLiteral("2100/12/31");
    const QString sql =
        QStringLiteral("SELECT * FROM TBL_PO_H WHERE PO発行日 >= '2000-01-01' AND "
                       "PO発行日 <= '2100-12-31' AND 得意先CD = '%1' AND 得意先名 = '%2' AND "
                       "(伝票抽出 = 0 OR 伝票抽出 IS NULL) ORDER BY PO番号;")
            .arg(kCode, kName);

    std::vector<double> list, cli;
    int rows = 0;
    const qint64 beforeKb = peakKb();
    resetPeak();
    for (int i = 0; i < runs; ++i) {
        {
            POListFrm w;
            t.restart();
            w.DataSearch(kCode, kName, from, to);
            list.push_back(t.nsecsElapsed() / 1e6);
            rows = w.rowStore()->rowCount();
        }
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        p.start(QStringLiteral("sqlite3"), {db, sql});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            out << "sqlite3 failed: " << p.readAllStandardError() << "\n";
            return 2;
        }
        cli.push_back(t.nsecsElapsed() / 1e6);
    }
    if (rows != count) {
        out << "the list holds " << rows << " rows, expected " << count << "\n";
        return 2;
    }

    const qint64 toolKb = peakKb();

    const double a = median(list);
    const double b = median(cli);
    const auto row = [&](const QString& figure, const QString& value, const char* unit,
                         const QString& note) {
        out << "| " << figure.leftJustified(46) << " | " << value.rightJustified(9) << " "
            << QString::fromLatin1(unit).leftJustified(7) << " | " << note << "\n";
    };
    const auto mb = [](qint64 kb) { return QString::number(kb / 1024.0, 'f', 1); };
    out << "\n## Search (median of " << runs << " runs)\n";
    row(QStringLiteral("search: DataSearch of %1 POs into RowStore").arg(count),
        QString::number(a, 'f', 1), "ms", QStringLiteral("SQLite, the result list's query"));
    row(QStringLiteral("search: sqlite3 same SELECT > /dev/null"), QString::number(b, 'f', 1), "ms",
        QStringLiteral("the sqlite3 command line"));
    row(QStringLiteral("search / sqlite3"), QString::number(a / b, 'f', 2), "x",
        QStringLiteral("target <= 3"));
    row(QStringLiteral("memory: tool peak over the search"), mb(toolKb), "MB",
        QStringLiteral("VmHWM over the searches; %1 MB before them (making the database)")
            .arg(mb(beforeKb)));
    out << "\n";
    const bool fast = a <= 3 * b;
    const bool small = toolKb >= 0 && toolKb <= 200 * 1024;
    out << (fast ? "PASS" : "FAIL") << " search <= 3 x sqlite3 (" << QString::number(a / b, 'f', 2)
        << ")\n";
    out << (small ? "PASS" : "FAIL") << " tool <= 200 MB for the " << count << "-row list ("
        << mb(toolKb) << " MB)\n";
    return fast && small ? 0 : 1;
}
