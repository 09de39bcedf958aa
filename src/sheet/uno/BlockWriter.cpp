/*
 * Writes many blocks of cells into an office document with one call, through a Basic macro that it
 * installs in the office itself. ready() installs the macro and must have returned true before
 * write(), because send() uses m_script unchecked. write() validates each block with shapeOf(),
 * Request turns it into one or more entries for the macro, and send() hands them over and reads
 * the answer. The macro runs the entries in order and undoes nothing, so those before a failing
 * one stay written.
 */
#include "sheet/uno/BlockWriter.h"

#include "sheet/CellAddress.h"
#include "sheet/uno/OfficeLink.h"
#include "sheet/uno/UnoValues.h"

#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/XScriptProviderFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <vector>

using namespace UnoValues;

namespace {

// A block is (sheet, first column, first row, last column, last row, kind, what):
// kind 0 writes the rows of cells in what, 1 types them in, 2 clears the contents
// what names. The answer says how many blocks were written, or which one failed and
// why; an answer of any other shape is a failure too (the macro runtime swallows
// some errors and answers empty).
const char* const kBlockScriptLibrary = "TavloCells";
const char* const kBlockScriptModule = "Blocks";
// Repeats the library and module names above and the function name in the source below; a change
// to one must be made in all of them.
const char* const kBlockScriptUrl =
    "vnd.sun.star.script:TavloCells.Blocks.WriteBlocks?language=Basic&location=application";
// i lives outside the loop so that both answers can use it: after an error it is the index of the
// failing entry, and after a full run it equals the number of entries, so three entries give "ok
// 3". nSheet keeps the last sheet fetched, and -1 makes the first entry fetch one. Positions count
// from 0 and the last column and row are included.
const char* const kBlockScriptSource = R"(Option Explicit

Function WriteBlocks(oDoc As Object, aBlocks As Variant) As String
    Dim i As Long, b As Variant, oSheet As Object, nSheet As Long, oRange As Object
    i = 0
    nSheet = -1
    On Error GoTo Failed
    For i = 0 To UBound(aBlocks)
        b = aBlocks(i)
        If b(0) <> nSheet Then
            oSheet = oDoc.Sheets.getByIndex(b(0))
            nSheet = b(0)
        End If
        oRange = oSheet.getCellRangeByPosition(b(1), b(2), b(3), b(4))
        Select Case b(5)
        Case 1
            oRange.setFormulaArray(b(6))
        Case 2
            oRange.clearContents(b(6))
        Case Else
            oRange.setDataArray(b(6))
        End Select
    Next i
    WriteBlocks = "ok " & i
    Exit Function
Failed:
    WriteBlocks = "failed " & i & " " & Error$
End Function
)";

// The number of cells from which a block is examined for being mostly empty, for example 8 rows of
// 8; smaller ones go whole.
constexpr qsizetype kSparseFromCells = 64;
// What writing a block replaces: every kind of content and the cells' notes.
constexpr sal_Int32 kWrittenContent =
    css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME | css::sheet::CellFlags::STRING |
    css::sheet::CellFlags::ANNOTATION | css::sheet::CellFlags::FORMULA;

// A block's rows as the office takes them, each cell through convert.
template <typename T, typename F>
Sequence<Sequence<T>> cellsAs(const CellBlock& values, F convert) {
    // Keeps the rows and columns as they are. It does not check that the rows are equally long;
    // shapeOf() has done so before.
    Sequence<Sequence<T>> data(sal_Int32(values.size()));
    auto* out = data.getArray();
    for (qsizetype r = 0; r < values.size(); ++r) {
        Sequence<T> row(sal_Int32(values[r].size()));
        auto* cells = row.getArray();
        for (qsizetype c = 0; c < values[r].size(); ++c)
            cells[c] = convert(values[r][c]);
        out[r] = row;
    }
    return data;
}

