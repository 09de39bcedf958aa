#pragma once

#include "PORow.h"

#include <QString>

#include <vector>

// Everything one PO sheet is made from: the PO as read, where its file goes, the
// printer and the template. A generation reads nothing else.
struct SheetJob {
    QString poNumber; // as asked for; names the sheet file "<PO>.xls"
    POHeader header;
    std::vector<POLine> lines; // in line order
    QString folder;            // the sheet folder
    QString printer;           // a stored printer text; empty: saved, not printed
    QString templatePath;
};
