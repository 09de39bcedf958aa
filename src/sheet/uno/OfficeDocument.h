#pragma once

#include "sheet/SheetDocument.h"

#include <QString>
#include <QStringList>

// A workbook open in an office of this layer: what sheet generation uses, and the
// direct writes and reading back that tests and checks of saved files use.
class OfficeDocument : public SheetDocument {
public:
    // Writes a rectangular block whose top-left cell is the A1 address topLeft.
    virtual Status setBlock(int sheet, const QString& topLeft, const CellBlock& values) = 0;
    // One cell; shorthand for a 1×1 block.
    virtual Status setCell(int sheet, const QString& address, const CellValue& value) = 0;
    // Empties the contents (not the formats) of A1 ranges such as "B34:BF73".
    virtual Status clearRanges(int sheet, const QStringList& ranges) = 0;
    // Stores a copy at path in the format the extension names (.xls, .pdf).
    virtual Status storeCopy(const QString& path) = 0;
    // Reading back: a cell as the sheet holds it (a number with the digits it shows),
    // and the sheets' names in order.
    virtual Result<CellValue> cell(int sheet, const QString& address) = 0;
    virtual Result<QStringList> sheetNames() = 0;
};
