#pragma once

#include "sheet/uno/OfficeDocument.h"
#include "sheet/uno/OfficeLink.h"
#include "sheet/uno/UnoValues.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCellCursor.hpp>
#include <rtl/ustring.hxx>

#include <QString>

#include <memory>
#include <vector>

// A workbook the office loaded from a work copy of its own (in the office's work
// folder): its store() saves to path, through a staged file the office writes in
// that folder. The sheets, their names and a cell cursor per sheet written often are
// kept, so that repeated writes cost as few round trips as they can.
class UnoDocument : public OfficeDocument {
public:
    UnoDocument(std::shared_ptr<OfficeLink> link,
                css::uno::Reference<css::lang::XComponent> component, QString path,
                QString workCopy, rtl::OUString filter);
    ~UnoDocument() override { close(); }

    Result<int> sheetCount() override;
    Status copySheetToEnd(int sheet) override;
    Status setBlock(int sheet, const QString& topLeft, const CellBlock& values) override;
    Status setBlocks(const QVector<BlockWrite>& blocks) override;
    Status setCell(int sheet, const QString& address, const CellValue& value) override;
    Status clearRanges(int sheet, const QStringList& ranges) override;
    Status store() override;
    Status storeCopy(const QString& path) override;
    // A copy in the office format of the filter, e.g. a prepared form.
    Status storeCopyAs(const QString& path, const rtl::OUString& filter);
    Status exportPdf(const QString& path) override;
    void close() override;
    Result<CellValue> cell(int sheet, const QString& address) override;
    Result<QStringList> sheetNames() override;

    // Right after the load: while the tool fills the workbook the office keeps no
    // undo (each write would save what it overwrites, and the office's memory grows
    // with it) and fits no row height (the template's rows all have fixed heights, so
    // the fitting only costs time). Nothing of this is saved; the document is closed
    // after its store and export. Makes UNO calls: run it under the link's call.
    void beginFilling();

    // The spreadsheet import formats all 256 columns a sheet of the format has,
    // though the template uses a quarter of them; the office then carries every one
    // of those columns through each copy of the sheet and, when saving, once for
    // every other sheet of the workbook, so that a PO of many pages costs more per
    // page the more pages it has. Right of the last column with content or inside
    // a print range nothing is printed: when that area holds one uniform, invisible
    // format (what the import puts there), it is cleared, and a workbook saved in
    // the office's own format and loaded again has only the columns in use. Makes
    // UNO calls: run it under the link's call.
    void dropUnusedColumnFormats();

    // For the layout checks.
    OfficeLink& link() { return *m_link; }
    // Throws when there is no such sheet; run it under the link's call.
    css::uno::Reference<css::sheet::XSpreadsheet> sheetAt(int sheet);
    rtl::OUString filter() const { return m_filter; }
    bool blocksInOffice() { return m_link->blockWriter.ready(); }

private:
    // A sheet written again and again gets a cell cursor of its own: moving it (one
    // round trip, none when the place or size stays) replaces asking for a fresh range
    // and for its data interface (two). Only inside the smallest sheet the format
    // knows (256 columns, 65,536 rows), where the office never refuses a move.
    struct SheetCursor {
        css::uno::Reference<css::sheet::XSheetCellCursor> cursor;
        css::uno::Reference<css::table::XCellCursor> mover;
        css::uno::Reference<css::sheet::XCellRangeData> data;
        css::uno::Reference<css::sheet::XCellRangeFormula> formula;
        int writes = 0;
        bool placed = false; // false: cursor covers the whole sheet, or a move failed
        int column = 0, row = 0, columns = 0, rows = 0;
    };
    static constexpr int kCursorColumns = 256;
    static constexpr int kCursorRows = 65536;
    // Written this often without a cursor, a sheet gets one.
    static constexpr int kWritesBeforeCursor = 2;

    SheetCursor* cursorOver(int sheet, int column, int row, int columns, int rows);
    Status storeAs(const QString& path, const rtl::OUString& filter, const QString& what);
    css::uno::Reference<css::sheet::XSpreadsheets> spreadsheets();
    const std::vector<rtl::OUString>& names();
    css::uno::Reference<css::container::XIndexAccess> sheetsIndex();

    std::shared_ptr<OfficeLink> m_link;
    css::uno::Reference<css::lang::XComponent> m_component;
    QString m_path;
    QString m_workCopy;
    rtl::OUString m_filter;
    css::uno::Reference<css::sheet::XSpreadsheets> m_spreadsheets;
    css::uno::Reference<css::container::XIndexAccess> m_sheetsIndex;
    std::vector<css::uno::Reference<css::sheet::XSpreadsheet>> m_sheets;
    std::vector<rtl::OUString> m_names; // of the sheets, in order; empty until first needed
    std::vector<SheetCursor> m_cursors;
};
