#pragma once

#include "sheet/SheetDocument.h"
#include "shell/Result.h"

#include <QString>
#include <QVector>

// One cell to write: sheet index (0-based), A1 address, content.
struct CellWrite {
    int sheet = 0;
    QString address;
    CellValue value;
    bool operator==(const CellWrite&) const = default;
};

// The most characters one cell holds in the sheet file's format (Excel 97); the office
// cuts a longer text when it saves the workbook.
inline constexpr qsizetype kCellTextLimit = 32767;

// The refusal of a text that does not fit a cell: the PO, where the text comes from
// (as 「発注先名」 or 行「3」の「品名1」) and its length.
Error cellTextTooLong(const QString& poNumber, const QString& source, qsizetype length);

// A database value handed to a cell as stored: numbers stay numbers, dates stay
// dates (typed in ISO form, so the cell's format decides their look), text stays
// literal text; NULL and the empty text leave the cell empty.
CellValue storedValue(const QVariant& v);
// A built text; the empty text leaves the cell empty.
CellValue textValue(const QString& text);

// Groups single-cell writes into as few rectangles as cover exactly those cells:
// runs down a column first, then runs along a row of what is left. A cell written
// twice keeps its last content. The order of the writes does not matter to the
// result, since every cell is written once.
QVector<BlockWrite> coalesce(const QVector<CellWrite>& writes);
