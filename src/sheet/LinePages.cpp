/*
 * Fills the line area of each page pair and adds pages as the lines need them. The lines are cut
 * into runs of one page; each run becomes column blocks, page marks and totals, which are set on
 * the two sheets in one call. The first pair is written together with the header, and later pairs
 * are copies of it whose line area and marks are then replaced, so page one must come first.
 * Totals are kept per page. The first error ends the run, and pages written before it stay in the
 * document.
 */
#include "sheet/LinePages.h"

#include "sheet/SheetAddresses.h"
#include "sheet/SheetDocument.h"
#include "shell/MessageText.h"

#include <array>
#include <limits>

namespace {

namespace D = SheetAddresses::Detail;
namespace A = SheetAddresses::Amount;
using SheetAddresses::RowsPerSlot;
using SheetAddresses::SlotsPerPage;
constexpr int kRowsPerPage = SlotsPerPage * RowsPerSlot;

// An empty poNumber means that the caller has none at hand; the line's own column is used then.
QString poOf(const PORow& row, const QString& poNumber) {
    return poNumber.isEmpty() ? row.text(QStringLiteral("PO番号")) : poNumber;
}

Error notNumeric(const POLine& line, const QString& po, const QString& column, const QVariant& v) {
    return Error{ErrorCode::CodeNotNumeric,
                 QStringLiteral("PO「%1」の行「%2」の「%3」の値「%4」は数値ではありません。")
                     .arg(Displayed(po), Displayed(line.text(QStringLiteral("PO行"))), column,
                          Displayed(v.toString()))};
}

// The text in what stands as the subject of the message, so it must be a noun phrase such as
// 金額の合計.
Error outOfRange(const POLine& line, const QString& po, const QString& what) {
    return Error{ErrorCode::AmountOutOfRange,
                 QStringLiteral("PO「%1」の行「%2」で%3が扱える範囲を超えました。")
                     .arg(Displayed(po), Displayed(line.text(QStringLiteral("PO行"))), what)};
}

// The numeric value of a column; nullopt for NULL.
Result<std::optional<ExactDecimal>> number(const POLine& line, const QString& po,
                                           const QString& column) {
    // Three outcomes: an error for a missing column or a bad value, nullopt for NULL, and a number
    // otherwise. Callers must test the Result before the optional inside it.
    const auto f = line.field(column);
    if (!f)
        return f.error();
    if (!f->isValid() || f->isNull())
        return std::optional<ExactDecimal>();
    const auto n = ExactDecimal::readValue(*f);
    // Tested before the general case so that a number written correctly but too large is not
    // reported as "not numeric".
    if (n.kind == NumberReading::OutOfRange)
        return outOfRange(line, po, QStringLiteral("「%1」の値「%2」").arg(column, f->toString()));
    if (n.kind != NumberReading::Number)
        return notNumeric(line, po, column, *f);
    return std::optional<ExactDecimal>(n.value);
}

// One column of the line list as one block over the whole page.
struct ColumnBlock {
    const char* column;
    // One inner vector per row with a single cell in it; each cell stays empty unless a line fills
    // it.
    CellBlock cells = CellBlock(kRowsPerPage, QVector<CellValue>(1));
};

// The line columns of one sheet, each as one block down the page's rows: the line
// cells and the rows below them that their merged areas cover (the template's line
// cells tile the line area), so that nothing else of the form is touched. A page
// copied from the first one gets every line cell replaced; empty slots are written
// empty, so neither the template's samples nor the first page's lines remain.
template <size_t N>
void columnBlocks(QVector<BlockWrite>& writes, int sheet, int firstRow,
                  const ColumnBlock (&columns)[N]) {
    // The address is the column letters and the first row put together, so "B" and 12 would give
    // "B12", the top cell of the block.
    for (const ColumnBlock& b : columns)
        writes.push_back(
            {sheet, QString::fromLatin1(b.column) + QString::number(firstRow), b.cells});
}

// The texts of a line's cells, in the order of POLine::kItemColumns; a text longer than a
// cell holds refuses the PO.
Result<std::array<QString, POLine::kItemColumns.size()>> lineTexts(const POLine& line,
                                                                   const QString& po) {
    std::array<QString, POLine::kItemColumns.size()> text;
    for (size_t c = 0; c < text.size(); ++c) {
        const QString column = QString::fromUtf8(POLine::kItemColumns[c]);
        // Looked up first for its error, since text() returns a plain string and has no way to
        // report a missing column.
        const auto f = line.field(column);
        if (!f)
            return f.error();
        text[c] = line.text(column);
        if (text[c].size() > kCellTextLimit)
            return cellTextTooLong(
                po,
                QStringLiteral("行「%1」の「%2」").arg(line.text(QStringLiteral("PO行")), column),
                text[c].size());
    }
    return text;
}

} // namespace

