#pragma once

#include "sheet/SheetDocument.h"
#include "shell/Result.h"

#include <QString>
#include <QStringList>

// What tests ask of a workbook the office holds beyond its cells: its layout, how it
// was loaded and how its blocks are written. doc must come from an UnoOffice.

// The merged area that holds address ("I3:AF3"), the address itself when it is not
// merged.
Result<QString> UnoMergedArea(SheetDocument& doc, int sheet, const QString& address);
// The sheet's print ranges, e.g. ("A1:BK76").
Result<QStringList> UnoPrintAreas(SheetDocument& doc, int sheet);
// The import filter the document was loaded with.
Result<QString> UnoFilterName(SheetDocument& doc);
// Whether lists of blocks (setBlocks) go to the office in one request, through its
// macro of our own, rather than one request per block.
Result<bool> UnoWritesBlocksInOffice(SheetDocument& doc);
