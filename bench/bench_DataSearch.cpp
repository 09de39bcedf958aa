// A search of 100,000 POs into the result list, against the sqlite3 command line
// running the same SELECT (all columns, same conditions, the same rows) with its
// output thrown away, and the tool's peak resident size over each search. The list
// is shown, as the search dialog shows it, and the time runs from the call of
// DataSearch to the end of the list's first paint afterwards; the time of DataSearch
// alone is given too. Each run makes a fresh list window, then runs sqlite3, so both
// share the machine's noise. A child process makes the database, so that the peak is
// the list's and not the inserts'. Prints every run's figures and the medians, then
// PASS/FAIL per target; exits 1 when a target fails, 2 when a run itself failed.
//
//   bench_DataSearch [count] [runs]     (defaults 100000 and 5; QT_QPA_PLATFORM=offscreen
//                                        without a display)

#include "BenchFigures.h"
#include "BenchUser.h"
#include "data/DemoDatabase.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/Common.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

const QString kCode = QStringLiteral("B01");
const QString kName = QStringLiteral("ベンチ商事");
constexpr double kTimeTarget = 1.5; // x sqlite3
constexpr qint64 kPeakTargetKb = 80 * 1024;

QTextStream out(stdout);

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when unreadable.
qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak to the current resident size, so that the next reading covers what
// follows only.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QString mb(qint64 kb) {
    return kb < 0 ? QStringLiteral("?") : QString::number(kb / 1024.0, 'f', 1);
}

void row(const QString& figure, const QString& value, const char* unit, const QString& note) {
    benchRow(out, figure, value, QString::fromLatin1(unit), note);
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_DataSearch: " << what << "\n";
    out.flush();
    std::exit(2);
}

// Notes the first paint of a widget after arm().
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : m_w(w) { w->installEventFilter(this); }
    void arm() { m_painted = false; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_w && e->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QWidget* m_w;
    bool m_painted = false;
};

