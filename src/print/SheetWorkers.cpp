/*
 * Makes sheets on several threads, each with its own office. A job enters m_queue through add()
 * and is moved out by a worker or by takeQueued(); a worker's result waits in m_done under its
 * index until takeMade() or forget() removes it. m_mutex guards this shared state but is not held
 * while a sheet is made.
 */
#include "print/SheetWorkers.h"

#include "shell/Log.h"

SheetWorkers::SheetWorkers(const OfficeMaker& maker, int workers) {
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this, maker] { work(maker); });
}

SheetWorkers::~SheetWorkers() {
    {
        // Set under the mutex, so that a worker about to sleep on m_queued cannot miss the wake-up
        // and leave join() waiting.
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_queue.clear();
    }
    m_queued.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    // What was made and never taken goes here, with its work folders.
    m_done.clear();
}

bool SheetWorkers::abandoned() const {
    std::lock_guard lock(m_mutex);
    return m_abandoned;
}

void SheetWorkers::add(int index, std::shared_ptr<const SheetJob> job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({index, std::move(job)});
    }
    m_queued.notify_one();
}

std::optional<SheetWorkers::Queued> SheetWorkers::takeQueued(int index) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        if (it->index == index) {
            Queued next = std::move(*it);
            m_queue.erase(it);
            return next;
        }
    return std::nullopt;
}

std::optional<Result<MadeSheet>> SheetWorkers::takeMade(int index) {
    std::lock_guard lock(m_mutex);
    const auto it = m_done.find(index);
    if (it == m_done.end())
        return std::nullopt;
    std::optional<Result<MadeSheet>> made(std::move(it->second));
    m_done.erase(it);
    return made;
}

void SheetWorkers::forget(int index) {
    // Declared before the lock, so a dropped sheet is destroyed after the mutex is released and
    // does not hold up the workers.
    std::optional<Result<MadeSheet>> dropped;
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        if (it->index == index) {
            m_queue.erase(it);
            return;
        }
    if (const auto it = m_done.find(index); it != m_done.end()) {
        dropped.emplace(std::move(it->second));
        m_done.erase(it);
        return;
    }
    // Neither queued nor done, the sheet may be in a worker's hands: work() finds the index here
    // and discards the result.
    m_forgotten.insert(index);
}

void SheetWorkers::waitForMade(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    // A count is compared, not m_done, which may already hold sheets of later indexes and would
    // end the wait at once.
    const int seen = m_madeCount;
    m_made.wait_for(lock, wait, [&] { return m_madeCount != seen; });
}

void SheetWorkers::work(const OfficeMaker& maker) {
    std::unique_ptr<SheetOffice> office = maker([this] { return abandoned(); });
    // No printer and no event pump: a worker only makes; the windows' events are the
    // pass's to deliver, on its own thread.
    const SheetGenerator generator(*office, {}, {});
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [&] { return m_abandoned || !m_queue.empty(); });
            if (m_abandoned)
                break;
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Result<MadeSheet> made = generator.make(*next.job);
        {
            std::lock_guard lock(m_mutex);
            // erase() returns 1 for a forgotten index, using up its entry and keeping the sheet
            // out of m_done.
            if (!m_abandoned && !m_forgotten.erase(next.index))
                m_done.emplace(next.index, std::move(made));
            ++m_madeCount;
        }
        m_made.notify_all();
    }
    // Ends the office here, beside the other workers' ends, not one after another.
    office.reset();
}
