#include "print/SheetsAhead.h"

#include <algorithm>
#include <chrono>

namespace {
// How often the caller's events are delivered while it waits for a worker.
constexpr std::chrono::milliseconds kPumpEvery{15};
} // namespace

PrintReport FinishPrepared(const SheetGenerator& own, const PreparedSheet& prepared,
                           Result<MadeSheet> made) {
    if (!prepared.job)
        return prepared.report;
    PrintReport report = own.finish(*prepared.job, std::move(made));
    report.printSkipped = prepared.skip;
    report.noLines = prepared.noLines;
    return report;
}

SheetsAhead::SheetsAhead(int total, Prepare prepare, const SheetGenerator& own,
                         const SheetWorkers::OfficeMaker& moreOffices, int workers,
                         std::function<void()> pump)
    : m_total(total), m_prepare(std::move(prepare)), m_own(own), m_pump(std::move(pump)),
      // Enough read ahead that no office waits for the next PO while one of them
      // takes longer over a big one; what a stop leaves unused stays small.
      m_window(2 * (workers + 1)), m_prepared(size_t(total)), m_ownMade(size_t(total)),
      m_workers(moreOffices, workers) {}

void SheetsAhead::prepareUpTo(int end) {
    end = std::min(end, m_total);
    for (; m_preparedCount < end; ++m_preparedCount) {
        const int index = m_preparedCount;
        PreparedSheet& prepared = m_prepared[size_t(index)];
        prepared = m_prepare(index);
        if (prepared.job)
            m_workers.add(index, prepared.job);
    }
}

Result<MadeSheet> SheetsAhead::made(int index) {
    for (;;) {
        if (std::optional<Result<MadeSheet>>& own = m_ownMade[size_t(index)]) {
            Result<MadeSheet> made = std::move(*own);
            own.reset();
            return made;
        }
        if (std::optional<Result<MadeSheet>> made = m_workers.takeMade(index))
            return std::move(*made);
        // The sheet asked for, still untaken, is made in the caller's own office: so
        // the first sheets come while the workers' offices start. Later the workers
        // have taken every sheet up to it, and the caller's thread, where the windows
        // run, stays free of the office's long calls.
        if (std::optional<SheetWorkers::Queued> next = m_workers.takeQueued(index)) {
            m_ownMade[size_t(next->index)].emplace(m_own.make(*next->job));
            continue;
        }
        m_workers.waitForMade(kPumpEvery);
        if (m_pump)
            m_pump();
    }
}

PrintReport SheetsAhead::finished(int index) {
    readAhead(index);
    const PreparedSheet& prepared = m_prepared[size_t(index)];
    if (!prepared.job)
        return prepared.report;
    PrintReport report = FinishPrepared(m_own, prepared, made(index));
    m_prepared[size_t(index)] = {};
    return report;
}

void SheetsAhead::readAhead(int index) {
    prepareUpTo(index + m_window);
}

void SheetsAhead::drop(int index) {
    prepareUpTo(index);
    if (m_preparedCount == index) {
        // Never read: nothing to undo, and nothing to read now.
        ++m_preparedCount;
        return;
    }
    m_workers.forget(index);
    m_ownMade[size_t(index)].reset();
    m_prepared[size_t(index)] = {};
}