// Lets events be delivered until done() holds; false after ten seconds.
template <typename Done> bool deliverUntil(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

// The database is made by a child process: the inserts' heap is not the tool's.
int makeDatabase(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString db = app.arguments().at(2);
    Status s = DemoDatabase::createSchema(db);
    if (s)
        s = DemoDatabase::addSyntheticPOs(db, app.arguments().at(3).toInt(), 0, kCode, kName);
    if (!s) {
        out << s.description() << "\n";
        return 2;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--make-database") == 0)
        return makeDatabase(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;
    if (count < 1 || runs < 1)
        abortRun(QStringLiteral("usage: bench_DataSearch [count >= 1] [runs >= 1]"));

    QTemporaryDir dir;
    useOwnUserFolders(dir.path());
    InitGlobals(QStringLiteral("tavlo-bench"));
    const QString db = dir.path() + QStringLiteral("/bench.db");

    QElapsedTimer t;
    t.start();
    {
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--make-database"), db, QString::number(count)});
        if (!make.waitForFinished(600000) || make.exitStatus() != QProcess::NormalExit ||
            make.exitCode() != 0)
            abortRun(QStringLiteral("making the database failed: ") +
                     QString::fromLocal8Bit(make.readAll()));
    }
    const Status s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"),
                                  QStringLiteral("sqlite:") + db);
    if (!s)
        abortRun(QStringLiteral("setup failed: ") + s.description());
    out << "database of " << count << " POs made in " << t.elapsed() << " ms\n";

    // The search with a date range (variant A) covering every PO; the tool selects by
    // each PO's issue day, both days included: the same rows.
    const QString from = QStringLiteral("2000/01/01");
    const QString to = QStringLiteral("2100/12/31");
    const QString where =
        QStringLiteral("FROM TBL_PO_H WHERE PO発行日 >= '2000-01-01' AND "
                       "PO発行日 <= '2100-12-31' AND 得意先CD = '%1' AND 得意先名 = '%2' AND "
                       "(伝票抽出 = 0 OR 伝票抽出 IS NULL)")
            .arg(kCode, kName);
    const QString sql = QStringLiteral("SELECT * ") + where + QStringLiteral(" ORDER BY PO番号;");
    const auto sqlite3 = [&](const QString& query, bool keepOutput) {
        QProcess p;
        if (!keepOutput)
            p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {db, query});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            abortRun(QStringLiteral("sqlite3 failed: ") +
                     QString::fromLocal8Bit(p.readAllStandardError()));
        return keepOutput ? p.readAllStandardOutput().trimmed() : QByteArray();
    };
    const int cliRows = sqlite3(QStringLiteral("SELECT count(*) ") + where + ';', true).toInt();
    if (cliRows != count)
        abortRun(QStringLiteral("sqlite3 finds %1 rows, expected %2").arg(cliRows).arg(count));

    const qint64 beforeKb = statusKb("VmRSS");
    std::vector<double> drawn, search, cli, peakMb;
    qint64 peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        resetPeak();
        {
            // The search alone: the list prints nothing here and starts no office.
            POListFrm w(WindowPrinting{});
            PaintWatch watch(w.grid()->viewport());
            w.show();
            if (!deliverUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }))
                abortRun(QStringLiteral("the list window was never shown"));
            // The empty list's own first paint is not the search's.
            deliverUntil([&] { return watch.painted(); });
            watch.arm();
            t.restart();
            w.DataSearch(kCode, kName, from, to);
            search.push_back(t.nsecsElapsed() / 1e6);
            if (!deliverUntil([&] { return watch.painted(); }))
                abortRun(QStringLiteral("the list was never drawn"));
            drawn.push_back(t.nsecsElapsed() / 1e6);
            if (w.rowStore()->rowCount() != count)
                abortRun(QStringLiteral("the list holds %1 rows, expected %2")
                             .arg(w.rowStore()->rowCount())
                             .arg(count));
        }
        const qint64 kb = statusKb("VmHWM");
        peakKb = std::max(peakKb, kb);
        peakMb.push_back(kb / 1024.0);

        t.restart();
        sqlite3(sql, false);
        cli.push_back(t.nsecsElapsed() / 1e6);
        out << "run " << i + 1 << ": list drawn " << QString::number(drawn.back(), 'f', 1)
            << " ms (DataSearch " << QString::number(search.back(), 'f', 1) << " ms), sqlite3 "
            << QString::number(cli.back(), 'f', 1) << " ms, peak " << mb(kb) << " MB\n";
        out.flush();
    }

    const double a = median(drawn);
    const double b = median(cli);
    out << "\n## Search (median of " << runs << " runs)\n";
    row(QStringLiteral("search: %1 POs into the list, list drawn").arg(count),
        QString::number(a, 'f', 1), "ms",
        QStringLiteral("DataSearch and first paint; runs %1").arg(joined(drawn, 0)));
    row(QStringLiteral("search: DataSearch alone"), QString::number(median(search), 'f', 1), "ms",
        QStringLiteral("runs %1").arg(joined(search, 0)));
    row(QStringLiteral("search: sqlite3 same SELECT > /dev/null"), QString::number(b, 'f', 1), "ms",
        QStringLiteral("the sqlite3 command line; runs %1").arg(joined(cli, 0)));
    row(QStringLiteral("search / sqlite3"), QString::number(a / b, 'f', 2), "x",
        QStringLiteral("target <= %1").arg(kTimeTarget));
    row(QStringLiteral("memory: tool peak over a search"), mb(peakKb), "MB",
        QStringLiteral("VmHWM, highest of the runs (%1); %2 MB resident before them")
            .arg(joined(peakMb, 1), mb(beforeKb)));
    out << "\n";
    const bool fast = a <= kTimeTarget * b;
    const bool small = peakKb > 0 && peakKb <= kPeakTargetKb;
    out << (fast ? "PASS" : "FAIL") << " search <= " << kTimeTarget << " x sqlite3 ("
        << QString::number(a / b, 'f', 2) << ")\n";
    out << (small ? "PASS" : "FAIL") << " tool <= " << kPeakTargetKb / 1024 << " MB for the "
        << count << "-row list (" << mb(peakKb) << " MB)\n";
    return fast && small ? 0 : 1;
}
