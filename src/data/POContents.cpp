/*
 * Loads one PO's header and then its lines over the shared connection, stopping at the first step
 * that fails and recording that step with its error.
 */
#include "data/POContents.h"

#include "data/POTables.h"
#include "shell/Common.h"

POContents POContents::read(const QString& poNumber) {
    POContents po;
    ScopedDB db;
    if (!db.isOk()) {
        po.failure = Failure{Step::Connect, db.status().error()};
        return po;
    }
    Result<std::optional<POHeader>> header = POTables::readHeader(gCon(), poNumber);
    if (!header) {
        po.failure = Failure{Step::Header, header.error()};
        return po;
    }
    Result<std::vector<POLine>> lines = POTables::readLines(gCon(), poNumber);
    if (!lines) {
        po.failure = Failure{Step::Lines, lines.error()};
        return po;
    }
    // Filled in after both reads succeeded, so failed lines leave no header behind.
    po.header = std::move(header).value();
    po.lines = std::move(lines).value();
    return po;
}
