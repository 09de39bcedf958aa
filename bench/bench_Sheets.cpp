// PO sheets: a batch through the code of `tavlo print` against the floor of the same
// office work with no cell written (a plain office on a fresh profile, driven by
// bench/office_floor.py) and against one office start per PO; the time per page of
// one PO of 1, 10 and 100 pages; a batch of 300 POs against one of 50, per PO; the
// peak resident size of the tool and of the office over the batches. Each figure is the median of
// several runs, and the runs of the things compared alternate, so that they share the machine's
// noise. Prints a table, then PASS/FAIL per target; exits 1 when a target fails, 2 when a run
// itself failed.
//
//   bench_Sheets [runs] [naive runs]     (defaults 5 and 3)
//   bench_Sheets 1 1 --breakdown         where the time goes, office call by office
//                                        call, with lists of blocks in one request
//                                        and with a request per block; and the PDF
//                                        kept beside each sheet, exported from the
//                                        workbook still open against a second pass
//                                        that loads the saved sheet again

#include "BenchDatabase.h"
#include "BenchFigures.h"
#include "BenchUser.h"
#include "app/SharedPrinting.h"
#include "cli/PrintCommand.h"
#include "data/DemoDatabase.h"
#include "print/PrintSettings.h"
#include "sheet/uno/UnoOffice.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBatchPOs = 20;
constexpr int kBatchLines = 45;
constexpr int kLinesPerPage = 20;
const int kGrowthLines[] = {20, 200, 2000};
constexpr int kGrowthFirst = 1001;
// Long batches: per PO, the longer must cost what the shorter does.
constexpr int kShortBatch = 50;
constexpr int kLongBatch = 300;
constexpr int kLongFirst = 2001;

QTextStream out(stdout);

QString poNumber(int n) {
    return QStringLiteral("SY%1").arg(n, 8, 10, QLatin1Char('0'));
}

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when unreadable.
qint64 statusKb(qint64 pid, const char* field) {
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                    : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets this process's peak resident size to its current one, so that the next
// reading of VmHWM covers only what follows.
void resetOwnPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QString mb(qint64 kb) {
    return kb < 0 ? QStringLiteral("?") : QString::number(kb / 1024.0, 'f', 1);
}

void row(const QString& figure, const QString& value, const QString& unit, const QString& note) {
    benchRow(out, figure, value, unit, note);
}

[[noreturn]] void abortRun(const QString& what);

int g_failed = 0;
void target(bool pass, const QString& text) {
    out << (pass ? "PASS " : "FAIL ") << text << "\n";
    if (!pass)
        ++g_failed;
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_Sheets: " << what << "\n";
    out.flush();
    SharedOffice().shutdown();
    std::exit(2);
}

// Time spent in each office call, for the breakdown (--breakdown).
struct CallTimes {
    std::map<QString, std::vector<double>> byCall; // name → ms of each call, in order
    void add(const QString& name, const QElapsedTimer& t) {
        byCall[name].push_back(t.nsecsElapsed() / 1e6);
    }
};

class TimedDocument : public SheetDocument {
public:
    TimedDocument(std::unique_ptr<SheetDocument> doc, CallTimes& times)
        : m_doc(std::move(doc)), m_times(times) {}
    template <typename F> auto timed(const char* name, F f) {
        QElapsedTimer t;
        t.start();
        auto r = f();
        m_times.add(QString::fromLatin1(name), t);
        return r;
    }
    Result<int> sheetCount() override {
        return timed("sheetCount", [&] { return m_doc->sheetCount(); });
    }
    Status copySheetToEnd(int sheet) override {
        return timed("copySheetToEnd", [&] { return m_doc->copySheetToEnd(sheet); });
    }
    Status setBlocks(const QVector<BlockWrite>& blocks) override {
        return timed("setBlocks", [&] { return m_doc->setBlocks(blocks); });
    }
    Status store() override {
        return timed("store", [&] { return m_doc->store(); });
    }
    Status exportPdf(const QString& path) override {
        return timed("exportPdf", [&] { return m_doc->exportPdf(path); });
    }
    void close() override {
        QElapsedTimer t;
        t.start();
        m_doc->close();
        m_times.add(QStringLiteral("close"), t);
    }

private:
    std::unique_ptr<SheetDocument> m_doc;
    CallTimes& m_times;
};

class TimedOffice : public SheetOffice {
public:
    TimedOffice(SheetOffice& office, CallTimes& times) : m_office(office), m_times(times) {}
    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int sheets) override {
        QElapsedTimer t;
        t.start();
        auto doc = m_office.openForSheets(path, sheets);
        m_times.add(QStringLiteral("open"), t);
        if (!doc)
            return doc.error();
        return std::unique_ptr<SheetDocument>(new TimedDocument(std::move(doc).value(), m_times));
    }

private:
    SheetOffice& m_office;
    CallTimes& m_times;
};

