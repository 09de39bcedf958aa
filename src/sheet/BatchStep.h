#pragma once

#include "PrintReport.h"
#include "Result.h"

#include <QString>

#include <functional>

// One PO of a print pass, as the result list's print button and `tavlo print` do it:
// the sheet first (when print is ticked), then, only once the sheet is complete,
// the extraction flag (when done is ticked). A failure stops the step; the flag of
// a PO whose sheet or print failed is left alone. The report says what was done.
class BatchStep {
public:
    using SheetFn = std::function<PrintReport(const QString& poNumber)>;
    using MarkFn = std::function<Status(const QString& poNumber)>;

    // By default PrintPOSheet and markExtractedNow.
    BatchStep();
    BatchStep(SheetFn sheet, MarkFn mark);

    PrintReport run(const QString& poNumber, bool print, bool done) const;

    // DBOpen, set 伝票抽出 = 1 on every header row of the PO, DBClose.
    static Status markExtractedNow(const QString& poNumber);

private:
    SheetFn m_sheet;
    MarkFn m_mark;
};
