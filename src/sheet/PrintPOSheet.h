#pragma once

#include "PrintReport.h"

#include <QString>

// Produces one PO's sheet file "<PO number>.xls" in the folder DIRSET/POPATH from
// the template XLSDEF/MST_PO.xls beside the executable, and prints it on the queue
// named by PRINTER/Defprinter when that is not empty. A PO number without header
// row returns at once, touching nothing (found false). Opens and closes the shared
// connection itself; on return it is closed, on every path. The report says what
// was saved and printed, and where it stopped.
PrintReport PrintPOSheet(const QString& poNumber);
