/*
 * Edits, reads and saves one spreadsheet that is open in the office, turning each request into
 * remote calls over the shared link. Most public methods run their remote work in a lambda given
 * to m_link->call and come back with a Status, while the private helpers below simply throw and so
 * belong inside such a lambda. Sheet names, sheet references and one cursor per sheet are cached
 * to save round trips, which works because sheets are only added at the end and the indexes before
 * them never shift. Saving goes through a staged file beside the work copy, and close() drops the
 * caches and deletes the work copy.
 */
#include "sheet/uno/UnoDocument.h"

#include "sheet/CellAddress.h"
#include "sheet/files/SharedFolder.h"
#include "sheet/uno/BlockWriter.h"
#include "sheet/uno/UnoValues.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

using namespace UnoValues;

namespace {

// The target may lie in a folder that others can write to: it is never followed
// as a link nor opened unless it is a regular file.
Status copyStaged(const QString& from, const QString& to, const QString& what) {
    // The source is opened before the target is touched, so a staged file that cannot be read
    // leaves the target as it was.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Status::fail(ErrorCode::SheetFile,
                            QStringLiteral("%1に失敗しました: %2").arg(what, in.errorString()));
    if (Status s = SharedFolder::writeFile(to, in); !s)
        return Status::fail(ErrorCode::SheetFile,
                            QStringLiteral("%1に失敗しました: %2").arg(what, s.description()));
    return Status::ok();
}

} // namespace

// Takes a component that is already open. path is where store() writes, in the format of filter;
// workCopy is the local file that gives the staged files their names and that close() deletes.
UnoDocument::UnoDocument(std::shared_ptr<OfficeLink> link,
                         Reference<css::lang::XComponent> component, QString path, QString workCopy,
                         OUString filter)
    : m_link(std::move(link)), m_component(std::move(component)), m_path(std::move(path)),
      m_workCopy(std::move(workCopy)), m_filter(std::move(filter)) {}

Result<int> UnoDocument::sheetCount() {
    int count = 0;
    // Counts the cached names, so the list of sheets is fetched from the office only when no
    // earlier call has done it.
    Status s = m_link->call(QStringLiteral("シート数の取得"), [&] { count = int(names().size()); });
    if (!s)
        return s;
    return count;
}

Status UnoDocument::copySheetToEnd(int sheet) {
    return m_link->call(QStringLiteral("%1のコピー").arg(describeSheet(sheet)), [&] {
        // The names are kept here: asking for them again costs a round trip each
        // copy, and more with every sheet.
        names();
        if (sheet < 0 || size_t(sheet) >= m_names.size())
            throw css::lang::IndexOutOfBoundsException("no such sheet");
        const OUString name = m_names[size_t(sheet)];
        auto taken = [&](const OUString& n) {
            return std::find(m_names.begin(), m_names.end(), n) != m_names.end();
        };
        // The first free number from 2 upwards is taken: copying "A" gives "A (2)", copying it
        // again gives "A (3)", and copying "A (2)" gives "A (2) (2)". The loop ends because only
        // finitely many names are taken.
        OUString copyName;
        for (int k = 2;; ++k) {
            copyName = name + " (" + OUString::number(k) + ")";
            if (!taken(copyName))
                break;
        }
        // The copy goes last: the sheets before keep their indexes, and their
        // cached references stay good.
        spreadsheets()->copyByName(name, copyName, sal_Int16(m_names.size()));
        // Added only once copyByName has returned: a copy that throws leaves the cached names in
        // step with the document.
        m_names.push_back(copyName);
    });
}

