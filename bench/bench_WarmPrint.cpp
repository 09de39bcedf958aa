// A PO printed from the detail window with the tool's office already warm: from the
// press of "PO印刷" to the moment the real CUPS queue TavloPDF (cups-pdf) accepted the
// job, for a PO of 45 lines. The window is the tool's own (POFrm over the tool's
// print parts, the shared office, a SQLite database, the user's settings store);
// the only thing added is a wrapper around its PDF printer that notes the time the
// real submission returned its job id. A print before the runs, untimed, warms the
// office. Each run prints a PO of its own, as a clerk prints each PO once.
//
// Then the same presses with every part of the print timed (reading the PO and the
// settings, each office call, the event pump, the submission, the history line), to
// show where the time goes up to the job and after it.
//
// Prints every run, a table and PASS/FAIL per target; exits 1 when a target fails,
// 2 when a run itself failed (a box shown, no job, no sheet file).
//
//   bench_WarmPrint [runs]     (default 5)

#include "BenchDatabase.h"
#include "BenchFigures.h"
#include "BenchUser.h"
#include "app/SharedPrinting.h"
#include "data/DemoDatabase.h"
#include "detail/POFrm.h"
#include "print/PrintSettings.h"
#include "print/SheetPrinter.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

constexpr double kTargetMs = 500;
constexpr int kLines = 45;
const QString kPrinter = QStringLiteral("TavloPDF ON cups-pdf:/");

QTextStream out(stdout);

void row(const QString& figure, const QString& value, const QString& unit, const QString& note) {
    benchRow(out, figure, value, unit, note);
}

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_WarmPrint: " << what << "\n";
    out.flush();
    SharedOffice().shutdown();
    std::exit(2);
}

QString poNumber(int n) {
    return QStringLiteral("SY%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Every box the window shows is a failed run: a print that works shows none.
class BenchSeam : public MessageSeam {
public:
    void inform(QWidget*, const QString& text) override { shown << text; }
    void failure(QWidget*, const QString& lead, const Error& error) override {
        shown << FailureText(lead, error);
    }
    QString browseForFolder(const QString&, QWidget*) override { return QString(); }
    QStringList shown;
};

// The time of one press: the clock starts just before the click; each part adds
// the time spent inside it, under its name, and the moments noted are read off it.
struct Press {
    QElapsedTimer clock;
    double jobAt = -1;    // the submission returned a job id
    double returned = -1; // the click handler returned
    int job = 0;
    std::map<QString, double> beforeJob; // ms spent in each part before the job id
    std::map<QString, double> afterJob;  // and after it
    void add(const QString& part, double spent) {
        (jobAt < 0 ? beforeJob : afterJob)[part] += spent;
    }
    double now() const { return clock.nsecsElapsed() / 1e6; }
};
Press* g_press = nullptr;

template <typename F> auto timed(const QString& part, F f) {
    QElapsedTimer t;
    t.start();
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        if (g_press)
            g_press->add(part, t.nsecsElapsed() / 1e6);
    } else {
        auto r = f();
        if (g_press)
            g_press->add(part, t.nsecsElapsed() / 1e6);
        return r;
    }
}

// The parts, in the order a print reaches them.
const QString kReadPO = QStringLiteral("read the PO");
const QString kSettings = QStringLiteral("read the settings");
const QString kOpen = QStringLiteral("office: open the template's copy");
const QString kFill = QStringLiteral("office: fill (copy sheets, blocks)");
const QString kPump = QStringLiteral("event pump between lines");
const QString kStore = QStringLiteral("office: store the .xls");
const QString kExport = QStringLiteral("office: export the PDF");
const QString kClose = QStringLiteral("office: close the document");
const QString kSubmit = QStringLiteral("CUPS: check queue, submit PDF");
const QString kHistory = QStringLiteral("history line");
const QStringList kParts = {kReadPO, kSettings, kOpen,  kFill,   kPump,
                            kStore,  kExport,   kClose, kSubmit, kHistory};

class TimedDocument : public SheetDocument {
public:
    explicit TimedDocument(std::unique_ptr<SheetDocument> doc) : m_doc(std::move(doc)) {}
    Result<int> sheetCount() override {
        return timed(kFill, [&] { return m_doc->sheetCount(); });
    }
    Status copySheetToEnd(int sheet) override {
        return timed(kFill, [&] { return m_doc->copySheetToEnd(sheet); });
    }
    Status setBlocks(const QVector<BlockWrite>& blocks) override {
        return timed(kFill, [&] { return m_doc->setBlocks(blocks); });
    }
    Status store() override {
        return timed(kStore, [&] { return m_doc->store(); });
    }
    Status exportPdf(const QString& path) override {
        return timed(kExport, [&] { return m_doc->exportPdf(path); });
    }
    void close() override {
        timed(kClose, [&] { m_doc->close(); });
    }

private:
    std::unique_ptr<SheetDocument> m_doc;
};

class TimedOffice : public SheetOffice {
public:
    explicit TimedOffice(SheetOffice& office) : m_office(office) {}
    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int sheets) override {
        auto doc = timed(kOpen, [&] { return m_office.openForSheets(path, sheets); });
        if (!doc)
            return doc.error();
        return std::unique_ptr<SheetDocument>(new TimedDocument(std::move(doc).value()));
    }

private:
    SheetOffice& m_office;
};

