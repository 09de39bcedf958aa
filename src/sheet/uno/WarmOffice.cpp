#include "sheet/uno/WarmOffice.h"

#include "sheet/uno/OfficeSeed.h"
#include "sheet/uno/UnoOffice.h"
#include "shell/Log.h"
#include "shell/TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>

// A document of the warm office: forwards every call and tells the office about
// failures and the close, so that it can decide when to start afresh.
class WarmDocument : public OfficeDocument {
public:
    WarmDocument(WarmOffice* owner, std::unique_ptr<OfficeDocument> doc)
        : m_owner(owner), m_doc(std::move(doc)) {}
    // Dropping the document without close() still reports to the owner, so its count of open
    // documents comes down. The owner must outlive the document.
    ~WarmDocument() override { close(); }

    Result<int> sheetCount() override {
        return forward([&] { return m_doc->sheetCount(); });
    }
    Status copySheetToEnd(int sheet) override {
        return forward([&] { return m_doc->copySheetToEnd(sheet); });
    }
    Status setBlock(int sheet, const QString& topLeft, const CellBlock& values) override {
        return forward([&] { return m_doc->setBlock(sheet, topLeft, values); });
    }
    Status setBlocks(const QVector<BlockWrite>& blocks) override {
        return forward([&] { return m_doc->setBlocks(blocks); });
    }
    Status setCell(int sheet, const QString& address, const CellValue& value) override {
        return forward([&] { return m_doc->setCell(sheet, address, value); });
    }
    Status clearRanges(int sheet, const QStringList& ranges) override {
        return forward([&] { return m_doc->clearRanges(sheet, ranges); });
    }
    Status store() override {
        return forward([&] { return m_doc->store(); });
    }
    Status storeCopy(const QString& path) override {
        return forward([&] { return m_doc->storeCopy(path); });
    }
    Status exportPdf(const QString& path) override {
        return forward([&] { return m_doc->exportPdf(path); });
    }
    void close() override {
        if (!m_doc)
            return;
        m_doc->close();
        // The wrapped document goes first, because documentClosed may ask the office how many
        // documents it still holds. The null pointer also makes a second close() do nothing.
        m_doc.reset();
        m_owner->documentClosed(m_failed);
    }
    Result<CellValue> cell(int sheet, const QString& address) override {
        return forward([&] { return m_doc->cell(sheet, address); });
    }
    Result<QStringList> sheetNames() override {
        return forward([&] { return m_doc->sheetNames(); });
    }

private:
    // Closing is always let through: it is how a stopped generation cleans up.
    template <typename F> auto forward(F call) -> decltype(call()) {
        // A refused call counts as a failure too: the document may be half written, so its office
        // is not reused.
        if (m_owner->stopping()) {
            m_failed = true;
            return decltype(call())(WarmOffice::interrupted());
        }
        return check(call());
    }
    Status check(Status s) {
        // One failure sticks, even if later calls on the document succeed.
        m_failed = m_failed || !s;
        return s;
    }
    template <typename T> Result<T> check(Result<T> r) {
        m_failed = m_failed || !r;
        return r;
    }

    WarmOffice* m_owner;
    std::unique_ptr<OfficeDocument> m_doc;
    bool m_failed = false;
};

WarmOffice::WarmOffice(Factory factory, WarmOfficeOptions options)
    : m_factory(std::move(factory)), m_options(options) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_options.idleShutdown);
    connect(&m_idle, &QTimer::timeout, this, &WarmOffice::endIdleOffice);
}

WarmOffice::~WarmOffice() {
    shutdown();
}

void WarmOffice::joinPrestart() {
    if (m_prestart.joinable())
        m_prestart.join();
}

void WarmOffice::replaceOffice() {
    joinPrestart();
    if (m_office) {
        // An office that ends mid-batch is worth a line: a failing office shows as a
        // run of these in the journal.
        if (m_failed)
            qCInfo(lcOffice) << "restarting the office: the last document failed in it";
        else
            qCInfo(lcOffice).nospace()
                << "restarting the office: it has served " << m_served << " documents";
    }
    m_office.reset(); // ends the office and removes its profile
    if (m_next) {
        // Its start goes on as a prestart's would; the next open takes it over.
        m_office = std::move(m_next);
        m_prestart = std::move(m_nextStart);
    } else {
        m_office = m_factory();
    }
    m_served = 0;
    m_failed = false;
    m_full = false;
}

Status WarmOffice::interrupted() {
    return Status::fail(ErrorCode::Interrupted,
                        QStringLiteral("終了の指示を受けたため、処理を中断しました。"));
}

Result<std::unique_ptr<OfficeDocument>> WarmOffice::openDocument(const QString& path, int sheets) {
    if (stopping())
        return interrupted().error();
    stopIdleTimer();
    if (!m_office || m_failed || m_full || m_served >= m_options.documentsPerOffice)
        replaceOffice();
    auto doc = m_office->openDocument(path, sheets);
    if (!doc) {
        m_failed = true;
        if (m_open == 0)
            startIdleTimer();
        return doc.error();
    }
    ++m_served;
    ++m_open;
    if (m_served >= m_options.documentsPerOffice)
        startNextOffice();
    return std::unique_ptr<OfficeDocument>(new WarmDocument(this, std::move(doc).value()));
}

