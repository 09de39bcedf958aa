#pragma once

#include "sheet/SheetGenerator.h"
#include "sheet/SheetJob.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// Offices of a batch's own beside the tool's, each driven by a thread of its own, that
// make the sheets of the batch ahead of the pass (SheetGenerator::make): the pass hands
// in the jobs in order and takes the made sheets back in order, or makes a job none has
// taken yet in its own office. Nothing a worker does shows in the sheet folder, the
// database or the history; the pass alone puts sheets in place, prints and marks.
class SheetWorkers {
public:
    // Makes the office of one worker, on that worker's thread, which alone uses and
    // ends it. abandoned turns true once the batch wants nothing more from it (it
    // stopped, failed or was told to end): the office's calls should then fail at
    // once, so that the work under way ends at its next call and cleans up.
    using OfficeMaker =
        std::function<std::unique_ptr<SheetOffice>(const std::function<bool()>& abandoned)>;

    SheetWorkers(const OfficeMaker& maker, int workers);
    // Abandons what is not made yet and waits for every worker; each ends its office
    // on its own thread, all at the same time.
    ~SheetWorkers();
    SheetWorkers(const SheetWorkers&) = delete;
    SheetWorkers& operator=(const SheetWorkers&) = delete;

    void add(int index, std::shared_ptr<const SheetJob> job);
    // The job of index when no worker has taken it yet, for the caller to make itself.
    struct Queued {
        int index = 0;
        std::shared_ptr<const SheetJob> job;
    };
    std::optional<Queued> takeQueued(int index);
    // The sheet of index once a worker made it; nothing while it is still to come.
    std::optional<Result<MadeSheet>> takeMade(int index);
    // The sheet of index is no longer wanted: it is taken off the queue, or dropped
    // once made.
    void forget(int index);
    // Returns once a worker made a sheet, or after at most wait.
    void waitForMade(std::chrono::milliseconds wait);

    int workers() const { return int(m_threads.size()); }

private:
    void work(const OfficeMaker& maker);
    bool abandoned() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_made;
    std::deque<Queued> m_queue;
    std::map<int, Result<MadeSheet>> m_done;
    std::set<int> m_forgotten;
    int m_madeCount = 0;
    bool m_abandoned = false;
    std::vector<std::thread> m_threads;
};