// The tool's own parts; the PDF printer notes when the real submission returned.
PrintPass::Parts stampedParts() {
    PrintPass::Parts parts = SharedPrintParts();
    parts.printPdf = [](const QString& printer, const QString& pdf,
                        const QString& title) -> Result<int> {
        Result<int> job = SheetPrinter::printPdf(printer, pdf, title);
        if (g_press) {
            g_press->jobAt = g_press->now();
            g_press->job = job ? *job : 0;
        }
        return job;
    };
    return parts;
}

// The same with every part timed as well.
PrintPass::Parts timedParts(TimedOffice& office) {
    PrintPass::Parts parts = SharedPrintParts();
    const PrintPass::Parts own = parts;
    parts.office = &office;
    parts.readPO = [own](const QString& po) {
        return timed(kReadPO, [&] { return own.readPO(po); });
    };
    parts.readSettings = [own] { return timed(kSettings, [&] { return own.readSettings(); }); };
    parts.pump = [own] { timed(kPump, [&] { own.pump(); }); };
    parts.record = [own](const PrintReport& r) {
        return timed(kHistory, [&] { return own.record(r); });
    };
    parts.printPdf = [](const QString& printer, const QString& pdf,
                        const QString& title) -> Result<int> {
        Result<int> job =
            timed(kSubmit, [&] { return SheetPrinter::printPdf(printer, pdf, title); });
        if (g_press) {
            g_press->jobAt = g_press->now();
            g_press->job = job ? *job : 0;
        }
        return job;
    };
    return parts;
}

