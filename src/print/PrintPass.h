#pragma once

#include "data/POContents.h"
#include "data/POHold.h"
#include "print/PrintSettings.h"
#include "print/SheetRun.h"
#include "print/SheetWorkers.h"
#include "print/SheetsAhead.h"
#include "sheet/PrintReport.h"
#include "sheet/SheetGenerator.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Printing POs from their numbers, one after another: for each, the PO is read over
// the shared connection, the settings for printing are read, its sheet is made and
// printed, the PO is marked as extracted, and the report goes to the recorder. The
// result list's print button, the detail window's "PO印刷" and `tavlo print` all
// print through it. Everything it reaches beyond its own logic comes in through
// Parts: the tool's own from standardParts(), with the shared office from
// SharedPrintParts().
class PrintPass {
public:
    // One PO of a pass: its sheet (printed when a printer is configured) when print
    // is set, then its extraction mark when mark is set.
    struct Item {
        QString poNumber;
        bool print = false;
        bool mark = false;
    };

    struct Parts {
        // The PO's header and lines; the shared connection is closed on return.
        std::function<POContents(const QString& poNumber)> readPO;
        // Read for every PO, so that a setting saved meanwhile applies to the next.
        std::function<Result<PrintSettings>()> readSettings;
        // Every sheet of the pass is made in it, and finished (put in place and
        // printed) there, unless the batch takes more offices.
        SheetOffice* office = nullptr;
        // Offices besides office that make the sheets of a big batch ahead, each on
        // a thread of its own (SheetWorkers); empty: office makes every sheet.
        SheetWorkers::OfficeMaker moreOffices;
        // How many offices of moreOffices make the sheets of a batch of so many
        // sheets (OfficePool), office only filling in while theirs start; empty, or
        // 1: office alone. A failure (a setting that cannot be used) fails the
        // batch's first PO.
        std::function<Result<int>(int sheets)> officesFor;
        SheetGenerator::PdfPrinter printPdf;
        SheetGenerator::EventPump pump;
        // Sets 伝票抽出 = 1 on every header row of the PO, saying whether it was set
        // here: the mark of a PO that is not held (only marked, or into one PDF).
        std::function<Result<POTables::Marking>(const QString& poNumber)> markExtracted;
        // Holds a PO that is to be printed and marked (POHold), for as long as the
        // setting PRINT HoldWaitSeconds says when another run holds it; whileWaiting
        // is called between tries.
        std::function<Result<POHold::Taking>(const QString& poNumber,
                                             const std::function<void()>& whileWaiting)>
            takeHold;
        // Receives the report of every PO worked on, a failed one included, in order,
        // once its work is over. A failure to record never stops the pass: it comes
        // back in the outcome for the caller to tell.
        std::function<Status(const PrintReport& report)> record;
    };
    // The tool's own parts: the database and settings store, the given office,
    // CUPS, QCoreApplication's event delivery, POHold, and the user's print history
    // (PrintHistory), which gets one line for every PO whose sheet was made, printed
    // or marked, or whose step failed.
    static Parts standardParts(SheetOffice& office);

    struct Options {
        // A PO number without header row: false passes over it quietly (nothing to
        // print, as in the windows); true makes it a failure (`tavlo print`, where
        // the user named a PO that does not exist).
        bool unknownPOFails = false;
        // Not empty: the sheets are not printed (whatever printer is set); the PDF of
        // each goes into this folder instead, a private one of the caller's, and its
        // path into the report's exportedPdf.
        QString pdfFolder = {};
        // The sheet run the caller claimed for this pass (a window's, see SheetRun);
        // without one the pass claims its own for each sheet.
        const SheetRun* run = nullptr;
        // The sheets are saved and never printed, whatever printer is set.
        bool saveOnly = false;
    };

    explicit PrintPass(Parts parts);
    PrintPass(Parts parts, Options options);

    // The items that ask for something, in order: one without PO number, or asking
    // for neither sheet nor mark (a row of the result list with neither tick), is
    // passed over.
    static std::vector<Item> withWork(const std::vector<Item>& items);

