/*
 * Takes POs through claim, reading, sheet, mark and record, one after another in the items' order.
 * run() and runGated() first ask how many offices to use and then both end in passOver(), directly
 * or through runAhead(), which adds sheets made ahead. Without a gate each PO goes through
 * runOne(), where hold, sheet, mark and record follow one another; with a gate the loop only makes
 * sheets, and markAndRecord() does the rest once the gate has answered. A PrintReport travels
 * through these steps and tells each later one, by its error or skip, whether it may still act.
 * The pass itself keeps only the count of exported PDFs and the first failure to record.
 */
#include "print/PrintPass.h"

#include "data/POTables.h"
#include "print/PrintHistory.h"
#include "print/SheetPrinter.h"
#include "sheet/SheetFileName.h"
#include "shell/Common.h"
#include "shell/Log.h"
#include "shell/MessageText.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace {

// The sheet run a sheet is made in: the caller's claim when it holds one, else a
// claim of its own for this sheet.
class SheetClaim {
public:
    // A caller's run that is given but not claimed counts like none: this object then tries for a
    // claim of its own, which may fail, so claimed() has to be asked before any sheet work.
    explicit SheetClaim(const SheetRun* callers) {
        if (!callers || !callers->claimed())
            m_own.emplace();
    }
    // An empty m_own means the caller's claim was found held at construction. It is not looked at
    // again, so the caller has to keep it for as long as this object is used.
    bool claimed() const { return !m_own || m_own->claimed(); }

private:
    std::optional<SheetRun> m_own;
};

Result<POTables::Marking> markOnSharedConnection(const QString& poNumber) {
    // Has to stay in scope until markExtracted() has returned, as gCon() is used under it.
    ScopedDB db;
    if (!db.isOk())
        return db.status().error();
    return POTables::markExtracted(gCon(), poNumber);
}

Result<POHold::Taking> holdForThisRun(const QString& poNumber,
                                      const std::function<void()>& whileWaiting) {
    // Read again for every PO to be held. A value that cannot be used fails that PO here, before a
    // hold is tried.
    const Result<std::chrono::seconds> wait = PrintSettings::holdWait();
    if (!wait)
        return wait.error();
    return POHold::take(poNumber, *wait, whileWaiting);
}

// Delivered events can call back into the program while a sheet is being made or a hold is waited
// for; the claim on the sheet run is what refuses a second sheet then. Without an application
// object there is nothing to deliver.
void deliverPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// A PO passed over quietly (no header row, nothing asked of it) made nothing to
// record.
bool madeSomething(const PrintReport& r) {
    return !r.isOk() || !r.savedFile.isEmpty() || r.job != 0 || r.marked || !r.pdfFile.isEmpty() ||
           r.skipped != PrintReport::Skip::None;
}

Status recordInHistory(const PrintReport& report) {
    // Answers ok and not a failure, since record() would otherwise keep it as the pass's failure
    // to record.
    if (!madeSomething(report))
        return Status::ok();
    return PrintHistory().append(PrintHistory::recordOf(report));
}

} // namespace

// Leaves moreOffices and officesFor empty, so a pass with just these parts makes every sheet in
// the given office. That office is kept as a pointer and has to outlive the pass.
PrintPass::Parts PrintPass::standardParts(SheetOffice& office) {
    Parts parts;
    parts.readPO = &POContents::read;
    parts.readSettings = &PrintSettings::read;
    parts.office = &office;
    parts.printPdf = &SheetPrinter::printPdf;
    parts.pump = &deliverPendingEvents;
    parts.markExtracted = &markOnSharedConnection;
    parts.takeHold = &holdForThisRun;
    parts.record = &recordInHistory;
    return parts;
}

PrintPass::PrintPass(Parts parts) : PrintPass(std::move(parts), Options{}) {}

PrintPass::PrintPass(Parts parts, Options options)
    : m_parts(std::move(parts)), m_options(options) {}

std::vector<PrintPass::Item> PrintPass::withWork(const std::vector<Item>& items) {
    std::vector<Item> out;
    for (const Item& item : items)
        if (!item.poNumber.isEmpty() && (item.print || item.mark))
            out.push_back(item);
    return out;
}

