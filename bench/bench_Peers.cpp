// PO sheets side by side with peers, in one run: `tavlo print` (sheets only, and with
// the PDF kept beside each sheet) against the plain office floor (bench/office_floor.py:
// load, store and close the empty form per PO, and export its PDF for the PDF rows)
// and against the peer report generator (bench/carbone: its npm package, installed by
// scripts/bench into the build tree, filling a template of ours in its tag syntax with
// the same fields) with 1 and with 3 offices. Batches of 100 and 20 POs of 45 lines
// (3 pages each), saved only (nothing printed); the runs of everything compared
// alternate round by round, so that they share the machine's noise; each figure is the
// median of the rounds. Memory is the peak of the summed resident size of all the
// offices a run starts, sampled while it runs. Prints a table, then PASS/FAIL per
// target; exits 1 when a target fails, 2 when a run itself failed.
//
//   bench_Peers PEER_DIR [rounds]     (PEER_DIR holds node_modules/carbone; default 3)

#include "BenchDatabase.h"
#include "BenchFigures.h"
#include "BenchUser.h"
#include "app/SharedPrinting.h"
#include "shell/SettingKey.h"
#include "cli/PrintCommand.h"
#include "data/DemoDatabase.h"
#include "data/POTables.h"
#include "print/OfficePool.h"
#include "print/PrintSettings.h"
#include "sheet/HeaderCellMap.h"
#include "sheet/LinePages.h"
#include "sheet/SheetAddresses.h"
#include "sheet/uno/OfficeSeed.h"
#include "sheet/uno/UnoOffice.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Connection.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBigBatch = 100;
constexpr int kSmallBatch = 20;
constexpr int kLines = 45;
// The tool with one office before several ran at once, on the 15-core machine this
// bench was first run on: a 20-PO batch must not get slower than that.
constexpr double kTodaySmallSheetsMs = 2270;
constexpr double kTodaySmallPdfsMs = 6450;
constexpr double kPeerRatioTarget = 0.6;
constexpr double kOfficeMemoryTargetMb = 600;

QTextStream out(stdout);
QString g_peerDir;
QString g_template;
QString g_peerTemplate = QStringLiteral(TAVLO_BENCH_DIR "/carbone/po_template.ods");

QString poNumber(int n) {
    return QStringLiteral("SY%1").arg(n, 8, 10, QLatin1Char('0'));
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_Peers: " << what << "\n";
    out.flush();
    SharedOffice().shutdown();
    std::exit(2);
}

int g_failed = 0;
void target(bool pass, const QString& text) {
    out << (pass ? "PASS " : "FAIL ") << text << "\n";
    if (!pass)
        ++g_failed;
}

// The peak, over a run, of the summed resident size of every soffice.bin below a
// process (the bench itself, or the script it started), sampled every 50 ms.
class OfficeMemorySampler {
public:
    explicit OfficeMemorySampler(qint64 root) : m_root(root) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~OfficeMemorySampler() { stop(); }
    void setRoot(qint64 root) { m_root = root; }
    void stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
    }
    qint64 peakKb() const { return m_peakKb; }
    qint64 peakPssKb() const { return m_peakPssKb; }
    int mostOffices() const { return m_most; }

private:
    static qint64 fieldKb(const QString& file, const QByteArray& field) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
    static qint64 rssKb(const QString& pid) {
        return fieldKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
    }
    // Pages shared by several offices (the office's libraries, above all) count once
    // in all, split between them: what the offices together take from the machine.
    static qint64 pssKb(const QString& pid) {
        return fieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
    }
    void sample() {
        const qint64 root = m_root;
        if (root <= 0)
            return;
        QHash<qint64, qint64> parent;
        QList<QString> offices;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0)
                continue;
            parent.insert(pid.toLongLong(), line.mid(close + 2).split(' ').value(1).toLongLong());
            if (line.mid(line.indexOf('(') + 1).startsWith("soffice.bin"))
                offices << pid;
        }
        qint64 sum = 0, pss = 0;
        int count = 0;
        for (const QString& office : offices) {
            qint64 p = office.toLongLong();
            for (int depth = 0; p > 1 && p != root && depth < 16; ++depth)
                p = parent.value(p, 0);
            if (p == root) {
                sum += rssKb(office);
                pss += pssKb(office);
                ++count;
            }
        }
        m_peakKb = std::max<qint64>(m_peakKb, sum);
        m_peakPssKb = std::max<qint64>(m_peakPssKb, pss);
        m_most = std::max<int>(m_most, count);
    }
    std::atomic<qint64> m_root;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peakKb{0};
    std::atomic<qint64> m_peakPssKb{0};
    std::atomic<int> m_most{0};
    std::thread m_thread;
};

