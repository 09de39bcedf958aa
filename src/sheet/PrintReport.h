#pragma once

#include "shell/Result.h"

#include <QString>

#include <optional>

// What printing one PO did, stage by stage: its sheet file saved, its PDF kept, the
// job that printed it, its extraction mark; and, when it stopped, the failure and the
// stage it stopped at. What a stage before the failing one did stays done.
struct PrintReport {
    enum class Stage {
        Sheet, // the sheet file was not made (the old one, if any, is as it was)
        Pdf,   // the sheet file was saved, its PDF could not be made or kept; not printed
        Print, // the sheet file (and its PDF, when kept) was saved, printing it failed
        Mark,  // the sheet (when asked for) is done, setting 伝票抽出 failed
    };

    // Why a sheet was to go to no printer (printerQueue empty).
    enum class PrintSkip {
        None,      // it was to be printed
        NoPrinter, // no printer is set: the sheet is only saved
        SaveOnly,  // the caller asked for the sheets to be saved only
        OnePdf,    // the sheets go into one PDF instead
    };

    // Why a run that marks left the PO alone: neither printed nor marked by it.
    enum class Skip {
        None,
        HeldElsewhere,    // another run held it for the whole wait (waitedSeconds)
        AlreadyExtracted, // it was extracted already when this run looked, inside its hold
    };

    QString poNumber;
    bool found = true;      // false: the PO has no header row, so no sheet was made
    QString savedFile;      // the sheet file's full path, once it is in place
    int job = 0;            // the print job's id; 0 when nothing was printed
    bool markAsked = false; // the PO was to be marked as extracted
    bool marked = false;    // 伝票抽出 was set to 1
    std::optional<Error> failure;
    Stage failedStage = Stage::Sheet; // meaningful with a failure only
    QString pdfFile;                  // the PDF kept beside the sheet file, once it is in place
    QString exportedPdf;  // the sheet's PDF handed to the caller (a combined PDF's part)
    QString printerQueue; // the queue the sheet was to print on; empty: not to be printed
    PrintSkip printSkipped = PrintSkip::None;
    Skip skipped = Skip::None;
    int waitedSeconds = 0; // how long this run waited for the PO another held

    // The sheet was saved and, though the PO counts as done, went to no printer
    // because none is set: the case the user must hear of.
    bool savedWithoutPrinter() const {
        return isOk() && !savedFile.isEmpty() && printSkipped == PrintSkip::NoPrinter;
    }
    bool noLines = false; // the PO has no lines: its sheet was made without any

    bool isOk() const { return !failure.has_value(); }
    explicit operator bool() const { return isOk(); }
    // The failure; an empty Error when there is none.
    const Error& error() const;
    Status status() const { return failure ? Status::fail(*failure) : Status::ok(); }
    void fail(Stage stage, Error e) {
        failedStage = stage;
        failure = std::move(e);
    }
};

// The one wording of a report for the result list, the detail window and `tavlo
// print`: what was done (saved where, printed, marked) and what failed. A failure
// box or the command line puts the error's number and description below it
// (FailureText).
QString PrintReportLead(const PrintReport& report);

// PrintReportLead with the error's number and description below it, as the failure
// boxes show it and the command line writes it.
QString PrintReportText(const PrintReport& report);
