/*
 * Runs the two callables given at construction for one PO and hands back the first failure;
 * markExtractedNow fits as the mark callable and opens its own database scope.
 */
#include "BatchStep.h"

#include "Common.h"
#include "POTables.h"

BatchStep::BatchStep(SheetFn sheet, MarkFn mark)
    : m_sheet(std::move(sheet)), m_mark(std::move(mark)) {}

Status BatchStep::run(const QString& poNumber, bool print, bool done) const {
    if (print) {
        if (Status s = m_sheet(poNumber); !s)
            return s;
    }
    if (done)
        return m_mark(poNumber);
    return Status::ok();
}

Status BatchStep::markExtractedNow(const QString& poNumber) {
    ScopedDB db;
    if (!db.isOk())
        return db.status();
    return POTables::markExtracted(gCon(), poNumber);
}