// Runs the same text check as pageWrites(), over all lines and without touching a document, so a
// PO can be refused before any page is written. Numbers and totals are not checked here.
Status lineTextsFit(const POHeader& header, const std::vector<POLine>& lines) {
    const QString po = header.text(QStringLiteral("PO番号"));
    for (const POLine& line : lines)
        if (const auto texts = lineTexts(line, po); !texts)
            return texts.status();
    return Status::ok();
}

int pageCountFor(qsizetype lineCount) {
    // Division rounded up: if a page had 10 slots, 21 lines would give (21 + 9) / 10 = 3 pages. No
    // lines give 0.
    return int((lineCount + SlotsPerPage - 1) / SlotsPerPage);
}

// Adds one line to the totals and returns its amount, or nullopt when quantity or price is NULL.
// After an error the totals may already include the line's amount, so they must not be used
// further.
Result<std::optional<Decimal4>> addLine(PageTotals& totals, const POLine& line,
                                        const QString& poNumber) {
    const QString po = poOf(line, poNumber);
    const auto quantity = number(line, po, QStringLiteral("数量"));
    if (!quantity)
        return quantity.error();
    const auto price = number(line, po, QStringLiteral("下代"));
    if (!price)
        return price.error();

    std::optional<Decimal4> amount;
    // A NULL on either side leaves the amount total alone, while a quantity without a price still
    // counts in the quantity total below.
    if (*quantity && *price) {
        // The product is exact and rounded once: 3 × 0.33335 = 1.00005 lies halfway and goes to
        // the even 1.0000. The total adds these rounded amounts, so it agrees with the amounts
        // shown on the lines.
        const auto product = (*quantity)->times(**price);
        const auto rounded = product ? Decimal4::fromExact(*product) : std::nullopt;
        if (!rounded)
            return outOfRange(line, po, QStringLiteral("金額"));
        const auto sum = totals.amount.plus(*rounded);
        if (!sum)
            return outOfRange(line, po, QStringLiteral("金額の合計"));
        amount = *rounded;
        totals.amount = *sum;
    }
    if (*quantity) {
        // The total is brought back to a whole number after every line, halves to even: two lines
        // of 1.5 give 2 and then 3.5, which becomes 4. Rounding once at the end would give 3.
        const auto sum = ExactDecimal::ofInteger(totals.quantity).plus(**quantity);
        const auto rounded = sum ? sum->rounded(0) : std::nullopt;
        const auto whole = rounded ? rounded->unitsAtScale(0) : std::nullopt;
        // The range is checked on the 64-bit value, before the cast to 32 bits could cut it.
        if (!whole || *whole < std::numeric_limits<qint32>::min() ||
            *whole > std::numeric_limits<qint32>::max())
            return outOfRange(line, po, QStringLiteral("数量の合計"));
        totals.quantity = qint32(*whole);
    }
    return amount;
}