// Writes a block with as few remote calls as it can: a lone number directly, other blocks through
// the sheet's reusable cursor, and through a range fetched for this write when cursorOver gives
// none.
Status UnoDocument::setBlock(int sheet, const QString& topLeft, const CellBlock& values) {
    const auto shape = BlockWriter::shapeOf(sheet, topLeft, values);
    if (!shape)
        return shape.status();
    // A good result that holds no shape means there is nothing to write, which counts as success
    // without calling the office.
    if (!*shape)
        return Status::ok();
    const BlockWriter::Shape& b = **shape;
    return m_link->call(b.what, [&] {
        // A sheet is a cell range: no query for it.
        const Reference<css::table::XCellRange> sheetRange(sheetAt(sheet).get());
        // A single number needs neither an array nor a cursor. Such writes also do not count
        // towards the writes after which cursorOver makes a cursor for the sheet.
        if (b.rows == 1 && b.columns == 1 && values[0][0].kind == CellValue::Kind::Number) {
            sheetRange->getCellByPosition(b.column, b.row)->setValue(values[0][0].number);
            return;
        }
        SheetCursor* cursor = cursorOver(sheet, b.column, b.row, b.columns, b.rows);
        Reference<css::table::XCellRange> range;
        // End positions are inclusive, hence the -1: three columns starting at column 2 end at 2 +
        // 3 - 1 = 4.
        if (!cursor)
            range = sheetRange->getCellRangeByPosition(b.column, b.row, b.column + b.columns - 1,
                                                       b.row + b.rows - 1);
        // setFormulaArray interprets strings as if they were entered, so one that starts with "="
        // becomes a formula; setDataArray stores strings as plain text.
        if (b.typed) {
            const auto data = BlockWriter::typedCells(values);
            if (cursor) {
                // Queried at the first typed block and then kept with the cursor; cursorOver
                // clears it when it makes a new cursor, since it belongs to the old one.
                if (!cursor->formula.is())
                    cursor->formula.set(cursor->cursor, UNO_QUERY_THROW);
                cursor->formula->setFormulaArray(data);
            } else {
                Reference<css::sheet::XCellRangeFormula>(range, UNO_QUERY_THROW)
                    ->setFormulaArray(data);
            }
        } else {
            const auto data = BlockWriter::dataCells(values);
            if (cursor)
                cursor->data->setDataArray(data);
            else
                Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
        }
    });
}

// Hands all blocks to the link's block writer when that is ready. Otherwise they are written one
// by one in order, and the first failure ends the run with the earlier blocks already in the
// sheet.
Status UnoDocument::setBlocks(const QVector<BlockWrite>& blocks) {
    if (m_link->blockWriter.ready())
        return m_link->blockWriter.write(m_component, blocks);
    for (const BlockWrite& b : blocks)
        if (Status s = setBlock(b.sheet, b.topLeft, b.values); !s)
            return s;
    return Status::ok();
}

Status UnoDocument::setCell(int sheet, const QString& address, const CellValue& value) {
    return setBlock(sheet, address, CellBlock{{value}});
}

// Every range is parsed before the office is called, so one malformed range fails the whole
// request with nothing cleared.
Status UnoDocument::clearRanges(int sheet, const QStringList& ranges) {
    if (ranges.isEmpty())
        return Status::ok();
    Sequence<css::table::CellRangeAddress> addresses(sal_Int32(ranges.size()));
    auto* out = addresses.getArray();
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const auto r = CellRangeA1::parse(ranges[i]);
        if (!r)
            return Status::fail(
                ErrorCode::Office,
                QStringLiteral("%1 の範囲 %2 の消去に失敗しました: 範囲が正しくありません。")
                    .arg(describeSheet(sheet), ranges[i]));
        out[i].Sheet = sal_Int16(sheet);
        // Parsed addresses count from 1 and the office's from 0, with both ends inclusive: B3:D5
        // becomes columns 1 to 3 and rows 2 to 4.
        out[i].StartColumn = r->first.column - 1;
        out[i].StartRow = r->first.row - 1;
        out[i].EndColumn = r->last.column - 1;
        out[i].EndRow = r->last.row - 1;
    }
    return m_link->call(
        QStringLiteral("%1 の範囲 %2 の消去").arg(describeSheet(sheet), ranges.join(',')), [&] {
            sheetAt(sheet); // fails on a sheet that does not exist
            // The container gathers the ranges so that a single clearContents covers them all. The
            // false passed below adds them as they are, without merging neighbours.
            Reference<css::sheet::XSheetCellRangeContainer> container(
                Reference<css::lang::XMultiServiceFactory>(m_component, UNO_QUERY_THROW)
                    ->createInstance("com.sun.star.sheet.SheetCellRanges"),
                UNO_QUERY_THROW);
            container->addRangeAddresses(addresses, false);
            // Contents only: borders, formats and merges stay as the template has them.
            Reference<css::sheet::XSheetOperation>(container, UNO_QUERY_THROW)
                ->clearContents(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
                                css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA);
        });
}