PrintReport PrintPass::runOne(const Item& item) {
    return runOne(item, nullptr, 0);
}

// The common path of one PO, with or without sheets made ahead. Each step decides from the report
// whether it acts, but log and record are reached on every path, so a failed or skipped PO is told
// of too.
PrintReport PrintPass::runOne(const Item& item, SheetsAhead* sheets, int index) {
    if (sheets)
        sheets->readAhead(index);
    std::unique_ptr<POHold> hold;
    PrintReport report = takeHold(item, hold);
    // Replacing the report loses nothing: at this point it is neither failed nor skipped, and
    // takeHold() sets waitedSeconds only together with a skip.
    if (report.isOk() && report.skipped == PrintReport::Skip::None && item.print)
        report = sheets ? sheets->finished(index) : makeSheet(item.poNumber);
    else if (sheets && item.print)
        sheets->drop(index);
    // Set only now, because the report may have been replaced as a whole by the sheet's.
    report.poNumber = item.poNumber;
    report.markAsked = item.mark;
    mark(item, report, hold.get());
    // A hold still open here (the sheet or its print failed) ends without the mark.
    hold.reset();
    record(report);
    return report;
}

// Gives a blank report when the sheet may be made, else one with a skip or a failure. The hold is
// filled in only for Taken; in the other cases it stays null, and mark() then goes through
// markExtracted if it gets that far.
PrintReport PrintPass::takeHold(const Item& item, std::unique_ptr<POHold>& hold) {
    PrintReport report;
    // Only a run that marks takes a hold: printing again without the mark is the
    // clerk's right, and a mark alone is one statement that says what it found.
    if (!item.print || !item.mark || !m_parts.takeHold)
        return report;
    Result<POHold::Taking> taken = m_parts.takeHold(item.poNumber, m_parts.pump);
    if (!taken) {
        // A hold that could not be tried counts as a failure of the sheet stage, as no sheet has
        // been made yet, and it stops a batch. The two skips below leave the report ok, so a batch
        // goes on.
        report.fail(PrintReport::Stage::Sheet, taken.error());
        return report;
    }
    switch (taken->outcome) {
    case POHold::Outcome::Taken:
        hold = std::move(taken.value().hold);
        break;
    case POHold::Outcome::HeldElsewhere:
        report.skipped = PrintReport::Skip::HeldElsewhere;
        report.waitedSeconds = taken->waitedSeconds;
        break;
    case POHold::Outcome::AlreadyExtracted:
        report.skipped = PrintReport::Skip::AlreadyExtracted;
        break;
    case POHold::Outcome::NoHeader:
        // Nothing to hold: the sheet finds no PO, as without a hold.
        break;
    }
    return report;
}

// Does nothing for a PO that failed, was skipped or asked for no mark, so callers need not check
// first. With a hold the mark has to go through it, which also releases it; a null hold means the
// PO was never held.
void PrintPass::mark(const Item& item, PrintReport& report, POHold* hold) {
    if (!report.isOk() || !item.mark || report.skipped != PrintReport::Skip::None)
        return;
    const Result<POTables::Marking> marked =
        hold ? hold->markAndRelease() : m_parts.markExtracted(item.poNumber);
    if (!marked) {
        report.fail(PrintReport::Stage::Mark, marked.error());
        return;
    }
    switch (*marked) {
    case POTables::Marking::Set:
        report.marked = true;
        break;
    case POTables::Marking::AlreadySet:
        // Another run set the mark first. The report stays ok and keeps whatever the sheet step
        // entered, so it can show a saved or printed sheet and this skip together.
        report.skipped = PrintReport::Skip::AlreadyExtracted;
        break;
    case POTables::Marking::NoHeader:
        break;
    }
}

// The log line is written even when there is no recorder. Of several failures to record only the
// first is kept, and none of them changes the PO's report or stops the pass.
void PrintPass::record(const PrintReport& report) {
    log(report);
    if (!m_parts.record)
        return;
    if (Status s = m_parts.record(report); !s && !m_recordFailure)
        m_recordFailure = s.error();
}