// Opens the detail window on the PO, as the result list does, and presses "PO印刷".
Press pressPrint(const PrintPass::Parts& parts, const QString& po, const QString& folder,
                 BenchSeam& seam) {
    const QString sheet = folder + QLatin1Char('/') + po + QStringLiteral(".xls");
    QFile::remove(sheet);
    POFrm& window = DefaultInstance<POFrm>::show(parts);
    window.GetPOContents(po);
    QCoreApplication::processEvents();
    if (!seam.shown.isEmpty())
        abortRun(QStringLiteral("opening %1 showed a box:\n").arg(po) + seam.shown.join("\n"));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("CmdPrint"));
    if (!button)
        abortRun(QStringLiteral("the detail window has no button CmdPrint"));

    Press press;
    g_press = &press;
    press.clock.start();
    button->click();
    press.returned = press.now();
    g_press = nullptr;
    // The window closes itself once its print is done; it goes with the deferred
    // deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    if (!seam.shown.isEmpty())
        abortRun(QStringLiteral("printing %1 showed a box:\n").arg(po) + seam.shown.join("\n"));
    if (press.jobAt < 0 || press.job <= 0)
        abortRun(QStringLiteral("printing %1 gave no job id").arg(po));
    if (!QFile::exists(sheet))
        abortRun(QStringLiteral("printing %1 left no sheet file").arg(po));
    if (DefaultInstance<POFrm>::isLoaded())
        abortRun(QStringLiteral("the detail window stayed open after printing %1").arg(po));
    return press;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, args.size() > 1 ? args.at(1).toInt() : 5);

    QTemporaryDir dir;
    if (!startBenchIn(dir))
        abortRun(QStringLiteral("no temporary folder"));
    const QString db = benchDatabase(dir.path());
    const QString sheets = benchSheetFolder(dir.path());

    // One PO to warm the office, one for each timed press, each timed breakdown and
    // each press with no office running.
    const int pos = 1 + 3 * runs;
    Status s = useBenchDatabase(dir.path(), pos, kLines, kPrinter);
    if (!s)
        abortRun(QStringLiteral("setup failed: ") + s.description());
    if (!QFile::exists(PrintSettings::installedTemplate()))
        abortRun(QStringLiteral("no template at ") + PrintSettings::installedTemplate());

    BenchSeam seam;
    SetMessageSeam(&seam);

    // The office warm, as after the clerk's first print of the day.
    {
        QElapsedTimer t;
        t.start();
        pressPrint(stampedParts(), poNumber(1), sheets, seam);
        out << "warm-up print (office start included): " << ms(t.nsecsElapsed() / 1e6) << " ms\n";
        out.flush();
    }

    std::vector<double> jobMs, returnMs;
    for (int run = 0; run < runs; ++run) {
        const Press p = pressPrint(stampedParts(), poNumber(2 + run), sheets, seam);
        jobMs.push_back(p.jobAt);
        returnMs.push_back(p.returned);
        out << "run " << run + 1 << ": press to job " << p.job << " accepted " << ms(p.jobAt)
            << " ms, handler returned " << ms(p.returned) << " ms\n";
        out.flush();
    }

    // Where the time goes: the same presses with every part timed.
    TimedOffice timedOffice(SharedOffice());
    std::map<QString, std::vector<double>> before, after;
    std::vector<double> timedJobMs, timedReturnMs, restBefore, restAfter;
    for (int run = 0; run < runs; ++run) {
        const Press p = pressPrint(timedParts(timedOffice), poNumber(2 + runs + run), sheets, seam);
        timedJobMs.push_back(p.jobAt);
        timedReturnMs.push_back(p.returned);
        double inParts = 0;
        for (const auto& [part, spent] : p.beforeJob) {
            before[part].push_back(spent);
            inParts += spent;
        }
        restBefore.push_back(p.jobAt - inParts);
        inParts = 0;
        for (const auto& [part, spent] : p.afterJob) {
            after[part].push_back(spent);
            inParts += spent;
        }
        restAfter.push_back(p.returned - p.jobAt - inParts);
        out << "timed run " << run + 1 << ": job " << p.job << " accepted " << ms(p.jobAt)
            << " ms, handler returned " << ms(p.returned) << " ms\n";
        out.flush();
    }

    // The same press after the office ended (idle for minutes, or the first print of
    // the day with the profile seed made): the start is part of it.
    std::vector<double> coldMs;
    for (int run = 0; run < runs; ++run) {
        SharedOffice().shutdown();
        const Press p = pressPrint(stampedParts(), poNumber(2 + 2 * runs + run), sheets, seam);
        coldMs.push_back(p.jobAt);
        out << "cold run " << run + 1 << ": press to job " << p.job << " accepted " << ms(p.jobAt)
            << " ms\n";
        out.flush();
    }
    SharedOffice().shutdown();
    SetMessageSeam(nullptr);

    const double jobMed = median(jobMs);
    out << "\n## Warm print from the detail window, PO of " << kLines << " lines (median of "
        << runs << " runs)\n";
    row(QStringLiteral("figure"), QStringLiteral("value"), QString(), QStringLiteral("note"));
    row(QStringLiteral("PO印刷 pressed to job accepted by TavloPDF"), ms(jobMed),
        QStringLiteral("ms"),
        QStringLiteral("target <= %1; runs %2").arg(kTargetMs).arg(joined(jobMs)));
    row(QStringLiteral("PO印刷 pressed to its handler returned"), ms(median(returnMs)),
        QStringLiteral("ms"),
        QStringLiteral("history line, busy window gone, window closing; runs %1")
            .arg(joined(returnMs)));
    row(QStringLiteral("PO印刷 with no office running, to job"), ms(median(coldMs)),
        QStringLiteral("ms"),
        QStringLiteral("for information: the office's start included; runs %1")
            .arg(joined(coldMs)));
    row(QStringLiteral("timed: pressed to job accepted"), ms(median(timedJobMs)),
        QStringLiteral("ms"), QStringLiteral("every part timed; runs %1").arg(joined(timedJobMs)));
    for (const QString& part : kParts)
        if (before.count(part))
            row(QStringLiteral("  ") + part, ms(median(before[part])), QStringLiteral("ms"),
                QStringLiteral("runs %1").arg(joined(before[part])));
    row(QStringLiteral("  the rest"), ms(median(restBefore)), QStringLiteral("ms"),
        QStringLiteral("busy window, checks, work folders, renames; runs %1")
            .arg(joined(restBefore)));
    row(QStringLiteral("timed: pressed to handler returned"), ms(median(timedReturnMs)),
        QStringLiteral("ms"), QStringLiteral("runs %1").arg(joined(timedReturnMs)));
    for (const QString& part : kParts)
        if (after.count(part))
            row(QStringLiteral("  after the job: ") + part, ms(median(after[part])),
                QStringLiteral("ms"), QStringLiteral("runs %1").arg(joined(after[part])));
    row(QStringLiteral("  after the job: the rest"), ms(median(restAfter)), QStringLiteral("ms"),
        QStringLiteral("busy window gone, window closing; runs %1").arg(joined(restAfter)));
    out << "\n";
    const bool pass = jobMed <= kTargetMs;
    out << (pass ? "PASS" : "FAIL")
        << " warm print: PO印刷 pressed to job accepted <= " << kTargetMs << " ms, PO of " << kLines
        << " lines (" << ms(jobMed) << ")\n";
    out.flush();
    return pass ? 0 : 1;
}
