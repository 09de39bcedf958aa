#pragma once

#include "data/PORow.h"

#include <QString>

#include <vector>

// Everything one PO sheet is made from: the PO as read, where its file goes, the
// printer, the template, and where its PDF goes besides the printer. A generation
// reads nothing else.
struct SheetJob {
    QString poNumber; // as asked for; names the sheet file "<PO>.xls"
    POHeader header;
    std::vector<POLine> lines; // in line order
    QString folder;            // the sheet folder
    QString printer;           // a stored printer text; empty: saved, not printed
    QString templatePath;
    // The PDF that goes to the printer is also kept as "<PO>.pdf" beside the sheet
    // file, made even when no printer is named.
    bool keepPdf = false;
    // Where a copy of the sheet's PDF goes, for the caller (a place of its own that
    // no one else can write to); empty: none.
    QString pdfOut = {};
};