void PrintPass::log(const PrintReport& report) {
    QStringList done;
    if (!report.savedFile.isEmpty())
        done << QStringLiteral("saved %1").arg(Displayed(report.savedFile));
    if (!report.pdfFile.isEmpty())
        done << QStringLiteral("PDF %1").arg(Displayed(report.pdfFile));
    if (report.job > 0)
        done << QStringLiteral("printed on %1 as job %2")
                    .arg(Displayed(report.printerQueue))
                    .arg(report.job);
    if (report.marked)
        done << QStringLiteral("marked extracted");
    if (report.skipped == PrintReport::Skip::HeldElsewhere)
        done << QStringLiteral("skipped: held by another run for %1 s").arg(report.waitedSeconds);
    if (report.skipped == PrintReport::Skip::AlreadyExtracted)
        done << QStringLiteral("found extracted already");
    const QString po = Displayed(report.poNumber);
    // What was done is told for a failed PO as well: one saved but failing at its mark logs "saved
    // ..." and then the error.
    const QString what = done.isEmpty() ? QStringLiteral("nothing done") : done.join(u", ");
    if (report.isOk()) {
        qCInfo(lcPrint).noquote() << QStringLiteral("PO %1: %2").arg(po, what);
        return;
    }
    qCWarning(lcPrint).noquote() << QStringLiteral("PO %1: %2; failed: error %3: %4")
                                        .arg(po, what)
                                        .arg(report.error().number)
                                        .arg(DisplayedMessage(report.error().description));
}

// Only items with print count: a batch of five with two that are only marked asks for the offices
// of three sheets. If either part is missing the answer is 1, which keeps the batch in the one
// office.
Result<int> PrintPass::officesFor(const std::vector<Item>& items) const {
    if (!m_parts.moreOffices || !m_parts.officesFor)
        return 1;
    const int sheets = int(std::count_if(items.begin(), items.end(),
                                         [](const Item& item) { return item.print; }));
    return m_parts.officesFor(sheets);
}

// Only the first item gets a report, and that is recorded; the others were never worked on. An
// empty batch yields no report, so the error does not show in the outcome.
PrintPass::Outcome PrintPass::refused(const std::vector<Item>& items, const Error& why) {
    Outcome outcome;
    if (!items.empty()) {
        PrintReport report;
        report.poNumber = items.front().poNumber;
        report.markAsked = items.front().mark;
        report.fail(PrintReport::Stage::Sheet, why);
        record(report);
        outcome.reports.push_back(std::move(report));
    }
    outcome.recordFailure = m_recordFailure;
    return outcome;
}

PrintPass::Outcome PrintPass::run(const std::vector<Item>& items, const Progress& progress) {
    const Result<int> offices = officesFor(items);
    if (!offices)
        return refused(items, offices.error());
    if (*offices > 1)
        return runAhead(items, progress, nullptr, *offices);
    return passOver(items, progress, nullptr, nullptr);
}

PrintPass::Outcome PrintPass::runGated(const std::vector<Item>& items, const Progress& progress,
                                       const Gate& gate) {
    const Result<int> offices = officesFor(items);
    if (!offices)
        return refused(items, offices.error());
    if (*offices > 1)
        return runAhead(items, progress, &gate, *offices);
    return passOver(items, progress, &gate, nullptr);
}

// Relies on reports[i] belonging to items[i], which holds because passOver() adds one report per
// item from the front and leaves no gaps. There may be fewer reports than items after a stop.
void PrintPass::markAndRecord(const std::vector<Item>& items, Outcome& outcome, bool marking) {
    // After a failed mark the rest stays unmarked; every report is recorded.
    for (size_t i = 0; i < outcome.reports.size(); ++i) {
        PrintReport& report = outcome.reports[i];
        if (marking) {
            mark(items[i], report, nullptr);
            // A skip leaves the report ok, so a PO found marked already does not end the marking.
            // If the second of three marks fails, the first stays marked and the third is recorded
            // without a mark.
            marking = report.isOk();
        }
        record(report);
    }
    outcome.recordFailure = m_recordFailure;
}