struct Run {
    double ms = 0;
    qint64 officeKb = 0;
    qint64 officePssKb = 0;
    int offices = 0; // the most running at once
};

Run sampled(double ms, const OfficeMemorySampler& sampler) {
    return Run{ms, sampler.peakKb(), sampler.peakPssKb(), sampler.mostOffices()};
}

void freshFolder(const QString& path) {
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

// `tavlo print` over the tool's office (or another) from its start to its end, as
// RunPrintCommand runs it.
Run runTavlo(const QStringList& pos, bool pdfs, const QString& sheets,
             WarmOffice& office = SharedOffice(),
             int niceIncrement = UnoOfficeOptions{}.niceIncrement) {
    freshFolder(sheets);
    if (Status s = WriteSetting(QStringLiteral("DIRSET"), QStringLiteral("PDFCOPY"),
                                pdfs ? QStringLiteral("1") : QStringLiteral("0"));
        !s)
        abortRun(s.description());
    OfficeMemorySampler sampler(::getpid());
    QString log;
    QTextStream err(&log);
    QElapsedTimer t;
    t.start();
    const int code = RunPrintCommandWith(pos, err, PoolPrintParts(office, niceIncrement));
    office.shutdown();
    const double ms = t.nsecsElapsed() / 1e6;
    sampler.stop();
    const Run run = sampled(ms, sampler);
    if (code != 0)
        abortRun(QStringLiteral("the batch failed:\n") + log);
    for (const QString& po : pos)
        if (!QFile::exists(sheets + QLatin1Char('/') + po + QStringLiteral(".xls")) ||
            (pdfs && !QFile::exists(sheets + QLatin1Char('/') + po + QStringLiteral(".pdf"))))
            abortRun(QStringLiteral("no sheet file for ") + po);
    return run;
}

// A script that prints "ms <elapsed>", its offices sampled while it runs.
Run runScript(const QString& program, const QStringList& args, const QString& what) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The peer looks for soffice.bin and a Python with the office's bridge on PATH.
    env.insert(QStringLiteral("PATH"),
               QStringLiteral("/usr/lib/libreoffice/program:/usr/bin:/bin"));
    p.setProcessEnvironment(env);
    OfficeMemorySampler sampler(0);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        abortRun(what + QStringLiteral(" did not start"));
    sampler.setRoot(p.processId());
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        abortRun(what + QStringLiteral(" failed: ") +
                 QString::fromLocal8Bit(p.readAllStandardError()));
    sampler.stop();
    Run run = sampled(0, sampler);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "ms")
            run.ms = parts[1].toDouble();
    }
    if (run.ms <= 0)
        abortRun(what + QStringLiteral(" gave no time"));
    return run;
}

Run runFloor(int count, bool pdfs, const QString& work) {
    freshFolder(work);
    QStringList args = {QStringLiteral(TAVLO_BENCH_DIR "/office_floor.py"), g_template,
                        QString::number(count), work};
    if (pdfs)
        args << QStringLiteral("pdf");
    return runScript(QStringLiteral("/usr/bin/python3"), args, QStringLiteral("the floor"));
}

Run runPeer(const QString& data, int factories, bool pdfs, const QString& work) {
    freshFolder(work);
    return runScript(QStringLiteral("node"),
                     {QStringLiteral(TAVLO_BENCH_DIR "/carbone/carbone_batch.js"), g_peerDir,
                      g_peerTemplate, data, work, QString::number(factories),
                      pdfs ? QStringLiteral("1") : QStringLiteral("0")},
                     QStringLiteral("the peer"));
}

