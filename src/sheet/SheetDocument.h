#pragma once

#include "shell/Result.h"

#include <QString>
#include <QVector>

#include <memory>

// The spreadsheet layer as sheet generation sees it: only the calls generation makes.
// The office behind it (uno/) implements it and offers its own callers more; a
// recording fake can stand in for unit tests of the cell maps.

// One cell's content. Text is stored literally; Input is read as if typed into
// the cell (numbers and dates become values, as a spreadsheet does with a typed
// entry); Number is written as a number.
struct CellValue {
    enum class Kind { Empty, Text, Number, Input };
    Kind kind = Kind::Empty;
    QString text; // Text, Input, and the exact digits of a Number
    double number = 0.0;

    static CellValue empty() { return {}; }
    static CellValue ofText(const QString& t) { return {Kind::Text, t, 0.0}; }
    static CellValue ofInput(const QString& t) { return {Kind::Input, t, 0.0}; }
    static CellValue ofNumber(double n, const QString& digits = {}) {
        return {Kind::Number, digits, n};
    }
    bool operator==(const CellValue&) const = default;
};

using CellBlock = QVector<QVector<CellValue>>; // rows of columns

// One rectangle to write in a single call.
struct BlockWrite {
    int sheet = 0;
    QString topLeft;
    CellBlock values;
    bool operator==(const BlockWrite&) const = default;
};

// One open workbook, as sheet generation uses it. Sheet indexes are 0-based, in the
// workbook's order.
class SheetDocument {
public:
    virtual ~SheetDocument() = default;
    virtual Result<int> sheetCount() = 0;
    // Copies a sheet whole (values, layout, print settings) and places the copy last.
    virtual Status copySheetToEnd(int sheet) = 0;
    // Writes the blocks in order and stops at the first that fails, whose failure it
    // returns (the blocks before it stay written). An office may send them all in one
    // request: a PO's page is a handful of blocks, and each request costs far more
    // than the cells it carries.
    virtual Status setBlocks(const QVector<BlockWrite>& blocks) = 0;
    // Saves over its own file, keeping its format (Excel 97 for the template).
    virtual Status store() = 0;
    // Every sheet, in order, as one PDF file.
    virtual Status exportPdf(const QString& path) = 0;
    // Closes the document; nothing of it stays in the office.
    virtual void close() = 0;
};

// The office that opens documents. One may serve many documents in a row.
class SheetOffice {
public:
    virtual ~SheetOffice() = default;
    // Opens a workbook file hidden, answering no question, for a workbook that will
    // grow to about sheets sheets (an office may prepare it differently when that
    // makes large ones cheaper); a file that does not load as a spreadsheet in the
    // expected format is a failure.
    virtual Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path,
                                                                 int sheets) = 0;
};