// Gives the string a user would type for the value. The apostrophe makes the office keep a text as
// text, so "007" goes as "'007" and does not become the number 7. A number uses its own text when
// it has one, else 17 significant digits, enough to get the same double back. Empty text and empty
// cells both give an empty entry.
QString asTypedEntry(const CellValue& v) {
    switch (v.kind) {
    case CellValue::Kind::Input:
        return v.text;
    case CellValue::Kind::Text:
        return v.text.isEmpty() ? QString() : QStringLiteral("'") + v.text;
    case CellValue::Kind::Number:
        return v.text.isEmpty() ? QString::number(v.number, 'g', 17) : v.text;
    case CellValue::Kind::Empty:
        break;
    }
    return {};
}

} // namespace

// Blocks for the office-side writer. A large block that is mostly empty (a page's
// line area, where only a few columns carry text) goes as a clearing of its
// rectangle and a strip per column that holds content: the macro runtime converts
// every cell it is handed, and those conversions, not the office's writing, would
// cost most of the request. The cells end as the whole block would leave them.
struct BlockWriter::Request {
    // What a (non-typed) block leaves in the cell: the empty text leaves it empty.
    static bool holdsContent(const CellValue& v) {
        return v.kind == CellValue::Kind::Number ||
               (v.kind == CellValue::Kind::Text && !v.text.isEmpty());
    }
    std::vector<Any> entries;
    std::vector<size_t> blockOf; // per entry, the index into shapes
    std::vector<Shape> shapes;

    // b must be what shapeOf() returned for this block, since the loops below index the rows by
    // its size.
    void add(const BlockWrite& block, const Shape& b) {
        shapes.push_back(b);
        const qsizetype cells = qsizetype(b.rows) * b.columns;
        qsizetype filled = 0;
        if (!b.typed && cells >= kSparseFromCells)
            for (const auto& row : block.values)
                filled += std::count_if(row.begin(), row.end(), holdsContent);
        // A block goes whole when more than a quarter of it is filled: of 400 cells, 101 filled go
        // whole and 100 are split into strips. Typed blocks must go whole because holdsContent()
        // does not count Input cells, which would then be cleared and not written.
        if (b.typed || cells < kSparseFromCells || filled * 4 > cells) {
            entry(block.sheet, b.column, b.row, b.columns, b.rows, b.typed ? 1 : 0,
                  b.typed ? Any(typedCells(block.values)) : Any(dataCells(block.values)));
            return;
        }
        // Must come before the strips, as the macro would otherwise clear what they had just
        // written.
        entry(block.sheet, b.column, b.row, b.columns, b.rows, 2, Any(kWrittenContent));
        for (int c = 0; c < b.columns; ++c) {
            // The strip runs from the first to the last filled row of the column. With content in
            // rows 3 and 7 it covers rows 3 to 7, five cells, and the empty ones between are sent
            // as empty strings. A column without content needs no entry, since the clearing
            // already covers it.
            int first = -1, last = -1;
            for (int r = 0; r < b.rows; ++r)
                if (holdsContent(block.values[r][c])) {
                    first = first < 0 ? r : first;
                    last = r;
                }
            if (first < 0)
                continue;
            CellBlock strip;
            for (int r = first; r <= last; ++r)
                strip.push_back({block.values[r][c]});
            entry(block.sheet, b.column + c, b.row + first, 1, last - first + 1, 0,
                  Any(dataCells(strip)));
        }
    }
    // Turns a start and a size into the inclusive last position the macro wants: column 2 with 3
    // columns ends at column 4.
    void entry(int sheet, int column, int row, int columns, int rows, sal_Int32 kind,
               const Any& cells) {
        Sequence<Any> e(7);
        auto* out = e.getArray();
        out[0] <<= sal_Int32(sheet);
        out[1] <<= sal_Int32(column);
        out[2] <<= sal_Int32(row);
        out[3] <<= sal_Int32(column + columns - 1);
        out[4] <<= sal_Int32(row + rows - 1);
        out[5] <<= kind;
        out[6] = cells;
        entries.push_back(Any(e));
        // The block's shape must already be in shapes. A first block split into a clearing and two
        // strips, followed by a whole one, gives 0, 0, 0, 1.
        blockOf.push_back(shapes.size() - 1);
    }
    void clear() {
        entries.clear();
        blockOf.clear();
        shapes.clear();
    }
};