PrintPass::Outcome PrintPass::runAhead(const std::vector<Item>& items, const Progress& progress,
                                       const Gate* gate, int offices) {
    // One claim for the whole batch: its sheets are made while its own are held.
    const SheetClaim making(m_options.run);
    if (!making.claimed())
        // As with one office: the first sheet is refused, and with it the batch.
        return passOver(items, progress, gate, nullptr);
    // Declared before ahead, and so destroyed after it, because ahead works with this generator.
    const SheetGenerator own(*m_parts.office, m_parts.printPdf, m_parts.pump);
    std::optional<SheetsAhead> ahead;
    ahead.emplace(
        int(items.size()),
        [&](int index) {
            const Item& item = items[size_t(index)];
            // An item that is only marked still takes up its index, with an empty sheet, so that
            // the indexes of ahead and items stay the same.
            return item.print ? prepareSheet(item.poNumber) : PreparedSheet{};
        },
        // As many workers as offices: the tool's own one only fills in while
        // theirs start (SheetsAhead).
        own, m_parts.moreOffices, offices, m_parts.pump);
    // Passed by address so that passOver() can end the offices itself, before the gate and the
    // marks.
    return passOver(items, progress, gate, &ahead);
}

PrintPass::Outcome PrintPass::passOver(const std::vector<Item>& items, const Progress& progress,
                                       const Gate* gate, std::optional<SheetsAhead>* ahead) {
    SheetsAhead* sheets = ahead && *ahead ? &**ahead : nullptr;
    Outcome outcome;
    const int total = int(items.size());
    bool stopped = false;
    for (int i = 0; i < total && !stopped; ++i) {
        const Item& item = items[size_t(i)];
        // A stop asked for here leaves no report for this PO, so Outcome::failure() finds nothing;
        // a gated pass then runs neither gate nor marks, but still records the sheets it made.
        if (progress && !progress(i + 1, total, item.poNumber)) {
            stopped = true;
            break;
        }
        if (!gate) {
            outcome.reports.push_back(runOne(item, sheets, i));
            stopped = !outcome.reports.back().isOk();
            continue;
        }
        // A gated pass takes no hold and records nothing yet: the mark is still to come and
        // belongs in the same report.
        PrintReport report;
        if (item.print)
            report = sheets ? sheets->finished(i) : makeSheet(item.poNumber);
        report.poNumber = item.poNumber;
        report.markAsked = item.mark;
        stopped = !report.isOk();
        outcome.reports.push_back(std::move(report));
    }
    // The sheets made ahead that were not reached go, and the offices end, before
    // anything else is done.
    if (ahead)
        ahead->reset();
    // runOne() has marked and recorded these POs already; going on would do both a second time.
    if (!gate) {
        outcome.recordFailure = m_recordFailure;
        return outcome;
    }
    // An empty gate function is passed over and counts as success, so the marks follow.
    if (!stopped && *gate) {
        if (Status s = (*gate)(outcome.reports); !s)
            outcome.gateFailure = s.error();
    }
    markAndRecord(items, outcome, !stopped && !outcome.gateFailure);
    return outcome;
}

std::optional<PrintReport> PrintPass::Outcome::failure() const {
    for (const PrintReport& r : reports)
        if (!r.isOk())
            return r;
    return std::nullopt;
}

// Makes one sheet in the pass's own office. The claim lasts until the sheet is finished, and a
// refused one returns before the PO is read or a file touched.
PrintReport PrintPass::makeSheet(const QString& poNumber) {
    const SheetClaim making(m_options.run);
    if (!making.claimed()) {
        PrintReport report;
        report.poNumber = poNumber;
        report.fail(PrintReport::Stage::Sheet, SheetRun::busy());
        return report;
    }
    const PreparedSheet prepared = prepareSheet(poNumber);
    // No job means the report is final already: a failed read, an unknown PO, or settings that
    // could not be read.
    if (!prepared.job)
        return prepared.report;
    const SheetGenerator generator(*m_parts.office, m_parts.printPdf, m_parts.pump);
    return FinishPrepared(generator, prepared, generator.make(*prepared.job));
}

