#pragma once

#include "shell/Result.h"

#include <QString>

#include <chrono>

// What a print needs besides the PO: where its sheet file goes, the printer, the
// template the sheet is made from, and whether its PDF is kept. Read afresh for every PO, so that a
// setting saved in the settings dialog applies to the next PO printed.
struct PrintSettings {
    QString folder;       // DIRSET/POPATH, as stored
    QString printer;      // PRINTER/DefPrinter; empty: the sheet is saved, not printed
    QString templatePath; // XLSDEF/MST_PO.xls of the installation
    bool pdfCopy = false; // DIRSET/PDFCOPY is on: each sheet's PDF is kept beside it

    // The three settings from the store, and the installation's template.
    static Result<PrintSettings> read();
    // PRINT/HoldWaitSeconds: how long a run that marks waits for a PO another run
    // holds; whole seconds from 0 to 3600, anything else an error naming the setting.
    static Result<std::chrono::seconds> holdWait();
    // Where the template of the running executable is (TemplateLocation).
    static QString installedTemplate();
};
