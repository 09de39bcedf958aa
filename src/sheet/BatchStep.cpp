#include "BatchStep.h"

#include "Common.h"
#include "POTables.h"
#include "PrintPOSheet.h"

BatchStep::BatchStep() : BatchStep(&PrintPOSheet, &BatchStep::markExtractedNow) {}

BatchStep::BatchStep(SheetFn sheet, MarkFn mark)
    : m_sheet(std::move(sheet)), m_mark(std::move(mark)) {}

PrintReport BatchStep::run(const QString& poNumber, bool print, bool done) const {
    PrintReport report;
    if (print)
        report = m_sheet(poNumber);
    report.poNumber = poNumber;
    report.markAsked = done;
    if (!report.isOk() || !done)
        return report;
    if (Status s = m_mark(poNumber); !s)
        report.fail(PrintReport::Stage::Mark, s.error());
    else
        report.marked = true;
    return report;
}

Status BatchStep::markExtractedNow(const QString& poNumber) {
    ScopedDB db;
    if (!db.isOk())
        return db.status();
    return POTables::markExtracted(gCon(), poNumber);
}