Result<QVector<BlockWrite>> pageWrites(const POHeader& header, std::span<const POLine> lines,
                                       int pageNumber, int pageCount, int detailSheet,
                                       int amountSheet, const std::function<void()>& perLine) {
    const QString po = header.text(QStringLiteral("PO番号"));
    // The order of the blocks must match the enums below, which are used to index them.
    ColumnBlock detail[] = {{D::ProductCode}, {D::Name},      {D::CustomerProductCode},
                            {D::Quantity},    {D::UnitPrice}, {D::RetailPrice}};
    ColumnBlock amount[] = {
        {A::ProductCode}, {A::Name}, {A::Quantity}, {A::UnitPrice}, {A::LineAmount}};
    enum { DCode, DName, DCustomerCode, DQuantity, DPrice, DRetail };
    enum { ACode, AName, AQuantity, APrice, AAmount };

    PageTotals totals;
    int slot = 0;
    for (const POLine& line : lines) {
        // Lines beyond the slots of one page are left out; writeLinePages() never passes more than
        // that.
        if (slot >= SlotsPerPage)
            break;
        // Texts are checked before the numbers, so a line with both faults is refused for its
        // text.
        const auto texts = lineTexts(line, po);
        if (!texts)
            return texts.error();
        const auto& text = *texts;
        const auto lineAmount = addLine(totals, line, po);
        if (!lineAmount)
            return lineAmount.error();

        // First row of the slot within the block: with 2 rows per slot, slot 3 would start at row
        // 6. The name cell also uses row r + 1, so a slot needs at least two rows.
        const int r = slot * RowsPerSlot;
        // The text indexes follow POLine::kItemColumns; reordering that list would move values
        // into other columns. The amount sheet has no cells for 3 and 6.
        detail[DCode].cells[r][0] = textValue(text[0]);
        detail[DName].cells[r][0] = textValue(text[1]);
        detail[DName].cells[r + 1][0] = textValue(text[2]);
        detail[DCustomerCode].cells[r][0] = textValue(text[3]);
        detail[DQuantity].cells[r][0] = textValue(text[4]);
        detail[DPrice].cells[r][0] = textValue(text[5]);
        detail[DRetail].cells[r][0] = textValue(text[6]);
        amount[ACode].cells[r][0] = textValue(text[0]);
        amount[AName].cells[r][0] = textValue(text[1]);
        amount[AName].cells[r + 1][0] = textValue(text[2]);
        amount[AQuantity].cells[r][0] = textValue(text[4]);
        amount[APrice].cells[r][0] = textValue(text[5]);
        // A line without an amount gets an empty cell, not a zero.
        amount[AAmount].cells[r][0] =
            lineAmount.value() ? textValue(lineAmount.value()->toText()) : CellValue::empty();
        ++slot;
        // Called once the line's cells are prepared, before anything of this page reaches the
        // document.
        if (perLine)
            perLine();
    }

    QVector<BlockWrite> writes;
    columnBlocks(writes, detailSheet, SheetAddresses::DetailFirstRow, detail);
    columnBlocks(writes, amountSheet, SheetAddresses::AmountFirstRow, amount);

    // Page one has its marks from the header writes. A copied page still shows those, so they must
    // be replaced here.
    if (pageNumber > 1) {
        const QString n = QString::number(pageNumber);
        const QString count = QString::number(pageCount);
        writes.push_back({detailSheet, QString::fromLatin1(D::PageMark),
                          CellBlock{{textValue(n + QLatin1Char('/') + count)}}});
        // One row of three neighbouring cells: for page 2 of 3 they hold "2", "/" and "3".
        writes.push_back(
            {amountSheet, QString::fromLatin1(A::PageNumber),
             CellBlock{{textValue(n), textValue(QStringLiteral("/")), textValue(count)}}});
    }
    // The totals started from zero in this call, so each page shows the sums of its own lines and
    // not those of the whole PO.
    writes.push_back({amountSheet, QString::fromLatin1(A::QuantityTotal),
                      CellBlock{{textValue(QString::number(totals.quantity))}}});
    writes.push_back({amountSheet, QString::fromLatin1(A::AmountTotal),
                      CellBlock{{textValue(totals.amount.toText())}}});
    // The header writes put the currency and the contract number on the detail sheet; the amount
    // sheet gets them here, on every page.
    writes.push_back({amountSheet, QString::fromLatin1(A::Currency),
                      CellBlock{{textValue(header.text(QStringLiteral("通貨区分")))}}});
    writes.push_back({amountSheet, QString::fromLatin1(A::ContractNumber),
                      CellBlock{{textValue(header.text(QStringLiteral("客先契約番号")))}}});
    return writes;
}

Status writeLinePages(SheetDocument& doc, const POHeader& header, const std::vector<POLine>& lines,
                      int sheetCount, const std::function<void()>& perLine,
                      const std::function<void()>& afterPage,
                      const QVector<BlockWrite>& headerWrites) {
    // Checked before any write, because pageWrites() reads both columns through text(), which
    // reports no error.
    for (const char* column : {"通貨区分", "客先契約番号"}) {
        const auto f = header.field(QString::fromUtf8(column));
        if (!f)
            return f.status();
    }
    const int pageCount = pageCountFor(qsizetype(lines.size()));
    int detailSheet = SheetAddresses::DetailSheet;
    int amountSheet = SheetAddresses::AmountSheet;
    // No line still clears the first page and writes its (zero) totals.
    const int pagesToWrite = std::max(pageCount, 1);
    for (int page = 1; page <= pagesToWrite; ++page) {
        if (page > 1) {
            if (Status s = doc.copySheetToEnd(SheetAddresses::DetailSheet); !s)
                return s;
            // The new sheet's number is the count before it was added, so sheetCount must be the
            // document's true number of sheets on entry. Starting from 2, page 2 gets sheets 2 and
            // 3, and page 3 gets 4 and 5.
            detailSheet = sheetCount++;
            if (Status s = doc.copySheetToEnd(SheetAddresses::AmountSheet); !s)
                return s;
            amountSheet = sheetCount++;
        }
        const std::size_t first = std::size_t(page - 1) * SlotsPerPage;
        // The last page takes what is left. first never passes lines.size(), so the unsigned
        // subtraction cannot wrap; without lines both are 0 and the run is empty.
        const std::size_t count = std::min<std::size_t>(SlotsPerPage, lines.size() - first);
        const auto writes = pageWrites(header, std::span<const POLine>(lines).subspan(first, count),
                                       page, pageCount, detailSheet, amountSheet, perLine);
        if (!writes)
            return writes.status();
        // The first page goes with the header, in one request where the office can.
        if (Status s = doc.setBlocks(page == 1 ? headerWrites + *writes : *writes); !s)
            return s;
        // Called after the page's blocks have been set without error.
        if (afterPage)
            afterPage();
    }
    return Status::ok();
}