Status UnoDocument::store() {
    return storeAs(m_path, m_filter, QStringLiteral("ブック %1 の保存").arg(m_path));
}

// Chooses the export filter by the part after the last dot, in lower case, so "A.XLS" is stored as
// xls. A path with another suffix or none is refused before the office is called.
Status UnoDocument::storeCopy(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    OUString filter;
    if (suffix == "xls")
        filter = "MS Excel 97";
    else if (suffix == "pdf")
        filter = "calc_pdf_Export";
    else if (suffix == "ods")
        filter = "calc8";
    else
        return Status::fail(ErrorCode::SheetFile,
                            QStringLiteral("ファイル %1 の形式が分かりません。").arg(path));
    return storeAs(path, filter, QStringLiteral("ファイル %1 の保存").arg(path));
}

// The filter is used as given: the suffix of path only shapes the staged file's name and is not
// checked against it.
Status UnoDocument::storeCopyAs(const QString& path, const OUString& filter) {
    return storeAs(path, filter, QStringLiteral("ファイル %1 の保存").arg(path));
}

Status UnoDocument::exportPdf(const QString& path) {
    return storeAs(path, "calc_pdf_Export", QStringLiteral("PDF %1 の出力").arg(path));
}

// Ends the document for this object whatever the office answers: the references and local files go
// even when the link is lost or the close call fails. A second call returns at once, because
// m_component is then empty.
void UnoDocument::close() {
    if (!m_component.is())
        return;
    if (!m_link->lost) {
        Status s = m_link->call(QStringLiteral("ブックを閉じる処理"), [&] {
            // Queried without UNO_QUERY_THROW, so a component that has no XCloseable gives an
            // empty reference and is disposed of instead.
            Reference<css::util::XCloseable> closeable(m_component, UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
            else
                m_component->dispose();
        });
        // A document the office refuses to close would stay in it: a fresh office
        // is the only sure way to get rid of it. The reason stays with the link, for
        // the next call to tell.
        if (!s && !m_link->lost)
            m_link->lose(s.description()).ignore();
    }
    // The cached references all point into the closed document and must not outlive it here.
    m_sheets.clear();
    m_names.clear();
    m_cursors.clear();
    m_sheetsIndex.clear();
    m_spreadsheets.clear();
    m_component.clear();
    // The error_code overloads do not throw on a file system error, and the result is ignored: a
    // file already gone is no failure.
    std::error_code ec;
    std::filesystem::remove(m_workCopy.toStdString(), ec);
    const QFileInfo info(m_workCopy);
    // The office's lock file lies beside the document: for "docs/a.xls" it is
    // "docs/.~lock.a.xls#".
    std::filesystem::remove((info.path() + "/.~lock." + info.fileName() + "#").toStdString(), ec);
}

Result<CellValue> UnoDocument::cell(int sheet, const QString& address) {
    const auto at = CellAddress::parse(address);
    if (!at)
        return Error{ErrorCode::Office,
                     QStringLiteral("セル番地 %1 が正しくありません。").arg(address)};
    CellValue value;
    Status s = m_link->call(
        QStringLiteral("%1 のセル %2 の読み取り").arg(describeSheet(sheet), address), [&] {
            // Zero-based again: C5 is read at column 2, row 4.
            auto cell = Reference<css::table::XCellRange>(sheetAt(sheet), UNO_QUERY_THROW)
                            ->getCellByPosition(at->column - 1, at->row - 1);
            // The text as the cell displays it, with its number format applied. A number is
            // returned with both its value and this text.
            const QString shown =
                toQ(Reference<css::text::XTextRange>(cell, UNO_QUERY_THROW)->getString());
            switch (cell->getType()) {
            case css::table::CellContentType_EMPTY:
                value = CellValue::empty();
                break;
            case css::table::CellContentType_VALUE:
                value = CellValue::ofNumber(cell->getValue(), shown);
                break;
            case css::table::CellContentType_TEXT:
                value = CellValue::ofText(shown);
                break;
            // What remains is a formula. Its result type decides: a numeric result is returned as
            // a number, and everything else, an error included, as the text shown. type starts at
            // 0, which is not VALUE, so a property that yields no integer also ends as text.
            default: {
                sal_Int32 type = 0;
                Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)
                    ->getPropertyValue("FormulaResultType2") >>= type;
                value = type == css::sheet::FormulaResult::VALUE
                            ? CellValue::ofNumber(cell->getValue(), shown)
                            : CellValue::ofText(shown);
                break;
            }
            }
        });
    if (!s)
        return s;
    return value;
}

