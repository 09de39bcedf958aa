#pragma once

#include "POContents.h"
#include "PrintReport.h"
#include "PrintSettings.h"
#include "SheetGenerator.h"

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
        // Every sheet of the pass is made in it.
        SheetOffice* office = nullptr;
        SheetGenerator::PdfPrinter printPdf;
        SheetGenerator::EventPump pump;
        // Sets 伝票抽出 = 1 on every header row of the PO.
        std::function<Status(const QString& poNumber)> markExtracted;
        // Receives the report of every PO worked on, a failed one included, in order.
        std::function<void(const PrintReport& report)> record;
    };
    // The tool's own parts: the database and settings store, the given office,
    // CUPS, QCoreApplication's event delivery, and nothing recorded.
    static Parts standardParts(SheetOffice& office);

    struct Options {
        // A PO number without header row: false passes over it quietly (nothing to
        // print, as in the windows); true makes it a failure (`tavlo print`, where
        // the user named a PO that does not exist).
        bool unknownPOFails = false;
    };

    explicit PrintPass(Parts parts);
    PrintPass(Parts parts, Options options);

    // One PO: the sheet first, then, only once the sheet is complete, the mark. A
    // failure stops there; the mark of a PO whose sheet or print failed is left
    // alone. A sheet asked for while another one is made (from inside its event
    // pump) is refused untouched.
    PrintReport runOne(const Item& item);

    // What a pass did: the reports of the POs it worked on, in order.
    struct Outcome {
        std::vector<PrintReport> reports;
        // The report of the PO the pass stopped at; nothing when none failed.
        std::optional<PrintReport> failure() const;
    };
    // Called before each PO is worked on, with its 1-based position; false stops the
    // pass before that PO.
    using Progress = std::function<bool(int current, int total, const QString& poNumber)>;
    // Every item in order; the first failure stops the pass, and what was done before
    // it stays done.
    Outcome run(const std::vector<Item>& items, const Progress& progress = {});

private:
    PrintReport makeSheet(const QString& poNumber);

    Parts m_parts;
    Options m_options;
};
