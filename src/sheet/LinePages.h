#pragma once

#include "data/PORow.h"
#include "sheet/CellWrites.h"
#include "sheet/Decimal4.h"
#include "shell/Result.h"

#include <QString>
#include <QVector>

#include <functional>
#include <span>
#include <vector>

class SheetDocument;

// Pages of 20 lines: 0 lines give 0 pages, 1..20 one, 21..40 two.
int pageCountFor(qsizetype lineCount);

struct PageTotals {
    qint32 quantity = 0;
    Decimal4 amount;
    bool operator==(const PageTotals&) const = default;
};

// Adds one line to a page's totals: the amount 数量 × 下代 rounded to four decimals
// (halves to even), the quantity total rounded to the nearest integer (halves to
// even). A NULL 数量 or 下代 gives no amount (nullopt) and adds none; a NULL 数量
// adds no quantity either. A non-numeric value or a total beyond its range is an
// error naming the PO, the line and the column.
Result<std::optional<Decimal4>> addLine(PageTotals& totals, const POLine& line,
                                        const QString& poNumber);

// Whether every text of the lines fits its sheet cell; the first that does not is an
// error naming the PO, the line and the column. Needs nothing of the office, so a PO
// can be refused before any file is made for it.
Status lineTextsFit(const POHeader& header, const std::vector<POLine>& lines);

// Every write of one page on its sheet pair: each line column over the page's 20
// slots (filled slots, the rest emptied, so nothing of the template or of page 1
// remains in a line cell, and no other cell of the form is touched); the page
// marks from page 2 on (page 1 carries them with the header), and the page's
// totals with currency and contract number. perLine runs once per line processed.
// A line text longer than a cell holds is an error, as lineTextsFit says.
Result<QVector<BlockWrite>> pageWrites(const POHeader& header, std::span<const POLine> lines,
                                       int pageNumber, int pageCount, int detailSheet,
                                       int amountSheet, const std::function<void()>& perLine);

// Writes every page into doc, whose first two sheets hold the header already:
// page 1 on those, each further page on a copy of sheet 1 and of sheet 2 placed last.
// sheetCount is the workbook's sheet count before the first copy. afterPage runs
// once per page written, perLine once per line. headerWrites (the header of the
// first page pair) are written first, together with page 1, before any copy.
Status writeLinePages(SheetDocument& doc, const POHeader& header, const std::vector<POLine>& lines,
                      int sheetCount, const std::function<void()>& perLine = {},
                      const std::function<void()>& afterPage = {},
                      const QVector<BlockWrite>& headerWrites = {});