// Asks the office for each name by index instead of using the cached names, so the answer is the
// document's present state at the cost of remote calls for every sheet.
Result<QStringList> UnoDocument::sheetNames() {
    QStringList names;
    Status s = m_link->call(QStringLiteral("シート名の取得"), [&] {
        auto index = sheetsIndex();
        const sal_Int32 n = index->getCount();
        for (sal_Int32 i = 0; i < n; ++i) {
            Reference<css::container::XNamed> named(index->getByIndex(i), UNO_QUERY_THROW);
            names << toQ(named->getName());
        }
    });
    if (!s)
        return s;
    return names;
}

// Stops the office from refitting row heights and recording undo steps while cells are written.
// Nothing here turns them on again. It runs outside m_link->call, so a UNO exception goes straight
// to the caller.
void UnoDocument::beginFilling() {
    Reference<css::beans::XPropertySet> settings(m_component, UNO_QUERY_THROW);
    settings->setPropertyValue("IsAdjustHeightEnabled", Any(false));
    settings->setPropertyValue("IsUndoEnabled", Any(false));
}

// Clears formatting to the right of the last column a sheet uses or prints, but only where that
// formatting is uniform and has no background. With data up to column 7 and a print area up to 9,
// columns 10 to 255 are checked and everything from 10 on is cleared. Cell contents are not
// touched. UNO exceptions reach the caller here too.
void UnoDocument::dropUnusedColumnFormats() {
    constexpr sal_Int32 kFormatColumns = 256;
    const auto& all = names();
    for (size_t i = 0; i < all.size(); ++i) {
        auto sheet = sheetAt(int(i));
        auto cursor = sheet->createCursor();
        // false moves the cursor to the end cell instead of stretching it there, so its address
        // below is that of the last used cell.
        Reference<css::sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
        sal_Int32 last = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)
                             ->getRangeAddress()
                             .EndColumn;
        const auto areas =
            Reference<css::sheet::XPrintAreas>(sheet, UNO_QUERY_THROW)->getPrintAreas();
        // A print area may reach past the used cells, and its formatting shows on paper, so the
        // wider of the two counts. Without print areas the used area alone decides.
        for (const auto& area : areas)
            last = std::max(last, sal_Int32(area.EndColumn));
        // Nothing is left to check once last is 255 or more; at 254 only column 255 is.
        if (last + 1 >= kFormatColumns)
            continue;
        const Reference<css::table::XCellRange> sheetRange(sheet.get());
        const Reference<css::table::XColumnRowRange> lines(sheet, UNO_QUERY_THROW);
        const sal_Int32 rows = lines->getRows()->getCount();
        // The sheet may have more columns than the 256 checked, and the clearing below runs to its
        // real end.
        const sal_Int32 columns = lines->getColumns()->getCount();
        auto beyond = sheetRange->getCellRangeByPosition(last + 1, 0, kFormatColumns - 1, rows - 1);
        // Cells of equal formatting are grouped into one entry, so any count but 1 means the
        // columns differ among themselves; the sheet is then left as it is.
        auto formats = Reference<css::sheet::XCellFormatRangesSupplier>(beyond, UNO_QUERY_THROW)
                           ->getCellFormatRanges();
        if (formats->getCount() != 1)
            continue;
        // Starts as false so that a value that cannot be read keeps the formatting, just as a
        // visible background does.
        bool transparent = false;
        Reference<css::beans::XPropertySet>(beyond, UNO_QUERY_THROW)
            ->getPropertyValue("IsCellBackgroundTransparent") >>= transparent;
        if (!transparent)
            continue;
        // The import formats one column more than the format has; a single
        // formatted column far right keeps all columns before it.
        Reference<css::sheet::XSheetOperation>(
            sheetRange->getCellRangeByPosition(last + 1, 0, columns - 1, rows - 1), UNO_QUERY_THROW)
            ->clearContents(css::sheet::CellFlags::HARDATTR | css::sheet::CellFlags::STYLES);
    }
}