void WarmOffice::startNextOffice() {
    if (m_next || stopping())
        return;
    m_next = m_factory();
    UnoOffice* next = m_next.get();
    // A start that fails here is tried again, and told, by the open that needs it.
    m_nextStart = std::thread([next] { next->start().ignore(); });
}

// A successor still starting gives up at once: waiting for it would only delay the end.
void WarmOffice::dropNextOffice() {
    if (m_next)
        m_next->abandonStart();
    // The thread must be joined before the office it uses is shut down and freed.
    if (m_nextStart.joinable())
        m_nextStart.join();
    if (m_next)
        m_next->shutdown();
    m_next.reset();
}

void WarmOffice::documentClosed(bool failed) {
    --m_open;
    if (failed)
        m_failed = true;
    // A document the office still holds after its close would pile up over a batch.
    if (m_open == 0 && !m_failed && m_office) {
        auto left = m_office->openDocumentCount();
        if (!left || *left != 0)
            m_failed = true;
    }
    if (m_open == 0 && !m_failed)
        checkMemory();
    if (m_open == 0)
        startIdleTimer();
}

void WarmOffice::checkMemory() {
    if (m_options.privateMemoryKb <= 0 || !m_office)
        return;
    const qint64 pid = m_office->pid();
    if (pid <= 0)
        return;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return;
    qint64 kb = -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            kb = line.mid(8).trimmed().split(' ').value(0).toLongLong();
    if (kb < 0)
        return;
    if (kb >= m_options.privateMemoryKb) {
        qCInfo(lcOffice).nospace() << "restarting the office: it holds " << kb / 1024
                                   << " MB of its own after " << m_served << " documents";
        m_full = true;
    }
    if (kb * 4 >= m_options.privateMemoryKb * 3)
        startNextOffice();
}

void WarmOffice::stopIdleTimer() {
    if (m_options.idleShutdown.count() > 0)
        m_idle.stop();
}

void WarmOffice::startIdleTimer() {
    if (m_options.idleShutdown.count() > 0)
        m_idle.start();
}

void WarmOffice::endIdleOffice() {
    if (isRunning())
        qCInfo(lcOffice).nospace()
            << "ending the office: idle for " << m_options.idleShutdown.count() / 1000.0 << " s";
    shutdown();
}

void WarmOffice::shutdown() {
    stopIdleTimer();
    joinPrestart();
    dropNextOffice();
    if (m_office)
        m_office->shutdown();
    m_office.reset();
    m_served = 0;
    m_failed = false;
}

void WarmOffice::prestart() {
    if (m_prestart.joinable() || stopping())
        return;
    if (!m_office || m_failed || m_served >= m_options.documentsPerOffice)
        replaceOffice();
    if (!m_prestart.joinable()) {
        UnoOffice* office = m_office.get();
        // As the successor's: a failed start is tried again by the open that needs it.
        m_prestart = std::thread([office] { office->start().ignore(); });
    }
    startIdleTimer();
}

bool WarmOffice::isRunning() {
    return m_office && m_office->isRunning();
}

qint64 WarmOffice::officePid() {
    return m_office ? m_office->pid() : -1;
}

Result<int> WarmOffice::openDocumentCount() {
    // No office counts as no documents, and asking does not start one.
    if (!m_office)
        return 0;
    return m_office->openDocumentCount();
}

namespace {
WarmOffice* g_shared = nullptr;

void endSharedOffice() {
    delete g_shared;
    g_shared = nullptr;
}

// A fresh office holds about 35 MB of its own; with PDFs it keeps about 4 MB more
// for each document.
constexpr qint64 kBatchOfficeMemoryKb = 80 * 1024;

WarmOffice::Factory toolOffices(const std::function<bool()>& stop,
                                int niceIncrement = UnoOfficeOptions{}.niceIncrement) {
    return [stop, niceIncrement] {
        UnoOfficeOptions unoOptions;
        unoOptions.cancelled = stop;
        unoOptions.niceIncrement = niceIncrement;
        unoOptions.seedFolder = OfficeSeed::defaultFolder();
        return MakeUnoOffice(unoOptions);
    };
}
} // namespace

std::unique_ptr<WarmOffice> MakeBatchOffice(const std::function<bool()>& abandoned,
                                            int niceIncrement) {
    const auto stop = [abandoned] {
        return TerminationSignals::received() != 0 || (abandoned && abandoned());
    };
    WarmOfficeOptions options;
    options.stopRequested = stop;
    options.idleShutdown = std::chrono::milliseconds(0);
    options.privateMemoryKb = kBatchOfficeMemoryKb;
    auto office = std::make_unique<WarmOffice>(toolOffices(stop, niceIncrement), options);
    office->prestart();
    return office;
}

WarmOffice& SharedOffice() {
    if (!g_shared) {
        const auto stop = [] { return TerminationSignals::received() != 0; };
        WarmOfficeOptions options;
        options.stopRequested = stop;
        g_shared = new WarmOffice(toolOffices(stop), options);
        // Ends the office before the application object goes, while timers and
        // threads can still be wound down in order.
        qAddPostRoutine(endSharedOffice);
    }
    return *g_shared;
}

void PrestartSharedOffice() {
    SharedOffice().prestart();
}