QJsonValue jsonOf(const CellValue& v) {
    if (v.kind == CellValue::Kind::Number)
        return v.number;
    return v.text;
}

// The peer's data of the POs: the very values the tool writes, each header cell's
// under its sheet and address, and the lines' item columns.
QString writePeerData(const QString& db, const QStringList& pos, const QString& path) {
    Connection con;
    con.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + db);
    if (Status s = con.open(); !s)
        abortRun(s.description());
    QJsonArray all;
    for (const QString& po : pos) {
        const auto header = POTables::readHeader(con, po);
        const auto lines = POTables::readLines(con, po);
        if (!header || !*header || !lines)
            abortRun(QStringLiteral("cannot read ") + po);
        const auto writes =
            headerCellWrites(**header, pageCountFor(qsizetype(lines->size())),
                             SheetAddresses::DetailSheet, SheetAddresses::AmountSheet);
        if (!writes)
            abortRun(writes.error().description);
        QJsonObject h;
        for (const CellWrite& w : *writes)
            h.insert((w.sheet == SheetAddresses::DetailSheet ? QStringLiteral("d_")
                                                             : QStringLiteral("a_")) +
                         w.address,
                     jsonOf(w.value));
        static const char* const keys[] = {"code",     "name1", "name2", "customerCode",
                                           "quantity", "price", "retail"};
        QJsonArray items;
        for (const POLine& line : *lines) {
            QJsonObject item;
            for (size_t i = 0; i < POLine::kItemColumns.size(); ++i)
                item.insert(QString::fromLatin1(keys[i]),
                            line.text(QString::fromUtf8(POLine::kItemColumns[i])));
            items.append(item);
        }
        all.append(QJsonObject{{QStringLiteral("po"), po},
                               {QStringLiteral("h"), h},
                               {QStringLiteral("lines"), items}});
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(all).toJson()) < 0)
        abortRun(QStringLiteral("cannot write ") + path);
    return path;
}