// Gives the sheet from the cache or fetches it, and throws on an index outside the document.
// Cached entries stay valid because copies are added after them.
Reference<css::sheet::XSpreadsheet> UnoDocument::sheetAt(int sheet) {
    if (sheet < 0)
        throw css::lang::IndexOutOfBoundsException("no such sheet");
    if (size_t(sheet) < m_sheets.size() && m_sheets[size_t(sheet)].is())
        return m_sheets[size_t(sheet)];
    // By name: the sheets container is a name container without a query.
    if (size_t(sheet) >= names().size())
        throw css::lang::IndexOutOfBoundsException("no such sheet");
    // m_names can be read directly here because the names() call in the check above has filled it.
    Reference<css::sheet::XSpreadsheet> s(spreadsheets()->getByName(m_names[size_t(sheet)]),
                                          UNO_QUERY_THROW);
    // Sheets may be asked for in any order: the entries skipped over stay empty references, which
    // is why the cache lookup also tests is().
    if (m_sheets.size() <= size_t(sheet))
        m_sheets.resize(size_t(sheet) + 1);
    m_sheets[size_t(sheet)] = s;
    return s;
}

// Gives the sheet's reusable cursor placed exactly over the block, or null when the caller should
// fetch a plain range. The index must have passed sheetAt first, as it is not checked here. The
// pointer leads into m_cursors, so it holds only until a later call makes that vector grow.
UnoDocument::SheetCursor* UnoDocument::cursorOver(int sheet, int column, int row, int columns,
                                                  int rows) {
    if (column + columns > kCursorColumns || row + rows > kCursorRows)
        return nullptr;
    if (m_cursors.size() <= size_t(sheet))
        m_cursors.resize(size_t(sheet) + 1);
    SheetCursor& c = m_cursors[size_t(sheet)];
    if (!c.cursor.is() || !c.placed) {
        // Writes are counted only while the sheet has no cursor, so one that is written rarely
        // never pays for it: if the limit were 2, the third write would create it. A cursor whose
        // place was lost is replaced at once, without counting again.
        if (!c.cursor.is() && ++c.writes <= kWritesBeforeCursor)
            return nullptr;
        c.cursor = sheetAt(sheet)->createCursor();
        c.mover.set(c.cursor, UNO_QUERY_THROW);
        c.data.set(c.cursor, UNO_QUERY_THROW);
        c.formula.clear();
        // The new cursor spans the sheet from A1; making it the block's size
        // first keeps it inside the sheet.
        c.placed = false;
        c.cursor->collapseToSize(columns, rows);
        c.column = c.row = 0;
        c.columns = columns;
        c.rows = rows;
        c.placed = true;
    }
    // Moving and resizing are separate calls, and the cursor must stay within the limits between
    // them. With a limit of 100 columns, going from column 0, width 90 to column 80, width 5 must
    // resize first, since moving first would reach 170. Going from column 95, width 2 to column 0,
    // width 50 must move first, since resizing would reach 145.
    const bool sizeFirst = c.column + columns <= kCursorColumns && c.row + rows <= kCursorRows;
    const bool moveFirst = column + c.columns <= kCursorColumns && row + c.rows <= kCursorRows;
    // Columns may allow only one order and rows only the other. The cursor is then left where it
    // is, still valid for later writes, and this block goes through a plain range.
    if (!sizeFirst && !moveFirst)
        return nullptr;
    const auto resize = [&] {
        if (c.columns != columns || c.rows != rows) {
            c.cursor->collapseToSize(columns, rows);
            c.columns = columns;
            c.rows = rows;
        }
    };
    const auto move = [&] {
        if (c.column != column || c.row != row) {
            // The offset is relative to the present place, from column 5 to 3 being -2, so the
            // recorded column and row must match the real cursor exactly.
            c.mover->gotoOffset(column - c.column, row - c.row);
            c.column = column;
            c.row = row;
        }
    };
    // A call that throws leaves the cursor's place unknown: the next write on
    // the sheet starts a new one.
    c.placed = false;
    if (sizeFirst) {
        resize();
        move();
    } else {
        move();
        resize();
    }
    c.placed = true;
    return &c;
}

