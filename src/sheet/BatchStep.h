#pragma once

#include "Result.h"

#include <QString>

#include <functional>

// One PO of a print pass, as the result list's print button and `tavlo print` do it:
// the sheet first (when print is ticked), then, only once the sheet is complete,
// the extraction flag (when done is ticked). A failure stops the step; the flag of
// a PO whose sheet failed is left alone.
class BatchStep {
public:
    using SheetFn = std::function<Status(const QString& poNumber)>;
    using MarkFn = std::function<Status(const QString& poNumber)>;

    BatchStep(SheetFn sheet, MarkFn mark);

    Status run(const QString& poNumber, bool print, bool done) const;

    // DBOpen, set 伝票抽出 = 1 on every header row of the PO, DBClose.
    static Status markExtractedNow(const QString& poNumber);

private:
    SheetFn m_sheet;
    MarkFn m_mark;
};