QString mb(qint64 kb) {
    return QString::number(kb / 1024.0, 'f', 0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // --tavlo-only: the tool's rows alone (no floor, no peer), to try its settings;
    // --offices N: the setting PRINT Offices for the tool's runs.
    const bool tavloOnly = args.removeAll(QStringLiteral("--tavlo-only")) > 0;
    QString officeLimit;
    if (const qsizetype at = args.indexOf(QStringLiteral("--offices")); at > 0) {
        officeLimit = args.value(at + 1);
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    if (args.size() < 2)
        abortRun(QStringLiteral(
            "usage: bench_Peers PEER_DIR [rounds] [--tavlo-only] [--offices N]"));
    g_peerDir = QDir(args.at(1)).absolutePath();
    if (!tavloOnly &&
        !QFile::exists(g_peerDir + QStringLiteral("/node_modules/carbone/package.json")))
        abortRun(QStringLiteral("no peer in ") + g_peerDir +
                 QStringLiteral(" (npm install carbone there)"));
    const int rounds = std::max(1, args.size() > 2 ? args.at(2).toInt() : 3);

    QTemporaryDir dir;
    if (!startBenchIn(dir))
        abortRun(QStringLiteral("no temporary folder"));
    const QString db = benchDatabase(dir.path());
    const QString sheets = benchSheetFolder(dir.path());
    const QString work = dir.path() + QStringLiteral("/peer");
    Status s = useBenchDatabase(dir.path(), kBigBatch, kLines);
    if (!s)
        abortRun(QStringLiteral("setup failed: ") + s.description());
    g_template = PrintSettings::installedTemplate();
    if (!QFile::exists(g_template))
        abortRun(QStringLiteral("no template at ") + g_template);

    QStringList big, small;
    for (int i = 1; i <= kBigBatch; ++i)
        (i <= kSmallBatch ? small : big) << poNumber(i);
    big = small + big;
    const QString bigData = writePeerData(db, big, dir.path() + QStringLiteral("/big.json"));
    const QString smallData = writePeerData(db, small, dir.path() + QStringLiteral("/small.json"));

    if (Status limit = WriteSetting(SettingKey::Offices, officeLimit); !limit)
        abortRun(limit.description());
    // A user's first print sets up the profile seed every later start copies; the
    // peers get no such help, and this is not timed.
    runTavlo({poNumber(1)}, false, sheets);

    struct Case {
        QString name;
        const QStringList* pos;
        QString data;
        bool pdfs;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("%1 POs to .xls").arg(kSmallBatch), &small, smallData, false},
        {QStringLiteral("%1 POs to .xls").arg(kBigBatch), &big, bigData, false},
        {QStringLiteral("%1 POs with PDFs").arg(kSmallBatch), &small, smallData, true},
        {QStringLiteral("%1 POs with PDFs").arg(kBigBatch), &big, bigData, true},
    };
    enum Who { Tavlo, Floor, Peer1, Peer3, TavloUnniced, WhoCount };
    // The tool's office as SharedOffice() makes it, but at the tool's own priority:
    // what running it below the windows costs a batch on a machine whose cores are
    // taken.
    WarmOffice unniced([] {
        UnoOfficeOptions options;
        options.seedFolder = OfficeSeed::defaultFolder();
        options.niceIncrement = 0;
        return MakeUnoOffice(options);
    });
    // [case][who] → the runs
    std::vector<std::array<std::vector<Run>, WhoCount>> runs(cases.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < cases.size(); ++c) {
            const Case& k = cases[c];
            const int n = int(k.pos->size());
            out << "round " << round + 1 << ": " << k.name << "\n";
            out.flush();
            runs[c][Tavlo].push_back(runTavlo(*k.pos, k.pdfs, sheets));
            if (tavloOnly)
                continue;
            runs[c][Floor].push_back(runFloor(n, k.pdfs, work));
            runs[c][Peer1].push_back(runPeer(k.data, 1, k.pdfs, work));
            runs[c][Peer3].push_back(runPeer(k.data, 3, k.pdfs, work));
            if (k.pos == &big)
                runs[c][TavloUnniced].push_back(runTavlo(*k.pos, k.pdfs, sheets, unniced, 0));
        }
    }

    const auto med = [&](size_t c, Who w) {
        std::vector<double> v;
        for (const Run& r : runs[c][w])
            v.push_back(r.ms);
        return median(v);
    };
    const auto peakOf = [&](Who w, qint64 Run::*field) {
        qint64 kb = 0;
        for (const auto& byWho : runs)
            for (const Run& r : byWho[w])
                kb = std::max(kb, r.*field);
        return kb;
    };
    const auto peak = [&](Who w) { return peakOf(w, &Run::officeKb); };
    const auto peakPss = [&](Who w) { return peakOf(w, &Run::officePssKb); };
    const auto most = [&](Who w) {
        int n = 0;
        for (const auto& byWho : runs)
            for (const Run& r : byWho[w])
                n = std::max(n, r.offices);
        return n;
    };
    if (tavloOnly) {
        out << "\n## Tavlo alone (median of " << rounds << " rounds; PRINT Offices \""
            << officeLimit << "\")\n";
        for (size_t c = 0; c < cases.size(); ++c) {
            std::vector<double> v;
            for (const Run& r : runs[c][Tavlo])
                v.push_back(r.ms);
            out << "| " << cases[c].name << " | " << QString::number(med(c, Tavlo) / 1000, 'f', 2)
                << " s | runs " << joined(v) << " |\n";
        }
        out << "peak memory of all offices: " << mb(peak(Tavlo)) << " MB resident, "
            << mb(peakPss(Tavlo)) << " MB proportional; at most " << most(Tavlo)
            << " offices at once\n";
        out.flush();
        SharedOffice().shutdown();
        return 0;
    }
    const auto sec = [](double ms) { return QString::number(ms / 1000, 'f', 2) + " s"; };
    // As the pool sees the machine: the cores this process may use.
    const OfficePool::Machine machine = OfficePool::thisMachine();
    const int cores = machine.cores;
    out << "\n## PO sheets side by side (median of " << rounds << " interleaved rounds; " << cores
        << " cores, " << machine.availableMemoryMb << " MB available; 45 lines, 3 pages per PO)\n";
    out << "| batch | Tavlo | floor | Carbone, 1 office | Carbone, 3 offices | Tavlo / Carbone-3 |"
           " Tavlo / floor |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (size_t c = 0; c < cases.size(); ++c)
        out << "| " << cases[c].name << " | " << sec(med(c, Tavlo)) << " | " << sec(med(c, Floor))
            << " | " << sec(med(c, Peer1)) << " | " << sec(med(c, Peer3)) << " | "
            << QString::number(med(c, Tavlo) / med(c, Peer3), 'f', 2) << " | "
            << QString::number(med(c, Tavlo) / med(c, Floor), 'f', 2) << " |\n";
    out << "| peak memory of all offices, resident (shared pages in each) | " << mb(peak(Tavlo))
        << " MB | " << mb(peak(Floor)) << " MB | " << mb(peak(Peer1)) << " MB | "
        << mb(peak(Peer3)) << " MB | | |\n";
    out << "| peak memory of all offices, proportional (shared pages split) | "
        << mb(peakPss(Tavlo)) << " MB | " << mb(peakPss(Floor)) << " MB | " << mb(peakPss(Peer1))
        << " MB | " << mb(peakPss(Peer3)) << " MB | | |\n";
    out << "| most offices at once | " << most(Tavlo) << " | " << most(Floor) << " | "
        << most(Peer1) << " | " << most(Peer3) << " | | |\n";
    for (size_t c = 0; c < cases.size(); ++c) {
        QStringList each;
        for (int w = 0; w < WhoCount; ++w) {
            std::vector<double> v;
            for (const Run& r : runs[c][w])
                v.push_back(r.ms);
            each << joined(v);
        }
        out << "runs of " << cases[c].name
            << " (ms; Tavlo / floor / 1 / 3 / Tavlo, office at the tool's priority): "
            << each.join(" / ") << "\n";
    }
    for (size_t c : {size_t(1), size_t(3)})
        out << cases[c].name
            << ", the office at the tool's priority (not nice +10): " << sec(med(c, TavloUnniced))
            << " (" << QString::number(med(c, Tavlo) / med(c, TavloUnniced), 'f', 2)
            << " x as long niced; for information)\n";
    out << "\n";
    const double big3 = med(1, Peer3), bigPdf3 = med(3, Peer3);
    if (cores >= 4) {
        target(med(1, Tavlo) <= kPeerRatioTarget * big3,
               QStringLiteral("100 POs to .xls <= %1 x Carbone with 3 offices (%2)")
                   .arg(kPeerRatioTarget)
                   .arg(med(1, Tavlo) / big3, 0, 'f', 2));
        target(med(3, Tavlo) <= kPeerRatioTarget * bigPdf3,
               QStringLiteral("100 POs with PDFs <= %1 x Carbone with 3 offices (%2)")
                   .arg(kPeerRatioTarget)
                   .arg(med(3, Tavlo) / bigPdf3, 0, 'f', 2));
    } else {
        out << "(fewer than 4 cores: the targets against Carbone with 3 offices do not apply)\n";
    }
    target(med(0, Tavlo) <= kTodaySmallSheetsMs,
           QStringLiteral("20 POs to .xls no slower than with one office (%1 <= %2 s)")
               .arg(med(0, Tavlo) / 1000, 0, 'f', 2)
               .arg(kTodaySmallSheetsMs / 1000, 0, 'f', 2));
    target(med(2, Tavlo) <= kTodaySmallPdfsMs,
           QStringLiteral("20 POs with PDFs no slower than with one office (%1 <= %2 s)")
               .arg(med(2, Tavlo) / 1000, 0, 'f', 2)
               .arg(kTodaySmallPdfsMs / 1000, 0, 'f', 2));
    target(peak(Tavlo) > 0 && peak(Tavlo) <= kOfficeMemoryTargetMb * 1024,
           QStringLiteral("peak memory of all of Tavlo's offices <= %1 MB (%2 MB)")
               .arg(kOfficeMemoryTargetMb)
               .arg(mb(peak(Tavlo))));
    out.flush();
    return g_failed ? 1 : 0;
}