bool BlockWriter::ready() {
    if (!m_wanted || m_tried || m_link.lost)
        return m_script.is();
    // Set before the attempt, so a failed preparation is not repeated for every write.
    m_tried = true;
    Reference<css::script::provider::XScript> script;
    // Works on a local reference; m_script is set only when every step succeeded, so a
    // half-finished preparation leaves ready() false.
    const Status s = m_link.call(QStringLiteral("書き込み用マクロの準備"), [&] {
        const auto factory = m_link.context->getServiceManager();
        Reference<css::script::XLibraryContainer> libraries(
            factory->createInstanceWithContext(
                "com.sun.star.script.ApplicationScriptLibraryContainer", m_link.context),
            UNO_QUERY_THROW);
        const OUString library = OUString::createFromAscii(kBlockScriptLibrary);
        const OUString module = OUString::createFromAscii(kBlockScriptModule);
        // A restarted office finds the library its predecessor left in the profile.
        if (!libraries->hasByName(library))
            libraries->createLibrary(library);
        else if (!libraries->isLibraryLoaded(library))
            libraries->loadLibrary(library);
        Reference<css::container::XNameContainer> modules(libraries->getByName(library),
                                                          UNO_QUERY_THROW);
        const Any source(OUString::createFromAscii(kBlockScriptSource));
        // An existing module is overwritten, so the macro that runs is the source above and not
        // one stored earlier.
        if (modules->hasByName(module))
            modules->replaceByName(module, source);
        else
            modules->insertByName(module, source);
        Reference<css::script::provider::XScriptProviderFactory> providers(
            factory->createInstanceWithContext(
                "com.sun.star.script.provider.MasterScriptProviderFactory", m_link.context),
            UNO_QUERY_THROW);
        script = providers->createScriptProvider(Any(OUString()))
                     ->getScript(OUString::createFromAscii(kBlockScriptUrl));
    });
    if (s)
        m_script = script;
    return m_script.is();
}

// Collects all blocks into one request. The first invalid block ends the work: those before it are
// sent, its error is returned, and those after it are not written.
Status BlockWriter::write(const Reference<css::lang::XComponent>& document,
                          const QVector<BlockWrite>& blocks) {
    Request request;
    for (const BlockWrite& block : blocks) {
        const auto shape = shapeOf(block.sheet, block.topLeft, block.values);
        if (!shape) {
            // The blocks before it are written first, as one by one they would be.
            if (Status s = send(document, request); !s)
                return s;
            return shape.status();
        }
        // An empty optional means a valid block without cells, which is skipped.
        if (*shape)
            request.add(block, **shape);
    }
    return send(document, request);
}