struct FloorRun {
    double ms = 0;
    qint64 officeKb = -1;
};

// The floor through bench/office_floor.py: none of the tool's code takes part, so
// what the tool saves on its own start (the seeded profile) counts for it.
FloorRun runFloor(const QString& tmpl, const QString& workDir) {
    QDir(workDir).removeRecursively();
    QDir().mkpath(workDir);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVLO_BENCH_DIR "/office_floor.py"),
                                                 tmpl, QString::number(kBatchPOs), workDir});
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        abortRun(QStringLiteral("the floor script failed: ") +
                 QString::fromLocal8Bit(p.readAllStandardError()));
    FloorRun run;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "ms")
            run.ms = parts[1].toDouble();
        else if (parts.size() == 2 && parts[0] == "office_kb")
            run.officeKb = parts[1].toLongLong();
    }
    if (run.ms <= 0)
        abortRun(QStringLiteral("the floor script gave no time"));
    return run;
}

// The highest peak resident size of any office this process started, sampled while
// it lives: a long batch replaces its office now and then.
class OfficePeakSampler {
public:
    OfficePeakSampler() {
        m_thread = std::thread([this] {
            while (!m_stop) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~OfficePeakSampler() {
        m_stop = true;
        m_thread.join();
    }
    qint64 peakKb() const { return m_peakKb; }

private:
    void sample() {
        const QString self = QString::number(::getpid());
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || !line.mid(line.indexOf('(') + 1).startsWith("soffice.bin"))
                continue;
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (fields.value(1) == self.toLatin1())
                m_peakKb = std::max<qint64>(m_peakKb, statusKb(pid.toLongLong(), "VmHWM"));
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peakKb{0};
    std::thread m_thread;
};

// `tavlo print` over the tool's office, as RunPrintCommand runs it.
int printPass(const QStringList& pos, QString* log) {
    QTextStream err(log);
    return RunPrintCommandWith(pos, err, SharedPrintParts());
}

// Where the time of a pass over pos goes, office call by office call.
void breakdown(const QString& title, const QStringList& pos, SheetOffice& through) {
    CallTimes times;
    TimedOffice office(through, times);
    QString log;
    QTextStream err(&log);
    QElapsedTimer t;
    t.start();
    if (RunPrintCommandWith(pos, err, PrintPass::standardParts(office)) != 0)
        abortRun(QStringLiteral("breakdown pass failed:\n") + log);
    const double total = t.nsecsElapsed() / 1e6;
    double inCalls = 0;
    out << "\n## " << title << ": " << ms(total) << " ms\n";
    for (const auto& [name, v] : times.byCall) {
        const double total = std::accumulate(v.begin(), v.end(), 0.0);
        inCalls += total;
        out << "  " << name.leftJustified(16) << QString::number(v.size()).rightJustified(6)
            << " calls " << ms(total).rightJustified(8) << " ms";
        // A call that costs more the later it comes shows here.
        if (v.size() >= 20) {
            const size_t tenth = v.size() / 10;
            const auto mean = [&](size_t from) {
                return std::accumulate(v.begin() + long(from), v.begin() + long(from + tenth),
                                       0.0) /
                       double(tenth);
            };
            out << "   first tenth " << ms(mean(0)) << " ms each, last tenth "
                << ms(mean(v.size() - tenth)) << " ms each";
        }
        out << "\n";
    }
    out << "  " << QStringLiteral("outside the office").leftJustified(29)
        << ms(total - inCalls).rightJustified(8) << " ms\n";
}

// The PDF beside each sheet: exported by the pass from the workbook it just stored,
// against what a second pass would cost, loading each saved sheet again to export it.
void pdfPasses(const QStringList& pos, const QString& sheets) {
    if (Status s =
            WriteSetting(QStringLiteral("DIRSET"), QStringLiteral("PDFCOPY"), QStringLiteral("1"));
        !s)
        abortRun(s.description());
    WarmOffice& office = SharedOffice();
    QString log;
    QTextStream err(&log);
    if (RunPrintCommandWith({pos.first()}, err, PrintPass::standardParts(office)) != 0)
        abortRun(QStringLiteral("warm-up failed:\n") + log);
    breakdown(QStringLiteral("20 POs x 45 lines with PDFs, warm office"), pos, office);
    std::vector<double> open, exportMs, close;
    QElapsedTimer t;
    for (const QString& po : pos) {
        const QString saved = sheets + QLatin1Char('/') + po + QStringLiteral(".xls");
        t.start();
        auto doc = office.openForSheets(saved, 0);
        open.push_back(t.nsecsElapsed() / 1e6);
        if (!doc)
            abortRun(doc.error().description);
        t.start();
        const Status s = (*doc)->exportPdf(saved + QStringLiteral(".again.pdf"));
        exportMs.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        (*doc)->close();
        close.push_back(t.nsecsElapsed() / 1e6);
        if (!s)
            abortRun(s.description());
    }
    office.shutdown();
    WriteSetting(QStringLiteral("DIRSET"), QStringLiteral("PDFCOPY"), QStringLiteral("0")).ignore();
    const auto sum = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0);
    };
    out << "\n## A second pass for the same PDFs: each saved sheet loaded again\n";
    out << "  open            " << ms(sum(open)).rightJustified(8) << " ms, "
        << ms(sum(open) / double(pos.size())) << " ms each\n";
    out << "  exportPdf       " << ms(sum(exportMs)).rightJustified(8) << " ms, "
        << ms(sum(exportMs) / double(pos.size())) << " ms each\n";
    out << "  close           " << ms(sum(close)).rightJustified(8) << " ms, "
        << ms(sum(close) / double(pos.size())) << " ms each\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, args.size() > 1 ? args.at(1).toInt() : 5);
    const int naiveRuns = std::max(1, args.size() > 2 ? args.at(2).toInt() : 3);

    QTemporaryDir dir;
    if (!startBenchIn(dir))
        abortRun(QStringLiteral("no temporary folder"));
    const QString db = benchDatabase(dir.path());
    const QString sheets = benchSheetFolder(dir.path());
    const QString floorDir = dir.path() + QStringLiteral("/floor");
    const QString naiveDir = dir.path() + QStringLiteral("/naive");
    QDir().mkpath(floorDir);
    QDir().mkpath(naiveDir);

    Status s = useBenchDatabase(dir.path(), kBatchPOs, kBatchLines);
    for (int i = 0; s && i < 3; ++i)
        s = DemoDatabase::addSyntheticPOs(db, 1, kGrowthLines[i], kBenchCustomerCode,
                                          kBenchCustomerName, kGrowthFirst + i);
    if (s)
        s = DemoDatabase::addSyntheticPOs(db, kLongBatch, kBatchLines, kBenchCustomerCode,
                                          kBenchCustomerName, kLongFirst);
    if (!s)
        abortRun(QStringLiteral("setup failed: ") + s.description());
    const QString tmpl = PrintSettings::installedTemplate();
    if (!QFile::exists(tmpl))
        abortRun(QStringLiteral("no template at ") + tmpl);

    QStringList batch;
    for (int i = 1; i <= kBatchPOs; ++i)
        batch << poNumber(i);

    // The naive way shares one profile: made here once, untimed, so that no run pays
    // for a fresh profile (which would only make the naive way slower).
    const QString naiveProfile = QString::fromLatin1(
        QUrl::fromLocalFile(dir.path() + QStringLiteral("/naive-profile")).toEncoded());
    const auto naiveConvert = [&]() {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("soffice"),
                {QStringLiteral("-env:UserInstallation=") + naiveProfile,
                 QStringLiteral("--headless"), QStringLiteral("--norestore"),
                 QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"),
                 naiveDir, tmpl});
        if (!p.waitForFinished(60000) || p.exitCode() != 0 ||
            !QFile::exists(naiveDir + QStringLiteral("/MST_PO.xls")))
            abortRun(QStringLiteral("soffice --convert-to failed: ") +
                     QString::fromLocal8Bit(p.readAll()));
        QFile::remove(naiveDir + QStringLiteral("/MST_PO.xls"));
    };
    naiveConvert();

