#pragma once

#include "Result.h"

#include <QString>

// What a print needs besides the PO: where its sheet file goes, the printer, and the
// template the sheet is made from. Read afresh for every PO, so that a setting saved
// in the settings dialog applies to the next PO printed.
struct PrintSettings {
    QString folder;       // DIRSET/POPATH, as stored
    QString printer;      // PRINTER/DefPrinter; empty: the sheet is saved, not printed
    QString templatePath; // XLSDEF/MST_PO.xls of the installation

    // The two settings from the store, and the installation's template.
    static Result<PrintSettings> read();
    // Where the template of the running executable is (TemplateLocation).
    static QString installedTemplate();
};