// The request's blocks through the office-side writer, in one request.
Status BlockWriter::send(const Reference<css::lang::XComponent>& document, Request& request) {
    // With no blocks, or only empty ones, the office is not called at all.
    if (request.entries.empty())
        return Status::ok();
    const auto& shapes = request.shapes;
    const size_t count = request.entries.size();
    OUString answer;
    // Counts blocks, not entries, because a split block has several entries but is one write to
    // the user.
    const QString what =
        shapes.size() == 1
            ? shapes.front().what
            : QStringLiteral("%1 か所のセルへの書き込み").arg(qsizetype(shapes.size()));
    Status s = m_link.call(what, [&] {
        Sequence<Any> params(2);
        params.getArray()[0] <<= document;
        params.getArray()[1] <<= Sequence<Any>(request.entries.data(), sal_Int32(count));
        Sequence<sal_Int16> outIndexes;
        Sequence<Any> outParams;
        m_script->invoke(params, outIndexes, outParams) >>= answer;
    });
    const std::vector<size_t> blockOf = std::move(request.blockOf);
    request.clear();
    if (!s)
        return s;
    const QString reply = toQ(answer);
    // The number is that of the entries: one block split into a clearing and two strips plus one
    // whole block must answer "ok 4". An empty answer or another count does not pass as success.
    if (reply == QStringLiteral("ok %1").arg(count))
        return Status::ok();
    // The macro's error text may run over several lines, so the dot has to match line breaks too.
    static const QRegularExpression failed(QStringLiteral("^failed (\\d+) (.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto m = failed.match(reply);
    if (m.hasMatch()) {
        const int index = m.captured(1).toInt();
        const QString block = index >= 0 && size_t(index) < blockOf.size()
                                  ? shapes[blockOf[size_t(index)]].what
                                  : what;
        QString why = m.captured(2).simplified();
        if (why.isEmpty())
            why = QStringLiteral("（詳細なし）");
        return Status::fail(ErrorCode::Office,
                            QStringLiteral("%1に失敗しました: %2").arg(block, why));
    }
    return Status::fail(ErrorCode::Office, QStringLiteral("%1に失敗しました: %2の書き込み用マクロが"
                                                          "想定外の応答をしました（%3）。")
                                               .arg(what, officeName(), reply.left(200)));
}

// Has three results: an error for a bad address or uneven rows, an empty optional when there are
// no cells to write, and otherwise the position, size and kind of the block.
Result<std::optional<BlockWriter::Shape>> BlockWriter::shapeOf(int sheet, const QString& topLeft,
                                                               const CellBlock& values) {
    Shape b;
    b.what = QStringLiteral("%1 のセル %2 への書き込み").arg(describeSheet(sheet), topLeft);
    // Checked before the test for empty values, so a bad address is an error even when there is
    // nothing to write.
    const auto origin = CellAddress::parse(topLeft);
    if (!origin)
        return Error{ErrorCode::Office,
                     QStringLiteral("%1に失敗しました: セル番地が正しくありません。").arg(b.what)};
    if (values.isEmpty())
        return std::optional<Shape>();
    // The parsed address counts from 1 and the macro from 0: C5 becomes column 2, row 4.
    b.column = origin->column - 1;
    b.row = origin->row - 1;
    b.rows = int(values.size());
    b.columns = int(values.front().size());
    for (const auto& row : values) {
        // The office takes an array only if it has exactly the size of the range, so every row
        // must be as long as the first.
        if (row.size() != b.columns)
            return Error{
                ErrorCode::Office,
                QStringLiteral("%1に失敗しました: 行の長さがそろっていません。").arg(b.what)};
        // One Input cell makes the whole block typed, and its other cells then go through
        // asTypedEntry() as well.
        for (const auto& v : row)
            b.typed = b.typed || v.kind == CellValue::Kind::Input;
    }
    // Rows that hold no cells have no range to write to, just like a block without rows.
    if (b.columns == 0)
        return std::optional<Shape>();
    return std::optional<Shape>(b);
}

Sequence<Sequence<OUString>> BlockWriter::typedCells(const CellBlock& values) {
    return cellsAs<OUString>(values, [](const CellValue& v) { return toOU(asTypedEntry(v)); });
}

Sequence<Sequence<Any>> BlockWriter::dataCells(const CellBlock& values) {
    // Numbers go as doubles and texts as plain strings, which the office stores without
    // interpreting them, so a text "=A1" does not become a formula.
    return cellsAs<Any>(values, [](const CellValue& v) {
        switch (v.kind) {
        case CellValue::Kind::Number:
            return Any(v.number);
        case CellValue::Kind::Text:
            return Any(toOU(v.text));
        // Covers empty cells. Input cells do not get here from Request::add(), as they make their
        // block typed.
        default:
            return Any(OUString());
        }
    });
}