    // A user's first print ever: the office sets up a profile, which is kept as the
    // seed of every later start. Timed for the table, outside the batch's runs.
    double firstPrintMs = 0;
    {
        QString log;
        QElapsedTimer first;
        first.start();
        if (printPass({poNumber(1)}, &log) != 0)
            abortRun(QStringLiteral("first print failed:\n") + log);
        SharedOffice().shutdown();
        firstPrintMs = first.nsecsElapsed() / 1e6;
        if (!QFileInfo::exists(dir.path() + QStringLiteral("/cache/tavlo/office-profile/stamp")))
            abortRun(QStringLiteral("the first print left no profile seed"));
    }

    if (args.contains(QStringLiteral("--breakdown"))) {
        // The same passes with one request per cell block, for comparison.
        WarmOffice direct([] {
            UnoOfficeOptions options;
            options.blockScript = false;
            return MakeUnoOffice(options);
        });
        for (WarmOffice* office : {&SharedOffice(), &direct}) {
            const QString how =
                office == &direct ? QStringLiteral(", a request per block") : QString();
            QString log;
            QTextStream err(&log);
            if (RunPrintCommandWith({poNumber(1)}, err, PrintPass::standardParts(*office)) != 0)
                abortRun(QStringLiteral("warm-up failed:\n") + log);
            breakdown(QStringLiteral("20 POs x 45 lines, warm office") + how, batch, *office);
            for (int i = 0; i < 3; ++i)
                breakdown(QStringLiteral("1 PO of %1 lines, warm office").arg(kGrowthLines[i]) +
                              how,
                          {poNumber(kGrowthFirst + i)}, *office);
            office->shutdown();
        }
        pdfPasses(batch, sheets);
        return 0;
    }

