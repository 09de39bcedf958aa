// The result list while a batch prints: the time from a key press (Down or Up in the
// list, posted as the window system would hand it over) until the list has drawn
// the moved row, measured over and over while a 100-PO batch of 45 lines per PO runs
// on the tool's office through the windows' print pass, against the same without a
// batch. The batch runs where the windows run it, on the window thread delivering
// pending events after every line and page it writes; another list (or the
// detail window) is what a clerk works in meanwhile. Prints a table; no target of
// its own (a press shown within 100 ms feels immediate).
//
//   bench_ListResponse [cores] [pdf]   cores: run tool and office on that many cores
//                                      only (0: all), as on a small machine; pdf: the
//                                      PDF kept beside each sheet as well

#include "BenchDatabase.h"
#include "BenchFigures.h"
#include "BenchUser.h"
#include "app/ToolPrinting.h"
#include "data/DemoDatabase.h"
#include "print/PrintPass.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

constexpr int kBatch = 100;
constexpr int kLines = 45;
constexpr int kIdlePresses = 30;

QTextStream out(stdout);

[[noreturn]] void abortRun(const QString& what) {
    out << "bench_ListResponse: " << what << "\n";
    out.flush();
    SharedOffice().shutdown();
    std::exit(2);
}

using Clock = std::chrono::steady_clock;

// Presses keys into the view from a thread of its own, one at a time: the next only
// once the last has been drawn, at least a gap later. The window thread notes when
// the moved row was drawn.
class KeyProbe : public QObject {
public:
    explicit KeyProbe(QTableView* view) : m_view(view) {
        view->viewport()->installEventFilter(this);
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { m_moved = true; });
    }
    ~KeyProbe() override { stop(); }

    void start() {
        m_stop = false;
        m_thread = std::thread([this] {
            bool down = true;
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
                if (m_pendingSince.load() != 0)
                    continue;
                m_moved = false;
                m_pendingSince = Clock::now().time_since_epoch().count();
                const auto key = down ? Qt::Key_Down : Qt::Key_Up;
                down = !down;
                QCoreApplication::postEvent(m_view,
                                            new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                QCoreApplication::postEvent(m_view,
                                            new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
            }
        });
    }
    void stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
    }
    std::vector<double> takeLatencies() {
        std::vector<double> v;
        std::swap(v, m_latencies);
        return v;
    }
    // Between phases, the probe stopped: a press still on its way counts for none.
    void reset() {
        m_latencies.clear();
        m_pendingSince = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_moved) {
            const qint64 since = m_pendingSince.load();
            if (since != 0) {
                const qint64 now = Clock::now().time_since_epoch().count();
                m_latencies.push_back(
                    std::chrono::duration<double, std::milli>(Clock::duration(now - since))
                        .count());
                m_moved = false;
                m_pendingSince = 0;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_view;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_moved{false};
    std::atomic<qint64> m_pendingSince{0};
    std::vector<double> m_latencies; // window thread only
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int cores = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool pdfs = argc > 2 && std::strcmp(argv[2], "pdf") == 0;
    if (cores > 0) {
        // Inherited by the office the tool starts.
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < cores; ++i)
            CPU_SET(i, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            abortRun(QStringLiteral("cannot keep to %1 cores").arg(cores));
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!startBenchIn(dir))
        abortRun(QStringLiteral("no temporary folder"));
    const QString db = benchDatabase(dir.path());
    const QString sheets = benchSheetFolder(dir.path());
    Status s = useBenchDatabase(dir.path(), kBatch, kLines);
    if (s)
        s = WriteSetting(QStringLiteral("DIRSET"), QStringLiteral("PDFCOPY"),
                         pdfs ? QStringLiteral("1") : QStringLiteral("0"));
    if (!s)
        abortRun(QStringLiteral("setup failed: ") + s.description());

    const WindowPrinting printing = ToolPrinting();
    POListFrm list(printing);
    list.show();
    list.DataSearch(kBenchCustomerCode, kBenchCustomerName, QString(), QString());
    if (list.rowStore()->rowCount() != kBatch)
        abortRun(QStringLiteral("the list shows %1 POs").arg(list.rowStore()->rowCount()));
    QTableView* view = list.grid()->viewOf(RowStore::ColDone - 1);
    view->setFocus();
    view->setCurrentIndex(list.rowStore()->index(0, RowStore::ColDone - 1));
    KeyProbe probe(view);

    // Without a batch, once the office the list starts is up.
    QElapsedTimer t;
    t.start();
    while (!SharedOffice().isRunning() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.start();
    while (probe.takeLatencies().empty() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<double> idle;
    t.start();
    while (int(idle.size()) < kIdlePresses && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (double v : probe.takeLatencies())
            idle.push_back(v);
    }
    probe.stop();
    probe.reset();

    // The batch on the window thread, as the list's "印刷" runs it (sheets saved, no
    // printer set, no marks).
    std::vector<PrintPass::Item> items;
    for (int r = 0; r < kBatch; ++r)
        items.push_back({list.rowStore()->text(r, RowStore::ColPONumber), true, false});
    probe.start();
    t.start();
    const PrintPass::Outcome outcome = PrintPass(printing.parts).run(items);
    const double batchMs = t.nsecsElapsed() / 1e6;
    probe.stop();
    const std::vector<double> during = probe.takeLatencies();
    SharedOffice().shutdown();
    if (const auto failed = outcome.failure())
        abortRun(QStringLiteral("the batch failed at ") + failed->poNumber);
    if (int(outcome.reports.size()) != kBatch)
        abortRun(QStringLiteral("the batch made %1 sheets").arg(outcome.reports.size()));

    const auto row = [](const QString& figure, double v, const QString& note) {
        benchRow(out, figure, ms(v), QStringLiteral("ms"), note);
    };
    out << "\n## Result list during a batch (" << (cores > 0 ? cores : QThread::idealThreadCount())
        << " cores; office "
        << "nice +10; " << QGuiApplication::platformName() << ")\n";
    benchRow(out, QStringLiteral("figure"), QStringLiteral("value"), QString(),
             QStringLiteral("note"));
    row(QStringLiteral("key press to row drawn, no batch: median"), median(idle),
        QStringLiteral("%1 presses").arg(idle.size()));
    row(QStringLiteral("key press to row drawn, no batch: 95th pct"), percentile(idle, 0.95),
        QString());
    row(QStringLiteral("key press to row drawn, in batch: median"), median(during),
        QStringLiteral("%1 presses over the %2-PO batch").arg(during.size()).arg(kBatch));
    row(QStringLiteral("key press to row drawn, in batch: 95th pct"), percentile(during, 0.95),
        QString());
    row(QStringLiteral("key press to row drawn, in batch: worst"), percentile(during, 1.0),
        QString());
    row(QStringLiteral("the batch: 100 POs x 45 lines"), batchMs,
        QStringLiteral("%1 ms/PO, with the presses").arg(ms(batchMs / kBatch)));
    out.flush();
    return 0;
}
