#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// The entries of sheet generation that run it over the tool's shared office
// (SharedOffice): what the windows and `tavlo print` call.

// Produces one PO's sheet file "<PO number>.xls" in the folder DIRSET/POPATH from
// the template XLSDEF/MST_PO.xls beside the executable, and prints it on the queue
// named by PRINTER/Defprinter when that is not empty. A PO number without header
// row returns ok at once and touches nothing. Opens and closes the shared
// connection itself; on return it is closed, on every path.
Status PrintPOSheet(const QString& poNumber);

// `tavlo print [--done] PO...` as RunPrintCommandWith runs it, over the shared
// office, which it ends afterwards.
int RunPrintCommand(const QStringList& args, QTextStream& err);