// The office writes into its own work folder and the result is copied to the
// target by us: a store cut short (the tool killed, a full disk) then leaves none
// of the office's temporary files beside the user's files, only the target the
// caller already owns.
Status UnoDocument::storeAs(const QString& path, const OUString& filter, const QString& what) {
    const QString suffix = QFileInfo(path).suffix();
    // For a work copy "docs/a.xls" and a target "out.pdf" this is "docs/a.xls.out.pdf"; a target
    // without a suffix gives "docs/a.xls.out.bin".
    const QString staged =
        m_workCopy + QStringLiteral(".out.") + (suffix.isEmpty() ? QStringLiteral("bin") : suffix);
    // A file left by an earlier store must not be taken for the result of this one.
    QFile::remove(staged);
    Status s = m_link->call(
        what,
        [&] {
            Sequence<css::beans::PropertyValue> args(2);
            args.getArray()[0] = prop("FilterName", Any(filter));
            args.getArray()[1] = prop("Overwrite", Any(true));
            // storeToURL writes a copy and leaves the document's own location unchanged, so the
            // staged file can be deleted afterwards.
            Reference<css::frame::XStorable>(m_component, UNO_QUERY_THROW)
                ->storeToURL(fileUrl(staged), args);
        },
        ErrorCode::SheetFile, m_link->storeTimeout);
    // Only a complete export is copied, so a failed one leaves the target untouched. The copying
    // is local file work and needs no call to the office.
    if (s)
        s = copyStaged(staged, path, what);
    QFile::remove(staged);
    return s;
}

Reference<css::sheet::XSpreadsheets> UnoDocument::spreadsheets() {
    if (!m_spreadsheets.is())
        m_spreadsheets =
            Reference<css::sheet::XSpreadsheetDocument>(m_component, UNO_QUERY_THROW)->getSheets();
    return m_spreadsheets;
}

// The sheet names in order, fetched once: only copySheetToEnd adds sheets.
const std::vector<OUString>& UnoDocument::names() {
    // Empty means not fetched yet, as a spreadsheet document has at least one sheet.
    if (m_names.empty()) {
        const auto all = spreadsheets()->getElementNames();
        m_names.assign(all.begin(), all.end());
    }
    return m_names;
}

// The same container seen by index. It needs an extra query, which is put off until sheetNames
// asks for it; the other methods find sheets by name.
Reference<css::container::XIndexAccess> UnoDocument::sheetsIndex() {
    if (!m_sheetsIndex.is())
        m_sheetsIndex.set(spreadsheets(), UNO_QUERY_THROW);
    return m_sheetsIndex;
}