    // One PO: the sheet first, then, only once the sheet is complete, the mark. A
    // failure stops there; the mark of a PO whose sheet or print failed is left
    // alone. A sheet asked for while another run is held (from inside its event
    // pump) is refused untouched. A PO both printed and marked is held (takeHold)
    // from before its sheet until its mark is committed: one held elsewhere for the
    // whole wait, or found extracted already inside the hold, is left alone and
    // reported as skipped, which is no failure.
    PrintReport runOne(const Item& item);

    // What a pass did: the reports of the POs it worked on, in order.
    struct Outcome {
        std::vector<PrintReport> reports;
        // The first failure to record a report; the history tells one only once per
        // process, so a later pass may have none to tell.
        std::optional<Error> recordFailure;
        // runGated: what stopped the pass between the sheets and the marks.
        std::optional<Error> gateFailure;
        // The report of the PO the pass stopped at; nothing when none failed.
        std::optional<PrintReport> failure() const;
    };
    // Called before each PO is worked on, with its 1-based position; false stops the
    // pass before that PO.
    using Progress = std::function<bool(int current, int total, const QString& poNumber)>;
    // Every item in order; the first failure stops the pass, and what was done before
    // it stays done. A skipped PO (see runOne) does not stop it.
    //
    // A batch given more offices (Parts::officesFor) reads its POs a few ahead and
    // has their sheets made in all its offices at once, while the sheets are still
    // put in place, printed, marked, recorded and counted by progress one PO after
    // another in the items' order, as with one office. What differs: a PO that is
    // printed and marked is held only once its sheet is made, not before (a sheet
    // made in vain for a PO found held or extracted is dropped unseen), and settings
    // are read for a PO when it is read, a few POs ahead. A stop or a failure drops
    // the sheets made ahead without putting anything of them in the sheet folder.
    Outcome run(const std::vector<Item>& items, const Progress& progress = {});

    // Every item's sheet first, then gate with the reports, then, only when gate
    // succeeded, every mark asked for, in order. Each PO's report is recorded once,
    // when its work is over: so a PO is never marked unless what gate makes of all
    // the sheets (one PDF of them) is there. A failing sheet stops the pass before
    // gate, a failing gate before any mark.
    using Gate = std::function<Status(const std::vector<PrintReport>& reports)>;
    Outcome runGated(const std::vector<Item>& items, const Progress& progress, const Gate& gate);

    // The PO's sheet as it would print, as one PDF at pdfPath (a private place of the
    // caller's), over the same reading and settings as a print; nothing is saved in
    // the sheet folder, printed, marked or recorded. A PO without header row fails.
    Status preview(const QString& poNumber, const QString& pdfPath);

    // The first failure to record a report in this pass's life; runOne's callers
    // read it here.
    const std::optional<Error>& recordFailure() const { return m_recordFailure; }

private:
    // The number of offices for these items' sheets.
    Result<int> officesFor(const std::vector<Item>& items) const;
    // A batch that cannot start: its first PO fails with why.
    Outcome refused(const std::vector<Item>& items, const Error& why);
    PreparedSheet prepareSheet(const QString& poNumber);
    PrintReport makeSheet(const QString& poNumber);
    // runOne, with the sheet from sheets when given (index is the item's there).
    PrintReport runOne(const Item& item, SheetsAhead* sheets, int index);
    // The sheet pass of run (gate empty) and of runGated, over several offices.
    Outcome runAhead(const std::vector<Item>& items, const Progress& progress, const Gate* gate,
                     int offices);
    // The items in order, their sheets from ahead when it holds the batch's offices,
    // else each made in office; for a gated pass (gate given) then the gate and the
    // marks.
    Outcome passOver(const std::vector<Item>& items, const Progress& progress, const Gate* gate,
                     std::optional<SheetsAhead>* ahead);
    void markAndRecord(const std::vector<Item>& items, Outcome& outcome, bool marking);
    void mark(const Item& item, PrintReport& report, POHold* hold);
    PrintReport takeHold(const Item& item, std::unique_ptr<POHold>& hold);
    void record(const PrintReport& report);
    static void log(const PrintReport& report);

    Parts m_parts;
    Options m_options;
    int m_pdfCount = 0;
    std::optional<Error> m_recordFailure;
};
