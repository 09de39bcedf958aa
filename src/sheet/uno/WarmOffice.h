#pragma once

#include "sheet/uno/Office.h"
#include "sheet/uno/UnoOffice.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class UnoOffice;

// One office process kept warm for every PO sheet of a batch and the batches that
// follow: each generation still opens a fresh document from the template and closes
// it, leaving nothing of it in the office. The office is replaced by a fresh one
// after a set number of documents (its memory grows with each) and after any
// failure, is shut down when idle, and never outlives the tool. The office that
// replaces one at its quota is started in the background while the last document of
// the old one is made, so that no document waits for a start in mid-batch.
struct WarmOfficeOptions {
    int documentsPerOffice = 50;
    // Zero: never ended for being idle, the owner ends it. An office driven from a
    // thread of its own (one of a batch's extra offices) has no timer to run it.
    std::chrono::milliseconds idleShutdown{std::chrono::minutes(3)};
    // True once the tool is told to end: from then on every document call and every
    // open fails at once (ErrorCode::Interrupted), so that the work under way stops at
    // its next office call and cleans up after itself as after any failure.
    std::function<bool()> stopRequested;
    // Also replaced once the office's own memory (what it holds privately, not the
    // libraries every office shares) passes this many KiB after a document (0: no
    // such quota), its successor started once three quarters of it are reached: an
    // office keeps part of what each PDF export took, and several offices at once
    // would otherwise add up to far more than one.
    qint64 privateMemoryKb = 0;
};

class WarmOffice : public QObject, public Office {
public:
    using Factory = std::function<std::unique_ptr<UnoOffice>()>;
    explicit WarmOffice(Factory factory, WarmOfficeOptions options = {});
    ~WarmOffice() override;

    Result<std::unique_ptr<OfficeDocument>> openDocument(const QString& path, int sheets) override;
    // Ends the office and everything it started; the next document starts a fresh one.
    void shutdown();

    // Starts the office in the background, so that the first open() does not wait
    // for it; open() takes over a start still under way.
    void prestart();

    bool isRunning();
    qint64 officePid(); // -1 while none runs
    Result<int> openDocumentCount();
    int documentsServed() const { return m_served; }
    bool stopping() const { return m_options.stopRequested && m_options.stopRequested(); }
    // What a refused call gives while stopping.
    static Status interrupted();

private:
    friend class WarmDocument;
    void documentClosed(bool failed);
    void replaceOffice();
    void startNextOffice();
    void dropNextOffice();
    void endIdleOffice();
    void joinPrestart();
    // The idle timer, for an office that has one (idleShutdown above zero).
    void startIdleTimer();
    void stopIdleTimer();
    void checkMemory();

    Factory m_factory;
    WarmOfficeOptions m_options;
    std::unique_ptr<UnoOffice> m_office;
    std::thread m_prestart;
    // The successor of m_office, starting or started on m_nextStart.
    std::unique_ptr<UnoOffice> m_next;
    std::thread m_nextStart;
    QTimer m_idle;
    int m_served = 0; // documents opened by the current office
    int m_open = 0;   // documents open now
    bool m_failed = false;
    bool m_full = false; // past its memory quota: replaced at the next open
};

// The tool's warm office; created on first use, ended when the application ends. It
// stops serving once the tool caught a termination signal (TerminationSignals).
WarmOffice& SharedOffice();
// Starts the tool's office in the background (e.g. when the result list opens).
void PrestartSharedOffice();

// One more office for the sheets of a big batch, made as the tool's own (a private
// profile from the seed, the same deadlines and document quota, refusing its calls
// once the tool is told to end, and also once abandoned says so), started at once in
// the background. It is driven, and ended, only by the thread that made it, and never
// ends for being idle: its owner ends it with the batch.
// niceIncrement as UnoOfficeOptions has it.
std::unique_ptr<WarmOffice> MakeBatchOffice(const std::function<bool()>& abandoned,
                                            int niceIncrement = UnoOfficeOptions{}.niceIncrement);