// Collects all that a sheet needs without using an office, so that runAhead() can have it done
// early. The result either has a job or a report that says why not.
PreparedSheet PrintPass::prepareSheet(const QString& poNumber) {
    PreparedSheet prepared;
    PrintReport& report = prepared.report;
    report.poNumber = poNumber;
    // Everything is read before any file is touched, so that a failing read leaves
    // the folder as it was; the connection is closed again before the office works.
    POContents po = m_parts.readPO(poNumber);
    if (po.failure) {
        report.fail(PrintReport::Stage::Sheet, po.failure->error);
        return prepared;
    }
    if (!po.header) {
        report.found = false;
        if (m_options.unknownPOFails)
            report.fail(
                PrintReport::Stage::Sheet,
                Error{ErrorCode::PONotFound, QStringLiteral("PO番号「%1」のPOはありません。")
                                                 .arg(SheetFileName::displayed(poNumber))});
        return prepared;
    }
    const Result<PrintSettings> settings = m_parts.readSettings();
    if (!settings) {
        report.fail(PrintReport::Stage::Sheet, settings.error());
        return prepared;
    }
    // Has to be asked before the lines are moved into the job below.
    prepared.noLines = po.lines.empty();
    auto job = std::make_shared<SheetJob>(SheetJob{poNumber, std::move(*po.header),
                                                   std::move(po.lines), settings->folder,
                                                   settings->printer, settings->templatePath,
                                                   settings->pdfCopy});
    // The first case that applies wins: the PDF folder, then saving only, then a missing printer.
    // With a PDF folder set, an empty printer is therefore reported as OnePdf and not as
    // NoPrinter.
    PrintReport::PrintSkip skip = PrintReport::PrintSkip::None;
    if (!m_options.pdfFolder.isEmpty()) {
        skip = PrintReport::PrintSkip::OnePdf;
        // The number is padded to six digits, so the third sheet goes to 000003.pdf and the names
        // sort in the order the sheets were prepared. The count runs on for the life of the pass,
        // so a PO asked for twice gets two files.
        job->pdfOut = m_options.pdfFolder +
                      QStringLiteral("/%1.pdf").arg(++m_pdfCount, 6, 10, QLatin1Char('0'));
    } else if (m_options.saveOnly) {
        skip = PrintReport::PrintSkip::SaveOnly;
    } else if (job->printer.isEmpty()) {
        skip = PrintReport::PrintSkip::NoPrinter;
    }
    // The job is kept from printing by its empty printer; prepared.skip keeps the reason, which
    // the empty name alone could not tell.
    if (skip != PrintReport::PrintSkip::None)
        job->printer.clear();
    prepared.skip = skip;
    prepared.job = std::move(job);
    return prepared;
}

// Claims the sheet run like a print, since it uses the same office. Unlike prepareSheet() it fails
// on an unknown PO whatever unknownPOFails says.
Status PrintPass::preview(const QString& poNumber, const QString& pdfPath) {
    const SheetClaim making(m_options.run);
    if (!making.claimed())
        return Status::fail(SheetRun::busy());
    POContents po = m_parts.readPO(poNumber);
    if (po.failure)
        return Status::fail(po.failure->error);
    if (!po.header)
        return Status::fail(ErrorCode::PONotFound, QStringLiteral("PO番号「%1」のPOはありません。")
                                                       .arg(SheetFileName::displayed(poNumber)));
    const Result<PrintSettings> settings = m_parts.readSettings();
    if (!settings)
        return settings.status();
    // Folder and printer are left empty and the PDF copy at its default; of the settings only the
    // template is used.
    const SheetJob job{poNumber,  std::move(*po.header), std::move(po.lines), QString(),
                       QString(), settings->templatePath};
    const SheetGenerator generator(*m_parts.office, m_parts.printPdf, m_parts.pump);
    return generator.preview(job, pdfPath);
}
