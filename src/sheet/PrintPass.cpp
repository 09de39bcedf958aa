/*
 * Works through POs one by one, each as a sheet followed by a mark. run asks the progress
 * callback, then calls runOne, which has makeSheet read the PO and the settings and hand them to a
 * SheetGenerator, and sets the mark only if that went well. Work outside this logic goes through
 * m_parts, whose callables must be set before use; only record is tested before its call. A
 * process-wide flag keeps a second sheet from starting while one is being made.
 */
#include "PrintPass.h"

#include "Common.h"
#include "POTables.h"
#include "SheetFileName.h"
#include "SheetPrinter.h"

#include <QCoreApplication>

namespace {

// One sheet at a time in the process: the office, the shared connection and the
// work folders serve one generation. Its event pump can reach the windows' print
// handlers; a generation asked for from there is refused.
bool g_making = false;

// Claims g_making for one scope. A nested object finds the flag set, so its claimed() is false and
// its destructor leaves the flag alone; otherwise a refused inner call would clear it while the
// outer sheet is still being made.
class MakingSheet {
public:
    MakingSheet() : m_claimed(!g_making) { g_making = true; }
    ~MakingSheet() {
        if (m_claimed)
            g_making = false;
    }
    MakingSheet(const MakingSheet&) = delete;
    MakingSheet& operator=(const MakingSheet&) = delete;
    bool claimed() const { return m_claimed; }

private:
    bool m_claimed;
};

Status markOnSharedConnection(const QString& poNumber) {
    ScopedDB db;
    if (!db.isOk())
        return db.status();
    return POTables::markExtracted(gCon(), poNumber);
}

void deliverPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

// Keeps only the address of office, which must therefore outlive each pass that uses these parts.
PrintPass::Parts PrintPass::standardParts(SheetOffice& office) {
    Parts parts;
    parts.readPO = &POContents::read;
    parts.readSettings = &PrintSettings::read;
    parts.office = &office;
    parts.printPdf = &SheetPrinter::printPdf;
    parts.pump = &deliverPendingEvents;
    parts.markExtracted = &markOnSharedConnection;
    parts.record = [](const PrintReport&) {};
    return parts;
}

PrintPass::PrintPass(Parts parts) : PrintPass(std::move(parts), Options{}) {}

PrintPass::PrintPass(Parts parts, Options options)
    : m_parts(std::move(parts)), m_options(options) {}

PrintReport PrintPass::runOne(const Item& item) {
    PrintReport report;
    if (item.print)
        report = makeSheet(item.poNumber);
    // The report is either the one makeSheet returned or, when only a mark was asked for, a fresh
    // one; both fields are filled in here for either case.
    report.poNumber = item.poNumber;
    report.markAsked = item.mark;
    if (report.isOk() && item.mark) {
        if (Status s = m_parts.markExtracted(item.poNumber); !s)
            report.fail(PrintReport::Stage::Mark, s.error());
        else
            report.marked = true;
    }
    // Recorded last, so that the report also tells how the mark went.
    if (m_parts.record)
        m_parts.record(report);
    return report;
}

PrintPass::Outcome PrintPass::run(const std::vector<Item>& items, const Progress& progress) {
    Outcome outcome;
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i + 1, total, items[size_t(i)].poNumber))
            break;
        outcome.reports.push_back(runOne(items[size_t(i)]));
        // The failed report has been added already and is thus the last one, which failure()
        // relies on. A stop by progress adds no report.
        if (!outcome.reports.back().isOk())
            break;
    }
    return outcome;
}

std::optional<PrintReport> PrintPass::Outcome::failure() const {
    if (reports.empty() || reports.back().isOk())
        return std::nullopt;
    return reports.back();
}

PrintReport PrintPass::makeSheet(const QString& poNumber) {
    PrintReport report;
    report.poNumber = poNumber;
    // Held until this method returns, thus all through generate, whose pump may deliver events
    // that ask for another sheet.
    const MakingSheet making;
    if (!making.claimed()) {
        report.fail(PrintReport::Stage::Sheet,
                    Error{ErrorCode::SheetBusy, QStringLiteral("ほかのPOシートを作成中です。")});
        return report;
    }
    // Everything is read before any file is touched, so that a failing read leaves
    // the folder as it was; the connection is closed again before the office works.
    POContents po = m_parts.readPO(poNumber);
    if (po.failure) {
        report.fail(PrintReport::Stage::Sheet, po.failure->error);
        return report;
    }
    if (!po.header) {
        report.found = false;
        if (m_options.unknownPOFails)
            report.fail(
                PrintReport::Stage::Sheet,
                Error{ErrorCode::PONotFound, QStringLiteral("PO番号「%1」のPOはありません。")
                                                 .arg(SheetFileName::displayed(poNumber))});
        return report;
    }
    const Result<PrintSettings> settings = m_parts.readSettings();
    if (!settings) {
        report.fail(PrintReport::Stage::Sheet, settings.error());
        return report;
    }
    const SheetJob job{poNumber,         std::move(*po.header), std::move(po.lines),
                       settings->folder, settings->printer,     settings->templatePath};
    const SheetGenerator generator(*m_parts.office, m_parts.printPdf, m_parts.pump);
    return generator.generate(job);
}