    std::vector<double> batchMs, floorMs, naiveMs;
    qint64 toolPeakKb = 0, officePeakKb = 0, floorOfficePeakKb = 0;
    QElapsedTimer t;
    for (int run = 0; run < runs; ++run) {
        // The batch: one office start, 20 POs, the office ended, as `tavlo print`.
        QDir(sheets).removeRecursively();
        QDir().mkpath(sheets);
        resetOwnPeak();
        QString log;
        t.start();
        const int code = printPass(batch, &log);
        const qint64 officePid = SharedOffice().officePid();
        const qint64 officeKb = statusKb(officePid, "VmHWM");
        SharedOffice().shutdown();
        batchMs.push_back(t.nsecsElapsed() / 1e6);
        toolPeakKb = std::max(toolPeakKb, statusKb(0, "VmHWM"));
        officePeakKb = std::max(officePeakKb, officeKb);
        if (code != 0)
            abortRun(QStringLiteral("the batch failed:\n") + log);
        for (const QString& po : batch)
            if (!QFile::exists(sheets + QLatin1Char('/') + po + QStringLiteral(".xls")))
                abortRun(QStringLiteral("no sheet file for ") + po);

        // The floor: a plain office on a fresh profile, driven by a script of its own.
        const auto floor = runFloor(tmpl, floorDir);
        floorMs.push_back(floor.ms);
        floorOfficePeakKb = std::max(floorOfficePeakKb, floor.officeKb);

        // The naive way: an office of its own for every PO.
        if (run < naiveRuns) {
            t.start();
            for (int i = 0; i < kBatchPOs; ++i)
                naiveConvert();
            naiveMs.push_back(t.nsecsElapsed() / 1e6);
        }
    }

