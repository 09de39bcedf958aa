/*
 * Answers questions about a workbook by reaching through the general SheetDocument to the
 * UnoDocument behind it; any other kind of document gets an error instead. The merged area and the
 * print ranges are fetched by UNO calls run inside link().call, where a lambda fills a local
 * variable that is returned only when the call's status is good. The filter name and the block
 * mode are asked of the UnoDocument directly.
 */
#include "sheet/uno/OfficeProbes.h"

#include "sheet/CellAddress.h"
#include "sheet/uno/UnoDocument.h"
#include "sheet/uno/UnoValues.h"

#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>

using namespace UnoValues;

namespace {

UnoDocument* asUno(SheetDocument& doc) {
    return dynamic_cast<UnoDocument*>(&doc);
}

Error notUno() {
    return Error{ErrorCode::Office,
                 QStringLiteral("この文書は LibreOffice の文書ではありません。")};
}

// UNO counts columns and rows from 0, CellRangeA1 from 1: columns 8 to 31 in row 2 become
// "I3:AF3". The sheet index in the address is dropped.
QString rangeText(const css::table::CellRangeAddress& a) {
    return CellRangeA1{{a.StartColumn + 1, a.StartRow + 1}, {a.EndColumn + 1, a.EndRow + 1}}
        .toString();
}

} // namespace

Result<QString> UnoMergedArea(SheetDocument& doc, int sheet, const QString& address) {
    auto* uno = asUno(doc);
    if (!uno)
        return notUno();
    const auto at = CellAddress::parse(address);
    if (!at)
        return Error{ErrorCode::Office,
                     QStringLiteral("セル番地 %1 が正しくありません。").arg(address)};
    QString area;
    Status s = uno->link().call(QStringLiteral("結合範囲の取得"), [&] {
        auto ws = uno->sheetAt(sheet);
        // The same corner twice gives a range of one cell; I3, parsed as column 9 and row 3, is
        // position (8, 2).
        auto range =
            Reference<css::table::XCellRange>(ws, UNO_QUERY_THROW)
                ->getCellRangeByPosition(at->column - 1, at->row - 1, at->column - 1, at->row - 1);
        auto cursor =
            ws->createCursorByRange(Reference<css::sheet::XSheetCellRange>(range, UNO_QUERY_THROW));
        // Grows the cursor to the whole merged area around the cell; on an unmerged cell it stays
        // that one cell.
        cursor->collapseToMergedArea();
        area = rangeText(Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)
                             ->getRangeAddress());
    });
    if (!s)
        return s;
    return area;
}

Result<QStringList> UnoPrintAreas(SheetDocument& doc, int sheet) {
    auto* uno = asUno(doc);
    if (!uno)
        return notUno();
    QStringList areas;
    Status s = uno->link().call(QStringLiteral("印刷範囲の取得"), [&] {
        const auto list = Reference<css::sheet::XPrintAreas>(uno->sheetAt(sheet), UNO_QUERY_THROW)
                              ->getPrintAreas();
        // A sheet without print ranges gives an empty list, which is a success and not an error.
        for (sal_Int32 i = 0; i < list.getLength(); ++i)
            areas << rangeText(list[i]);
    });
    if (!s)
        return s;
    return areas;
}

Result<QString> UnoFilterName(SheetDocument& doc) {
    auto* uno = asUno(doc);
    if (!uno)
        return notUno();
    return UnoValues::toQ(uno->filter());
}

Result<bool> UnoWritesBlocksInOffice(SheetDocument& doc) {
    auto* uno = asUno(doc);
    if (!uno)
        return notUno();
    return uno->blocksInOffice();
}
