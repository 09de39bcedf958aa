#pragma once

#include "print/SheetWorkers.h"
#include "sheet/PrintReport.h"
#include "sheet/SheetGenerator.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One PO's sheet as read for its generation: the job, or the report that ends it
// before any office work (a failed read, no such PO).
struct PreparedSheet {
    PrintReport report;                  // the PO's report so far; final without a job
    std::shared_ptr<const SheetJob> job; // empty: nothing to make
    PrintReport::PrintSkip skip = PrintReport::PrintSkip::None;
    bool noLines = false;
};

// The prepared sheet finished by own: its files put in place, its PDF copied, printed
// as its job says, and its report completed.
PrintReport FinishPrepared(const SheetGenerator& own, const PreparedSheet& prepared,
                           Result<MadeSheet> made);

// The sheets of a batch, made ahead in several offices and handed back finished, one
// after another in the batch's order: the POs are read (prepare) in order, a few
// ahead of the one asked for, on the caller's thread; their sheets are made by the
// workers' offices, and by the caller's own one (own, with its event pump) only when
// the sheet it waits for is still untaken, as while the workers' offices start; each
// is finished only when asked for, by own, so that files appear, print
// jobs go out and reports are made in the batch's order and a batch that stops leaves
// nothing of the sheets it did not reach.
class SheetsAhead {
public:
    using Prepare = std::function<PreparedSheet(int index)>;
    SheetsAhead(int total, Prepare prepare, const SheetGenerator& own,
                const SheetWorkers::OfficeMaker& moreOffices, int workers,
                std::function<void()> pump);

    // Reads the POs from index on (a few of them) and hands their sheets out, so that
    // the offices go on while the caller waits for something else (a held PO).
    void readAhead(int index);
    // The sheet of index, finished; indexes asked for only ever increase.
    PrintReport finished(int index);
    // The sheet of index is not wanted (its PO was found held or extracted).
    void drop(int index);

private:
    void prepareUpTo(int end);
    Result<MadeSheet> made(int index);

    int m_total;
    Prepare m_prepare;
    const SheetGenerator& m_own;
    std::function<void()> m_pump;
    int m_window;
    int m_preparedCount = 0;
    std::vector<PreparedSheet> m_prepared;
    // Made in the caller's own office, waiting for their turn.
    std::vector<std::optional<Result<MadeSheet>>> m_ownMade;
    // Last: its end waits for the workers, before what they worked from goes.
    SheetWorkers m_workers;
};