    // Growth: one PO of 1, 10 and 100 pages in a running office (started untimed, as
    // a batch's later POs find it), sizes alternating within each run.
    std::vector<std::vector<double>> growthMs(3);
    {
        QString log;
        if (printPass({poNumber(1)}, &log) != 0)
            abortRun(QStringLiteral("warm-up failed:\n") + log);
        for (int run = 0; run < runs; ++run) {
            for (int i = 0; i < 3; ++i) {
                t.start();
                if (printPass({poNumber(kGrowthFirst + i)}, &log) != 0)
                    abortRun(QStringLiteral("growth PO failed:\n") + log);
                growthMs[i].push_back(t.nsecsElapsed() / 1e6);
            }
        }
        SharedOffice().shutdown();
    }

    // Long batches: 50 and 300 POs, each from a cold start to the office ended, the
    // office's peak sampled throughout.
    std::vector<double> shortMs, longMs;
    qint64 longOfficePeakKb = 0;
    {
        QStringList shortBatch, longBatch;
        for (int i = 0; i < kLongBatch; ++i)
            (i < kShortBatch ? shortBatch : longBatch) << poNumber(kLongFirst + i);
        longBatch = shortBatch + longBatch;
        const int longRuns = std::min(runs, 3);
        for (int run = 0; run < longRuns; ++run) {
            for (const QStringList* pos : {&shortBatch, &longBatch}) {
                QDir(sheets).removeRecursively();
                QDir().mkpath(sheets);
                QString log;
                OfficePeakSampler sampler;
                t.start();
                const int code = printPass(*pos, &log);
                SharedOffice().shutdown();
                (pos == &shortBatch ? shortMs : longMs).push_back(t.nsecsElapsed() / 1e6);
                if (code != 0)
                    abortRun(QStringLiteral("a long batch failed:\n") + log);
                if (pos == &longBatch)
                    longOfficePeakKb = std::max(longOfficePeakKb, sampler.peakKb());
            }
        }
    }

    const double batchMed = median(batchMs), floorMed = median(floorMs), naiveMed = median(naiveMs);
    out << "\n## PO sheets (median of " << runs << " runs; naive way " << naiveRuns << ")\n";
    row(QStringLiteral("figure"), QStringLiteral("value"), QString(), QStringLiteral("note"));
    row(QStringLiteral("batch: tavlo print, 20 POs x 45 lines"), ms(batchMed), QStringLiteral("ms"),
        QStringLiteral("%1 ms/PO; one office start, no printer; runs %2")
            .arg(ms(batchMed / kBatchPOs), joined(batchMs)));
    row(QStringLiteral("floor: plain office, fresh profile, 20 POs"), ms(floorMed),
        QStringLiteral("ms"),
        QStringLiteral("%1 ms/PO; runs %2").arg(ms(floorMed / kBatchPOs), joined(floorMs)));
    row(QStringLiteral("naive: 20 x soffice --convert-to xls"), ms(naiveMed), QStringLiteral("ms"),
        QStringLiteral("%1 ms/PO; one shared profile; runs %2")
            .arg(ms(naiveMed / kBatchPOs), joined(naiveMs)));
    row(QStringLiteral("batch / floor"), QString::number(batchMed / floorMed, 'f', 2),
        QStringLiteral("x"), QStringLiteral("target <= 1.3"));
    row(QStringLiteral("first print of a user: 1 PO, profile set up"), ms(firstPrintMs),
        QStringLiteral("ms"), QStringLiteral("once; every later start copies its profile"));
    row(QStringLiteral("naive / batch"), QString::number(naiveMed / batchMed, 'f', 2),
        QStringLiteral("x"), QStringLiteral("target >= 5"));
    std::vector<double> perPage;
    for (int i = 0; i < 3; ++i) {
        const int pages = (kGrowthLines[i] + kLinesPerPage - 1) / kLinesPerPage;
        const double m = median(growthMs[i]);
        perPage.push_back(m / pages);
        row(QStringLiteral("growth: 1 PO of %1 lines (%2 pages)").arg(kGrowthLines[i]).arg(pages),
            ms(m / pages), QStringLiteral("ms/page"),
            QStringLiteral("%1 ms for the PO; runs %2").arg(ms(m), joined(growthMs[i])));
    }
    // Flat: no size costs more per page than a smaller one, by more than half. The
    // plain largest/smallest would mostly measure the fixed cost of a document (its
    // load and store) spread over one page, and would fail for a faster large PO.
    double growth = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            growth = std::max(growth, perPage[j] / perPage[i]);
    const double spread = *std::max_element(perPage.begin(), perPage.end()) /
                          *std::min_element(perPage.begin(), perPage.end());
    row(QStringLiteral("growth: largest / smallest ms per page"), QString::number(spread, 'f', 2),
        QStringLiteral("x"), QStringLiteral("for information (fixed cost per PO included)"));
    row(QStringLiteral("growth: worst larger / smaller ms per page"),
        QString::number(growth, 'f', 2), QStringLiteral("x"), QStringLiteral("target <= 1.5"));
    const double shortPerPO = median(shortMs) / kShortBatch;
    const double longPerPO = median(longMs) / kLongBatch;
    row(QStringLiteral("long: %1 POs x 45 lines").arg(kShortBatch), ms(shortPerPO),
        QStringLiteral("ms/PO"),
        QStringLiteral("%1 ms; runs %2").arg(ms(median(shortMs)), joined(shortMs)));
    row(QStringLiteral("long: %1 POs x 45 lines").arg(kLongBatch), ms(longPerPO),
        QStringLiteral("ms/PO"),
        QStringLiteral("%1 ms; office replaced every 50; runs %2")
            .arg(ms(median(longMs)), joined(longMs)));
    row(QStringLiteral("long: per PO, 300 / 50"), QString::number(longPerPO / shortPerPO, 'f', 2),
        QStringLiteral("x"), QStringLiteral("target <= 1.15"));
    row(QStringLiteral("memory: office peak through the 300"), mb(longOfficePeakKb),
        QStringLiteral("MB"), QStringLiteral("VmHWM of every office, sampled; target <= 400"));
    row(QStringLiteral("memory: tool peak over the batch"), mb(toolPeakKb), QStringLiteral("MB"),
        QStringLiteral("VmHWM, highest of the runs"));
    row(QStringLiteral("memory: office peak over the batch"), mb(officePeakKb),
        QStringLiteral("MB"), QStringLiteral("VmHWM of soffice.bin before it ends"));
    row(QStringLiteral("memory: office peak over the floor"), mb(floorOfficePeakKb),
        QStringLiteral("MB"), QStringLiteral("for comparison"));
    out << "\n";
    target(batchMed <= 1.3 * floorMed,
           QStringLiteral("batch <= 1.3 x floor (%1)").arg(batchMed / floorMed, 0, 'f', 2));
    target(longPerPO <= 1.15 * shortPerPO,
           QStringLiteral("a 300-PO batch costs per PO <= 1.15 x a 50-PO one (%1)")
               .arg(longPerPO / shortPerPO, 0, 'f', 2));
    target(longOfficePeakKb > 0 && longOfficePeakKb <= 400 * 1024,
           QStringLiteral("the office stays <= 400 MB resident through 300 POs (%1 MB)")
               .arg(mb(longOfficePeakKb)));
    target(naiveMed >= 5 * batchMed,
           QStringLiteral("naive >= 5 x batch (%1)").arg(naiveMed / batchMed, 0, 'f', 2));
    target(growth <= 1.5, QStringLiteral("time per page flat from 1 to 100 pages: ms per page of "
                                         "each larger PO <= 1.5 x that of each smaller (%1)")
                              .arg(growth, 0, 'f', 2));
    out.flush();
    return g_failed ? 1 : 0;
}
