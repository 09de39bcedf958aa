#include "UnoOffice.h"

#include "CellAddress.h"
#include "OfficeConnection.h"
#include "OfficePipe.h"
#include "OfficeProcess.h"
#include "SharedFolder.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/XScriptProviderFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellCursor.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

OUString toOU(const QString& s) {
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}

QString toQ(const OUString& s) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getStr()), s.getLength());
}

OUString fileUrl(const QString& path) {
    return toOU(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

css::beans::PropertyValue prop(const char* name, const Any& value) {
    css::beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Answers every question the office might ask while loading with "abort", so that
// nothing waits for a person.
class NoQuestions : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
public:
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
        const auto continuations = request->getContinuations();
        for (sal_Int32 i = 0; i < continuations.getLength(); ++i) {
            Reference<css::task::XInteractionAbort> abort(continuations[i], UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }
};

Reference<css::uno::XComponentContext> localContext() {
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext> context;
    std::lock_guard lock(mutex);
    if (!context.is()) {
        // Without it the local context cannot find the office's type libraries and
        // the first remote call crashes.
        ::setenv("URE_BOOTSTRAP",
                 "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc", 1);
        // A lost bridge must come back as an exception, not as a signal ending the tool.
        std::signal(SIGPIPE, SIG_IGN);
        context = cppu::defaultBootstrap_InitialComponentContext();
    }
    return context;
}

QString officeName() {
    return QStringLiteral("表計算ソフト（LibreOffice）");
}

// One running office and its connection; shared by the documents it opened, so a
// document outliving a restart fails cleanly instead of reaching a new office.
struct Session {
    OfficeProcess process;
    Reference<css::lang::XComponent> bridge;
    Reference<css::uno::XComponentContext> context;
    Reference<css::frame::XDesktop2> desktop;
    // The sockets the office makes; it leaves them behind when it is killed.
    QStringList sockets;
    bool socketsRemoved = false;
    std::chrono::milliseconds callTimeout{20000};
    std::chrono::milliseconds storeTimeout{120000};
    bool lost = false;
    QString lostReason;
    QString docDir;

    // The office-side writer of cell blocks (below); tried once per office.
    bool blockScriptWanted = true;
    bool blockScriptTried = false;
    Reference<css::script::provider::XScript> blockScript;

    ~Session() { end(); }

    // The office killed, group and all, the connection dropped and the sockets it
    // left removed. The sockets go only once: a later office on the same profile
    // reuses one of the names.
    void end() {
        lost = true;
        process.kill();
        if (bridge.is()) {
            try {
                bridge->dispose();
            } catch (...) {
            }
            bridge.clear();
        }
        if (!socketsRemoved) {
            socketsRemoved = true;
            for (const QString& socket : sockets)
                OfficePipe::removeIfOurs(socket);
        }
    }

    Status lose(const QString& reason) {
        lostReason = reason;
        end();
        return Status::fail(ErrorCode::Office, reason);
    }

    // Runs f, which makes UNO calls, under the call deadline. Every UNO exception
    // becomes a Status; a lost or overrunning office is killed, group and all.
    template <typename F>
    Status call(const QString& what, F&& f, qint64 code = ErrorCode::Office,
                std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        if (lost)
            return Status::fail(ErrorCode::Office,
                                QStringLiteral("%1に失敗しました: %2").arg(what, lostReason));
        const auto deadline = timeout.value_or(callTimeout);
        process.arm(deadline);
        QString message;
        bool disposed = false;
        try {
            f();
            process.disarm();
            return Status::ok();
        } catch (const css::lang::DisposedException& e) {
            disposed = true;
            message = toQ(e.Message);
        } catch (const css::uno::Exception& e) {
            message = toQ(e.Message);
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            message = QStringLiteral("不明な例外");
        }
        process.disarm();
        if (process.deadlineExpired())
            return lose(QStringLiteral("%1が %2 秒以内に応答しないため終了させました（%3）。")
                            .arg(officeName())
                            .arg(deadline.count() / 1000.0)
                            .arg(what));
        if (disposed || !process.running())
            return lose(QStringLiteral("%1に失敗しました: %2との接続が切れました。%3")
                            .arg(what, officeName(), message));
        if (message.isEmpty())
            message = QStringLiteral("（詳細なし）");
        return Status::fail(code, QStringLiteral("%1に失敗しました: %2").arg(what, message));
    }
};

// Writes a list of cell blocks inside the office, so that a page of a PO costs one
// request instead of one (or three, with the cursor moves) per block. It is the
// office's own macro language, kept in the private profile's application library:
// no document carries it, and documents' own macros stay off. A block is (sheet,
// first column, first row, last column, last row, kind, what): kind 0 writes the
// rows of cells in what, 1 types them in, 2 clears the contents what names. The
// answer says how many blocks were written, or which one failed and why; an
// answer of any other shape is a failure too (the macro runtime swallows some errors
// and answers empty).
const char* const kBlockScriptLibrary = "TavloCells";
const char* const kBlockScriptModule = "Blocks";
const char* const kBlockScriptUrl =
    "vnd.sun.star.script:TavloCells.Blocks.WriteBlocks?language=Basic&location=application";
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

// The writer installed and looked up; none (and no error) when this office cannot
// run it: every block then goes as a request of its own.
void prepareBlockScript(Session& session) {
    if (!session.blockScriptWanted || session.blockScriptTried || session.lost)
        return;
    session.blockScriptTried = true;
    Reference<css::script::provider::XScript> script;
    const Status s = session.call(QStringLiteral("書き込み用マクロの準備"), [&] {
        const auto factory = session.context->getServiceManager();
        Reference<css::script::XLibraryContainer> libraries(
            factory->createInstanceWithContext(
                "com.sun.star.script.ApplicationScriptLibraryContainer", session.context),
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
        if (modules->hasByName(module))
            modules->replaceByName(module, source);
        else
            modules->insertByName(module, source);
        Reference<css::script::provider::XScriptProviderFactory> providers(
            factory->createInstanceWithContext(
                "com.sun.star.script.provider.MasterScriptProviderFactory", session.context),
            UNO_QUERY_THROW);
        script = providers->createScriptProvider(Any(OUString()))
                     ->getScript(OUString::createFromAscii(kBlockScriptUrl));
    });
    if (s)
        session.blockScript = script;
}

QString describeSheet(int sheet) {
    return QStringLiteral("シート %1").arg(sheet + 1);
}

class UnoDocument : public SheetDocument {
public:
    UnoDocument(std::shared_ptr<Session> session, Reference<css::lang::XComponent> component,
                QString path, QString workCopy, OUString filter)
        : m_session(std::move(session)), m_component(std::move(component)), m_path(std::move(path)),
          m_workCopy(std::move(workCopy)), m_filter(std::move(filter)) {}
    ~UnoDocument() override { close(); }

    Result<int> sheetCount() override {
        int count = 0;
        Status s =
            m_session->call(QStringLiteral("シート数の取得"), [&] { count = int(names().size()); });
        if (!s)
            return s;
        return count;
    }

    Status copySheetToEnd(int sheet) override {
        return m_session->call(QStringLiteral("%1のコピー").arg(describeSheet(sheet)), [&] {
            // The names are kept here: asking for them again costs a round trip each
            // copy, and more with every sheet.
            names();
            if (sheet < 0 || size_t(sheet) >= m_names.size())
                throw css::lang::IndexOutOfBoundsException("no such sheet");
            const OUString name = m_names[size_t(sheet)];
            auto taken = [&](const OUString& n) {
                return std::find(m_names.begin(), m_names.end(), n) != m_names.end();
            };
            OUString copyName;
            for (int k = 2;; ++k) {
                copyName = name + " (" + OUString::number(k) + ")";
                if (!taken(copyName))
                    break;
            }
            // The copy goes last: the sheets before keep their indexes, and their
            // cached references stay good.
            spreadsheets()->copyByName(name, copyName, sal_Int16(m_names.size()));
            m_names.push_back(copyName);
        });
    }

    Status setBlock(int sheet, const QString& topLeft, const CellBlock& values) override {
        const auto shape = shapeOf(sheet, topLeft, values);
        if (!shape)
            return shape.status();
        if (!*shape)
            return Status::ok();
        const BlockShape& b = **shape;
        return m_session->call(b.what, [&] {
            // A sheet is a cell range: no query for it.
            const Reference<css::table::XCellRange> sheetRange(sheetAt(sheet).get());
            if (b.rows == 1 && b.columns == 1 && values[0][0].kind == CellValue::Kind::Number) {
                sheetRange->getCellByPosition(b.column, b.row)->setValue(values[0][0].number);
                return;
            }
            SheetCursor* cursor = cursorOver(sheet, b.column, b.row, b.columns, b.rows);
            Reference<css::table::XCellRange> range;
            if (!cursor)
                range = sheetRange->getCellRangeByPosition(
                    b.column, b.row, b.column + b.columns - 1, b.row + b.rows - 1);
            if (b.typed) {
                const auto data = typedCells(values);
                if (cursor) {
                    if (!cursor->formula.is())
                        cursor->formula.set(cursor->cursor, UNO_QUERY_THROW);
                    cursor->formula->setFormulaArray(data);
                } else {
                    Reference<css::sheet::XCellRangeFormula>(range, UNO_QUERY_THROW)
                        ->setFormulaArray(data);
                }
            } else {
                const auto data = dataCells(values);
                if (cursor)
                    cursor->data->setDataArray(data);
                else
                    Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)
                        ->setDataArray(data);
            }
        });
    }

    Status setBlocks(const QVector<BlockWrite>& blocks) override {
        prepareBlockScript(*m_session);
        if (!m_session->blockScript.is())
            return SheetDocument::setBlocks(blocks);
        ScriptRequest request;
        for (const BlockWrite& block : blocks) {
            const auto shape = shapeOf(block.sheet, block.topLeft, block.values);
            if (!shape) {
                // The blocks before it are written first, as one by one they would be.
                if (Status s = sendBlocks(request); !s)
                    return s;
                return shape.status();
            }
            if (*shape)
                request.add(block, **shape);
        }
        return sendBlocks(request);
    }

    Status setCell(int sheet, const QString& address, const CellValue& value) override {
        return setBlock(sheet, address, CellBlock{{value}});
    }

    Status clearRanges(int sheet, const QStringList& ranges) override {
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
            out[i].StartColumn = r->first.column - 1;
            out[i].StartRow = r->first.row - 1;
            out[i].EndColumn = r->last.column - 1;
            out[i].EndRow = r->last.row - 1;
        }
        return m_session->call(
            QStringLiteral("%1 の範囲 %2 の消去").arg(describeSheet(sheet), ranges.join(',')), [&] {
                sheetAt(sheet); // fails on a sheet that does not exist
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

    Status store() override {
        return storeAs(m_path, m_filter, QStringLiteral("ブック %1 の保存").arg(m_path));
    }

    Status storeCopy(const QString& path) override {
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

    // A copy in the office format of the filter, e.g. a prepared form.
    Status storeCopyAs(const QString& path, const OUString& filter) {
        return storeAs(path, filter, QStringLiteral("ファイル %1 の保存").arg(path));
    }

    Status exportPdf(const QString& path) override {
        return storeAs(path, "calc_pdf_Export", QStringLiteral("PDF %1 の出力").arg(path));
    }

    void close() override {
        if (!m_component.is())
            return;
        if (!m_session->lost) {
            Status s = m_session->call(QStringLiteral("ブックを閉じる処理"), [&] {
                Reference<css::util::XCloseable> closeable(m_component, UNO_QUERY);
                if (closeable.is())
                    closeable->close(true);
                else
                    m_component->dispose();
            });
            // A document the office refuses to close would stay in it: a fresh office
            // is the only sure way to get rid of it.
            if (!s && !m_session->lost)
                m_session->lose(s.description());
        }
        m_sheets.clear();
        m_names.clear();
        m_cursors.clear();
        m_sheetsIndex.clear();
        m_spreadsheets.clear();
        m_component.clear();
        std::error_code ec;
        std::filesystem::remove(m_workCopy.toStdString(), ec);
        const QFileInfo info(m_workCopy);
        std::filesystem::remove((info.path() + "/.~lock." + info.fileName() + "#").toStdString(),
                                ec);
    }

    Result<CellValue> cell(int sheet, const QString& address) override {
        const auto at = CellAddress::parse(address);
        if (!at)
            return Error{ErrorCode::Office,
                         QStringLiteral("セル番地 %1 が正しくありません。").arg(address)};
        CellValue value;
        Status s = m_session->call(
            QStringLiteral("%1 のセル %2 の読み取り").arg(describeSheet(sheet), address), [&] {
                auto cell = Reference<css::table::XCellRange>(sheetAt(sheet), UNO_QUERY_THROW)
                                ->getCellByPosition(at->column - 1, at->row - 1);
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

    Result<QStringList> sheetNames() override {
        QStringList names;
        Status s = m_session->call(QStringLiteral("シート名の取得"), [&] {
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

    // Right after the load: while the tool fills the workbook the office keeps no
    // undo (each write would save what it overwrites, and the office's memory grows
    // with it) and fits no row height (the template's rows all have fixed heights, so
    // the fitting only costs time). Nothing of this is saved; the document is closed
    // after its store and export.
    void beginFilling() {
        Reference<css::beans::XPropertySet> settings(m_component, UNO_QUERY_THROW);
        settings->setPropertyValue("IsAdjustHeightEnabled", Any(false));
        settings->setPropertyValue("IsUndoEnabled", Any(false));
    }

    // The spreadsheet import formats all 256 columns a sheet of the format has,
    // though the template uses a quarter of them; the office then carries every one
    // of those columns through each copy of the sheet and, when saving, once for
    // every other sheet of the workbook, so that a PO of many pages costs more per
    // page the more pages it has. Right of the last column with content or inside
    // a print range nothing is printed: when that area holds one uniform, invisible
    // format (what the import puts there), it is cleared, and a workbook saved in
    // the office's own format and loaded again has only the columns in use.
    void dropUnusedColumnFormats() {
        constexpr sal_Int32 kFormatColumns = 256;
        const auto& all = names();
        for (size_t i = 0; i < all.size(); ++i) {
            auto sheet = sheetAt(int(i));
            auto cursor = sheet->createCursor();
            Reference<css::sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)
                ->gotoEndOfUsedArea(false);
            sal_Int32 last = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)
                                 ->getRangeAddress()
                                 .EndColumn;
            const auto areas =
                Reference<css::sheet::XPrintAreas>(sheet, UNO_QUERY_THROW)->getPrintAreas();
            for (const auto& area : areas)
                last = std::max(last, sal_Int32(area.EndColumn));
            if (last + 1 >= kFormatColumns)
                continue;
            const Reference<css::table::XCellRange> sheetRange(sheet.get());
            const Reference<css::table::XColumnRowRange> lines(sheet, UNO_QUERY_THROW);
            const sal_Int32 rows = lines->getRows()->getCount();
            const sal_Int32 columns = lines->getColumns()->getCount();
            auto beyond =
                sheetRange->getCellRangeByPosition(last + 1, 0, kFormatColumns - 1, rows - 1);
            auto formats = Reference<css::sheet::XCellFormatRangesSupplier>(beyond, UNO_QUERY_THROW)
                               ->getCellFormatRanges();
            if (formats->getCount() != 1)
                continue;
            bool transparent = false;
            Reference<css::beans::XPropertySet>(beyond, UNO_QUERY_THROW)
                ->getPropertyValue("IsCellBackgroundTransparent") >>= transparent;
            if (!transparent)
                continue;
            // The import formats one column more than the format has; a single
            // formatted column far right keeps all columns before it.
            Reference<css::sheet::XSheetOperation>(
                sheetRange->getCellRangeByPosition(last + 1, 0, columns - 1, rows - 1),
                UNO_QUERY_THROW)
                ->clearContents(css::sheet::CellFlags::HARDATTR | css::sheet::CellFlags::STYLES);
        }
    }

    // For the layout checks.
    Session& session() { return *m_session; }
    Reference<css::sheet::XSpreadsheet> sheetAt(int sheet) {
        if (sheet < 0)
            throw css::lang::IndexOutOfBoundsException("no such sheet");
        if (size_t(sheet) < m_sheets.size() && m_sheets[size_t(sheet)].is())
            return m_sheets[size_t(sheet)];
        // By name: the sheets container is a name container without a query.
        if (size_t(sheet) >= names().size())
            throw css::lang::IndexOutOfBoundsException("no such sheet");
        Reference<css::sheet::XSpreadsheet> s(spreadsheets()->getByName(m_names[size_t(sheet)]),
                                              UNO_QUERY_THROW);
        if (m_sheets.size() <= size_t(sheet))
            m_sheets.resize(size_t(sheet) + 1);
        m_sheets[size_t(sheet)] = s;
        return s;
    }
    OUString filter() const { return m_filter; }
    bool blocksInOffice() {
        prepareBlockScript(*m_session);
        return m_session->blockScript.is();
    }

private:
    // Where a block goes, 0-based, and how it is written; what names it in messages.
    struct BlockShape {
        QString what;
        int column = 0, row = 0, columns = 0, rows = 0;
        bool typed = false; // a typed entry among the cells: the whole block is typed
    };

    // The shape of a block; nullopt for one without cells.
    static Result<std::optional<BlockShape>> shapeOf(int sheet, const QString& topLeft,
                                                     const CellBlock& values) {
        BlockShape b;
        b.what = QStringLiteral("%1 のセル %2 への書き込み").arg(describeSheet(sheet), topLeft);
        const auto origin = CellAddress::parse(topLeft);
        if (!origin)
            return Error{
                ErrorCode::Office,
                QStringLiteral("%1に失敗しました: セル番地が正しくありません。").arg(b.what)};
        if (values.isEmpty())
            return std::optional<BlockShape>();
        b.column = origin->column - 1;
        b.row = origin->row - 1;
        b.rows = int(values.size());
        b.columns = int(values.front().size());
        for (const auto& row : values) {
            if (row.size() != b.columns)
                return Error{
                    ErrorCode::Office,
                    QStringLiteral("%1に失敗しました: 行の長さがそろっていません。").arg(b.what)};
            for (const auto& v : row)
                b.typed = b.typed || v.kind == CellValue::Kind::Input;
        }
        if (b.columns == 0)
            return std::optional<BlockShape>();
        return std::optional<BlockShape>(b);
    }

    // A block's rows as the office takes them, each cell through convert.
    template <typename T, typename F>
    static Sequence<Sequence<T>> cellsAs(const CellBlock& values, F convert) {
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

    // Typed entry for a whole block: literal texts get the apostrophe that makes a
    // typed entry text, numbers go as their digits.
    static Sequence<Sequence<OUString>> typedCells(const CellBlock& values) {
        return cellsAs<OUString>(values, [](const CellValue& v) { return toOU(asTypedEntry(v)); });
    }

    static Sequence<Sequence<Any>> dataCells(const CellBlock& values) {
        return cellsAs<Any>(values, [](const CellValue& v) {
            switch (v.kind) {
            case CellValue::Kind::Number:
                return Any(v.number);
            case CellValue::Kind::Text:
                return Any(toOU(v.text));
            default:
                return Any(OUString());
            }
        });
    }

    // Blocks for the office-side writer. A large block that is mostly empty (a page's
    // line area, where only a few columns carry text) goes as a clearing of its
    // rectangle and a strip per column that holds content: the macro runtime converts
    // every cell it is handed, and those conversions, not the office's writing, would
    // cost most of the request. The cells end as the whole block would leave them.
    struct ScriptRequest {
        // What a (non-typed) block leaves in the cell: the empty text leaves it empty.
        static bool holdsContent(const CellValue& v) {
            return v.kind == CellValue::Kind::Number ||
                   (v.kind == CellValue::Kind::Text && !v.text.isEmpty());
        }
        std::vector<Any> entries;
        std::vector<size_t> blockOf; // per entry, the index into shapes
        std::vector<BlockShape> shapes;

        void add(const BlockWrite& block, const BlockShape& b) {
            shapes.push_back(b);
            const qsizetype cells = qsizetype(b.rows) * b.columns;
            qsizetype filled = 0;
            if (!b.typed && cells >= kSparseFromCells)
                for (const auto& row : block.values)
                    filled += std::count_if(row.begin(), row.end(), holdsContent);
            if (b.typed || cells < kSparseFromCells || filled * 4 > cells) {
                entry(block.sheet, b.column, b.row, b.columns, b.rows, b.typed ? 1 : 0,
                      b.typed ? Any(typedCells(block.values)) : Any(dataCells(block.values)));
                return;
            }
            entry(block.sheet, b.column, b.row, b.columns, b.rows, 2, Any(kWrittenContent));
            for (int c = 0; c < b.columns; ++c) {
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
            blockOf.push_back(shapes.size() - 1);
        }
        void clear() {
            entries.clear();
            blockOf.clear();
            shapes.clear();
        }
    };
    static constexpr qsizetype kSparseFromCells = 64;
    // What writing a block replaces: every kind of content and the cells' notes.
    static constexpr sal_Int32 kWrittenContent =
        css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
        css::sheet::CellFlags::STRING | css::sheet::CellFlags::ANNOTATION |
        css::sheet::CellFlags::FORMULA;

    // The request's blocks through the office-side writer, in one request.
    Status sendBlocks(ScriptRequest& request) {
        if (request.entries.empty())
            return Status::ok();
        const auto& shapes = request.shapes;
        const size_t count = request.entries.size();
        OUString answer;
        const QString what =
            shapes.size() == 1
                ? shapes.front().what
                : QStringLiteral("%1 か所のセルへの書き込み").arg(qsizetype(shapes.size()));
        Status s = m_session->call(what, [&] {
            Sequence<Any> params(2);
            params.getArray()[0] <<= m_component;
            params.getArray()[1] <<= Sequence<Any>(request.entries.data(), sal_Int32(count));
            Sequence<sal_Int16> outIndexes;
            Sequence<Any> outParams;
            m_session->blockScript->invoke(params, outIndexes, outParams) >>= answer;
        });
        const std::vector<size_t> blockOf = std::move(request.blockOf);
        request.clear();
        if (!s)
            return s;
        const QString reply = toQ(answer);
        if (reply == QStringLiteral("ok %1").arg(count))
            return Status::ok();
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
        return Status::fail(ErrorCode::Office,
                            QStringLiteral("%1に失敗しました: %2の書き込み用マクロが"
                                           "想定外の応答をしました（%3）。")
                                .arg(what, officeName(), reply.left(200)));
    }

    static QString asTypedEntry(const CellValue& v) {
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

    // The office writes into its own work folder and the result is copied to the
    // target by us: a store cut short (the tool killed, a full disk) then leaves none
    // of the office's temporary files beside the user's files, only the target the
    // caller already owns.
    Status storeAs(const QString& path, const OUString& filter, const QString& what) {
        const QString suffix = QFileInfo(path).suffix();
        const QString staged = m_workCopy + QStringLiteral(".out.") +
                               (suffix.isEmpty() ? QStringLiteral("bin") : suffix);
        QFile::remove(staged);
        Status s = m_session->call(
            what,
            [&] {
                Sequence<css::beans::PropertyValue> args(2);
                args.getArray()[0] = prop("FilterName", Any(filter));
                args.getArray()[1] = prop("Overwrite", Any(true));
                Reference<css::frame::XStorable>(m_component, UNO_QUERY_THROW)
                    ->storeToURL(fileUrl(staged), args);
            },
            ErrorCode::SheetFile, m_session->storeTimeout);
        if (s)
            s = copyStaged(staged, path, what);
        QFile::remove(staged);
        return s;
    }

    // The target may lie in a folder that others can write to: it is never followed
    // as a link nor opened unless it is a regular file.
    static Status copyStaged(const QString& from, const QString& to, const QString& what) {
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly))
            return Status::fail(ErrorCode::SheetFile,
                                QStringLiteral("%1に失敗しました: %2").arg(what, in.errorString()));
        if (Status s = SharedFolder::writeFile(to, in); !s)
            return Status::fail(ErrorCode::SheetFile,
                                QStringLiteral("%1に失敗しました: %2").arg(what, s.description()));
        return Status::ok();
    }

    Reference<css::sheet::XSpreadsheets> spreadsheets() {
        if (!m_spreadsheets.is())
            m_spreadsheets =
                Reference<css::sheet::XSpreadsheetDocument>(m_component, UNO_QUERY_THROW)
                    ->getSheets();
        return m_spreadsheets;
    }
    // The sheet names in order, fetched once: only copySheetToEnd adds sheets.
    const std::vector<OUString>& names() {
        if (m_names.empty()) {
            const auto all = spreadsheets()->getElementNames();
            m_names.assign(all.begin(), all.end());
        }
        return m_names;
    }

    // A sheet written again and again gets a cell cursor of its own: moving it (one
    // round trip, none when the place or size stays) replaces asking for a fresh range
    // and for its data interface (two). Only inside the smallest sheet the format
    // knows (256 columns, 65,536 rows), where the office never refuses a move.
    struct SheetCursor {
        Reference<css::sheet::XSheetCellCursor> cursor;
        Reference<css::table::XCellCursor> mover;
        Reference<css::sheet::XCellRangeData> data;
        Reference<css::sheet::XCellRangeFormula> formula;
        int writes = 0;
        bool placed = false; // false: cursor covers the whole sheet, or a move failed
        int column = 0, row = 0, columns = 0, rows = 0;
    };
    static constexpr int kCursorColumns = 256;
    static constexpr int kCursorRows = 65536;
    // Written this often without a cursor, a sheet gets one.
    static constexpr int kWritesBeforeCursor = 2;

    SheetCursor* cursorOver(int sheet, int column, int row, int columns, int rows) {
        if (column + columns > kCursorColumns || row + rows > kCursorRows)
            return nullptr;
        if (m_cursors.size() <= size_t(sheet))
            m_cursors.resize(size_t(sheet) + 1);
        SheetCursor& c = m_cursors[size_t(sheet)];
        if (!c.cursor.is() || !c.placed) {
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
        const bool sizeFirst = c.column + columns <= kCursorColumns && c.row + rows <= kCursorRows;
        const bool moveFirst = column + c.columns <= kCursorColumns && row + c.rows <= kCursorRows;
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

    Reference<css::container::XIndexAccess> sheetsIndex() {
        if (!m_sheetsIndex.is())
            m_sheetsIndex.set(spreadsheets(), UNO_QUERY_THROW);
        return m_sheetsIndex;
    }

    std::shared_ptr<Session> m_session;
    Reference<css::lang::XComponent> m_component;
    QString m_path;
    QString m_workCopy;
    OUString m_filter;
    Reference<css::sheet::XSpreadsheets> m_spreadsheets;
    Reference<css::container::XIndexAccess> m_sheetsIndex;
    std::vector<Reference<css::sheet::XSpreadsheet>> m_sheets;
    std::vector<OUString> m_names; // of the sheets, in order; empty until first needed
    std::vector<SheetCursor> m_cursors;
};

// A small regular file of ours inside the folder dirFd, read without following a
// link; nullopt when it is anything else.
std::optional<QByteArray> readOwnFile(int dirFd, const char* name, qint64 limit) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size <= limit) {
        QByteArray bytes(qsizetype(st.st_size), '\0');
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        content = bytes;
    }
    ::close(fd);
    return content;
}

QList<QByteArray> entriesAt(int dirFd) {
    QList<QByteArray> names;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Removes the entry name of the folder parentFd and, when it is a folder, all it
// holds, never following a link.
void removeTreeAt(int parentFd, const QByteArray& name) {
    const int fd =
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parentFd, name.constData(), 0);
        return;
    }
    for (const QByteArray& entry : entriesAt(fd)) {
        struct stat st {};
        if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            removeTreeAt(fd, entry);
        else
            ::unlinkat(fd, entry.constData(), 0);
    }
    ::close(fd);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

// Work folders of tools that were killed before they could clean up: their offices
// died with them, so profile, documents and sockets there serve no one. Only what is
// provably a folder of ours goes: a folder (not a link), owned by this user, private
// as the tool makes it, whose owner file names a process that is gone. The sockets it
// recorded go with it when they are sockets of ours with an office's name.
void removeStaleWorkDirs(const QString& parent) {
    const int parentFd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    for (const QByteArray& name : entriesAt(parentFd)) {
        if (!name.startsWith("tavlo-office-"))
            continue;
        struct stat st {};
        if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            continue;
        const int dirFd =
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        struct stat opened {};
        bool stale = ::fstat(dirFd, &opened) == 0 && opened.st_dev == st.st_dev &&
                     opened.st_ino == st.st_ino;
        const auto owner = stale ? readOwnFile(dirFd, "owner", 64) : std::nullopt;
        bool ok = false;
        const qint64 pid = owner ? owner->trimmed().toLongLong(&ok) : 0;
        // Unreadable or still being written: not provably dead.
        stale = stale && ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (stale) {
            const auto sockets = readOwnFile(dirFd, "sockets", 1 << 16);
            for (const QByteArray& line : sockets ? sockets->split('\n') : QList<QByteArray>()) {
                const QString socket = QFile::decodeName(line);
                if (OfficePipe::isOfficeSocketPath(socket))
                    OfficePipe::removeIfOurs(socket);
            }
        }
        ::close(dirFd);
        if (stale)
            removeTreeAt(parentFd, name);
    }
    ::close(parentFd);
}

class UnoOfficeImpl : public UnoOffice {
public:
    explicit UnoOfficeImpl(UnoOfficeOptions options) : m_options(std::move(options)) {}
    ~UnoOfficeImpl() override {
        shutdown();
        if (!m_workDir.isEmpty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_workDir.toStdString(), ec);
        }
    }

    Status start() override {
        std::lock_guard lock(m_mutex);
        return startLocked();
    }

    // Neither waits for a start under way in the background: "not yet".
    bool isRunning() override {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        return m_session && !m_session->lost && m_session->process.running();
    }

    qint64 pid() override {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return -1;
        if (!m_session || !m_session->process.running())
            return -1;
        return m_session->process.pid();
    }

    Result<int> openDocumentCount() override {
        std::lock_guard lock(m_mutex);
        if (!m_session || m_session->lost)
            return 0;
        int count = 0;
        Status s = m_session->call(QStringLiteral("開いている文書の数え上げ"), [&] {
            // Every document the office holds, with or without a window; the
            // desktop lists only those with one.
            Reference<css::container::XEnumerationAccess> documents(
                m_session->context->getValueByName(
                    "/singletons/com.sun.star.frame.theGlobalEventBroadcaster"),
                UNO_QUERY_THROW);
            auto e = documents->createEnumeration();
            while (e->hasMoreElements()) {
                e->nextElement();
                ++count;
            }
        });
        if (!s)
            return s;
        return count;
    }

    Result<std::unique_ptr<SheetDocument>> open(const QString& path) override {
        return openForSheets(path, 0);
    }

    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int sheets) override {
        std::lock_guard lock(m_mutex);
        if (Status s = startLocked(); !s)
            return s;
        if (m_options.preparedFromSheets > 0 && sheets >= m_options.preparedFromSheets) {
            auto prepared = preparedFormLocked(path);
            if (!prepared)
                return prepared.error();
            if (!prepared->isEmpty()) {
                auto doc = loadLocked(path, *prepared, kPreparedFilter);
                if (doc)
                    return std::unique_ptr<SheetDocument>(std::move(doc).value());
                if (m_session && m_session->lost)
                    return doc.error();
                // A prepared form that no longer loads is made again next time; this
                // workbook is filled from the file itself.
                QFile::remove(*prepared);
            }
        }
        auto doc = loadLocked(path, path, OUString());
        if (!doc)
            return doc.error();
        return std::unique_ptr<SheetDocument>(std::move(doc).value());
    }

private:
    static inline const OUString kPreparedFilter = "OpenDocument Spreadsheet Flat XML";

    // The workbook at path (a copy of the template) in a form that grows cheaply with
    // its sheets, kept per content in the work folder: made once by loading the file,
    // checking its format, dropping the formats of the columns it does not use and
    // saving it in the office's own format. Empty when it cannot be made (the file
    // itself is used then); a file the office cannot use as a template is an error.
    Result<QString> preparedFormLocked(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file))
            return QString();
        // Only a complete form is ever left under its name: a failed save removes it.
        const QString prepared = m_workDir + QStringLiteral("/prepared/") +
                                 QString::fromLatin1(hash.result().toHex()) +
                                 QStringLiteral(".fods");
        if (QFileInfo::exists(prepared))
            return prepared;
        auto doc = loadLocked(path, path, OUString());
        if (!doc)
            return doc.error();
        Status s = m_session->call(QStringLiteral("ブック %1 の下準備").arg(path),
                                   [&] { (*doc)->dropUnusedColumnFormats(); });
        if (s && !QDir().mkpath(m_workDir + QStringLiteral("/prepared")))
            s = Status::fail(ErrorCode::Office, QStringLiteral("作業フォルダーを作れません。"));
        if (s)
            s = (*doc)->storeCopyAs(prepared, kPreparedFilter);
        (*doc)->close();
        if (!s) {
            QFile::remove(prepared);
            if (m_session && m_session->lost)
                return s.error();
            return QString();
        }
        return prepared;
    }

    // Loads a copy of source hidden; its store() saves to path. With a filter the
    // source is a prepared form loaded with that filter, and the workbook is saved in
    // the expected format; without, the source must load in the expected format.
    Result<std::unique_ptr<UnoDocument>> loadLocked(const QString& path, const QString& sourcePath,
                                                    const OUString& preparedFilter) {
        const QFileInfo source(sourcePath);
        if (!source.isFile())
            return Error{ErrorCode::Template,
                         QStringLiteral("ブック %1 が見つかりません。").arg(path)};
        // The office takes an empty file for a new, empty workbook of the format its
        // name says; that is no template.
        if (source.size() == 0)
            return Error{ErrorCode::Template,
                         QStringLiteral("ブック %1 は空のファイルです。").arg(path)};
        // The office works on a copy of its own under a unique name: a lock file left
        // by a killed office then never sits beside the user's files, and never makes a
        // later load come back empty.
        const QString workCopy =
            QStringLiteral("%1/doc-%2.%3")
                .arg(m_session->docDir)
                .arg(++m_documentCounter)
                .arg(source.suffix().isEmpty() ? QStringLiteral("xls") : source.suffix());
        QFile::remove(workCopy);
        if (!QFile::copy(sourcePath, workCopy))
            return Error{ErrorCode::Template,
                         QStringLiteral("ブック %1 を読み込めません。").arg(path)};

        // The workbook is loaded as a bare document, without a window: the hidden
        // window and view the desktop would give it cost more than half of each
        // load, write, copy and close (measured), and nothing here shows or selects
        // anything. The format is named, so no detection runs and a file in another
        // format fails to load.
        Reference<css::lang::XComponent> component;
        Reference<css::frame::XLoadable> model;
        const QString what = QStringLiteral("ブック %1 の読み込み").arg(path);
        Status s = m_session->call(
            what,
            [&] {
                Sequence<css::beans::PropertyValue> args(7);
                auto* a = args.getArray();
                a[0] = prop("URL", Any(fileUrl(workCopy)));
                a[1] =
                    prop("FilterName", Any(preparedFilter.isEmpty() ? toOU(m_options.expectedFilter)
                                                                    : preparedFilter));
                a[2] = prop("Hidden", Any(true));
                a[3] = prop("ReadOnly", Any(false));
                a[4] = prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE));
                a[5] = prop("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE));
                a[6] = prop("InteractionHandler",
                            Any(Reference<css::task::XInteractionHandler>(new NoQuestions)));
                model.set(m_session->context->getServiceManager()->createInstanceWithContext(
                              "com.sun.star.sheet.SpreadsheetDocument", m_session->context),
                          UNO_QUERY_THROW);
                model->load(args);
                component.set(model, UNO_QUERY_THROW);
            },
            ErrorCode::Template);
        if (!s) {
            // A document whose load failed stays in the office until it is closed.
            if (model.is() && !m_session->lost) {
                const Status closed = m_session->call(QStringLiteral("ブックを閉じる処理"), [&] {
                    Reference<css::util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
                });
                if (!closed && !m_session->lost)
                    m_session->lose(closed.description());
            }
            QFile::remove(workCopy);
            return s;
        }
        if (!component.is()) {
            QFile::remove(workCopy);
            return Error{ErrorCode::Template,
                         QStringLiteral("%1に失敗しました: %2が文書を返しませんでした。")
                             .arg(what, officeName())};
        }
        OUString filter;
        s = m_session->call(what, [&] {
            const auto args = Reference<css::frame::XModel>(component, UNO_QUERY_THROW)->getArgs();
            for (sal_Int32 i = 0; i < args.getLength(); ++i)
                if (args[i].Name == "FilterName")
                    args[i].Value >>= filter;
        });
        const bool prepared = !preparedFilter.isEmpty();
        auto doc =
            std::make_unique<UnoDocument>(m_session, component, path, workCopy,
                                          prepared ? toOU(m_options.expectedFilter) : filter);
        if (!s)
            return s;
        if (prepared ? filter != preparedFilter : toQ(filter) != m_options.expectedFilter) {
            doc->close();
            return Error{
                ErrorCode::Template,
                QStringLiteral("ブック %1 は %2 形式として読み込めません（読み込み形式: %3）。")
                    .arg(path, prepared ? toQ(preparedFilter) : m_options.expectedFilter,
                         toQ(filter))};
        }
        if (s = m_session->call(what, [&] { doc->beginFilling(); }); !s)
            return s;
        return doc;
    }

public:
    void shutdown() override {
        std::lock_guard lock(m_mutex);
        if (!m_session)
            return;
        auto session = std::move(m_session);
        if (!session->lost && session->process.running()) {
            session->callTimeout = m_options.shutdownTimeout;
            bool ending = false;
            session->call(QStringLiteral("表計算ソフトの終了"),
                          [&] { ending = session->desktop->terminate(); });
            // A refused terminate() would only make us wait for nothing.
            if (ending)
                session->process.waitExit(m_options.shutdownTimeout);
        }
        session->lostReason = QStringLiteral("%1は終了しています。").arg(officeName());
        session->end();
        session->desktop.clear();
        session->context.clear();
    }

private:
    // The private work folder (mode 0700, as made) with the owner file the stale-work
    // sweep reads, and the name of the office's profile inside it: the office names a
    // pipe of its own after the profile, so no one else may know its path.
    Status makeWorkDirLocked() {
        const QString parent =
            m_options.workParent.isEmpty() ? QDir::tempPath() : m_options.workParent;
        const QString profile = OfficePipe::randomHex();
        if (profile.isEmpty())
            return Status::fail(ErrorCode::Office,
                                QStringLiteral("%1の作業フォルダーの名前に使う乱数を得られません。")
                                    .arg(officeName()));
        QByteArray templ = QFile::encodeName(parent + "/tavlo-office-XXXXXX");
        if (!::mkdtemp(templ.data()))
            return Status::fail(
                ErrorCode::Office,
                QStringLiteral("%1の作業フォルダーを %2 に作れません。").arg(officeName(), parent));
        m_workDir = QFile::decodeName(templ);
        QDir(m_workDir).mkpath("profile-" + profile);
        QDir(m_workDir).mkpath("docs");
        QFile owner(m_workDir + "/owner");
        if (owner.open(QIODevice::WriteOnly)) {
            owner.write(QByteArray::number(qint64(::getpid())));
            owner.close();
        }
        m_profileUrl =
            QUrl::fromLocalFile(m_workDir + "/profile-" + profile).toString(QUrl::FullyEncoded);
        m_instanceSocket = OfficePipe::socketPath(OfficePipe::instancePipeName(m_profileUrl));
        removeStaleWorkDirs(parent);
        return Status::ok();
    }

    // Noted before the office may make them, so that the sweep after a kill of the
    // tool finds them.
    void recordSocketsLocked(const QStringList& sockets) {
        const int fd = ::open(QFile::encodeName(m_workDir + "/sockets").constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray lines = QFile::encodeName(sockets.join('\n')) + '\n';
        [[maybe_unused]] const ssize_t written =
            ::write(fd, lines.constData(), size_t(lines.size()));
        ::close(fd);
    }

    static Status interruptedStart() {
        return Status::fail(
            ErrorCode::Interrupted,
            QStringLiteral("終了の指示を受けたため、%1の起動を中断しました。").arg(officeName()));
    }

    Status startLocked() {
        if (m_session && !m_session->lost && m_session->process.running())
            return Status::ok();
        if (m_session) {
            m_session->end();
            m_session.reset();
        }
        if (m_workDir.isEmpty())
            if (Status s = makeWorkDirLocked(); !s)
                return s;
        Reference<css::uno::XComponentContext> local;
        try {
            local = localContext();
        } catch (const css::uno::Exception& e) {
            return Status::fail(
                ErrorCode::Office,
                QStringLiteral("UNO の初期化に失敗しました: %1").arg(toQ(e.Message)));
        } catch (...) {
            return Status::fail(ErrorCode::Office, QStringLiteral("UNO の初期化に失敗しました。"));
        }
        if (!local.is())
            return Status::fail(ErrorCode::Office, QStringLiteral("UNO の初期化に失敗しました。"));

        QString lastProblem;
        // A fresh profile makes the office set itself up and exit once (code 81).
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (m_options.cancelled && m_options.cancelled())
                return interruptedStart();
            auto session = std::make_shared<Session>();
            session->callTimeout = m_options.callTimeout;
            session->storeTimeout = m_options.storeTimeout;
            session->blockScriptWanted = m_options.blockScript;
            session->docDir = m_workDir + "/docs";
            const QString pipe =
                m_options.pipeName.isEmpty() ? OfficePipe::randomName() : m_options.pipeName;
            const QString socket = pipe.isEmpty() ? QString() : OfficePipe::socketPath(pipe);
            if (socket.isEmpty() || m_instanceSocket.isEmpty())
                return Status::fail(
                    ErrorCode::Office,
                    QStringLiteral("%1のパイプを用意できません（乱数が得られないか、"
                                   "/tmp にも /var/tmp にも書き込めません）。")
                        .arg(officeName()));
            session->sockets = {socket, m_instanceSocket};
            recordSocketsLocked(session->sockets);
            const std::vector<std::string> args = {
                "--headless",
                "--invisible",
                "--norestore",
                "--nologo",
                "--nodefault",
                "--nolockcheck",
                ("-env:UserInstallation=" + m_profileUrl).toStdString(),
                ("--accept=pipe,name=" + pipe + ";urp;").toStdString()};
            std::string forkError;
            if (!session->process.start(m_options.program.toStdString(), args,
                                        (m_workDir + "/office.log").toStdString(), &forkError))
                return Status::fail(ErrorCode::Office,
                                    QStringLiteral("%1を起動できません: %2")
                                        .arg(officeName(), QString::fromStdString(forkError)));

            // Both bound the start: the process deadline kills an office that does not
            // come up, the connection's deadline ends a handshake nobody answers.
            const auto deadline = std::chrono::steady_clock::now() + m_options.startTimeout;
            session->process.arm(m_options.startTimeout);
            const auto reached = OfficePipe::connectToOffice(
                socket, session->process.pid(), deadline,
                [&session] { return session->process.running(); }, m_options.cancelled);
            QString problem = reached.problem;
            bool connected = false;
            bool handshakeExpired = false;
            if (reached.outcome == OfficePipe::Reached::Outcome::Connected) {
                const rtl::Reference<OfficeConnection> connection(
                    new OfficeConnection(reached.fd, toOU("pipe,name=" + pipe), deadline));
                try {
                    const auto bridge = css::bridge::BridgeFactory::create(local)->createBridge(
                        OUString(), "urp",
                        Reference<css::connection::XConnection>(connection.get()), nullptr);
                    session->bridge.set(bridge, UNO_QUERY);
                    Reference<css::uno::XComponentContext> remote(
                        bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
                    session->context = remote;
                    session->desktop = css::frame::Desktop::create(remote);
                    connection->liftDeadline();
                    connected = true;
                } catch (const css::uno::Exception& e) {
                    problem = toQ(e.Message);
                } catch (...) {
                    problem = QStringLiteral("不明な例外");
                }
                handshakeExpired = connection->deadlineHit();
            }
            session->process.disarm();
            if (connected && session->process.running()) {
                m_session = std::move(session);
                return Status::ok();
            }
            const bool expired = handshakeExpired || session->process.deadlineExpired() ||
                                 reached.outcome == OfficePipe::Reached::Outcome::TimedOut;
            session->end();
            const auto code = session->process.exitCode();
            if (reached.outcome == OfficePipe::Reached::Outcome::Cancelled)
                return interruptedStart();
            if (reached.outcome == OfficePipe::Reached::Outcome::Refused) {
                lastProblem = problem;
                break;
            }
            if (expired) {
                const double seconds = m_options.startTimeout.count() / 1000.0;
                lastProblem =
                    handshakeExpired
                        ? QStringLiteral("パイプ「%1」の相手が %2 秒以内に応答しませんでした")
                              .arg(socket)
                              .arg(seconds)
                        : QStringLiteral("%1 秒以内に接続できませんでした").arg(seconds);
                break;
            }
            if (code && *code == 81)
                continue;
            lastProblem = QStringLiteral("終了コード %1").arg(code ? *code : -1);
            if (!problem.isEmpty())
                lastProblem += QStringLiteral("、") + problem;
            break;
        }
        return Status::fail(
            ErrorCode::Office,
            QStringLiteral("%1を起動できません（%2）。").arg(officeName(), lastProblem));
    }

    UnoOfficeOptions m_options;
    std::recursive_mutex m_mutex;
    std::shared_ptr<Session> m_session;
    QString m_workDir;
    QString m_profileUrl;
    QString m_instanceSocket;
    int m_documentCounter = 0;
};

UnoDocument* asUno(SheetDocument& doc) {
    return dynamic_cast<UnoDocument*>(&doc);
}

Error notUno() {
    return Error{ErrorCode::Office,
                 QStringLiteral("この文書は LibreOffice の文書ではありません。")};
}

QString rangeText(const css::table::CellRangeAddress& a) {
    return CellRangeA1{{a.StartColumn + 1, a.StartRow + 1}, {a.EndColumn + 1, a.EndRow + 1}}
        .toString();
}

} // namespace

std::unique_ptr<UnoOffice> MakeUnoOffice(const UnoOfficeOptions& options) {
    return std::make_unique<UnoOfficeImpl>(options);
}

Result<QString> UnoMergedArea(SheetDocument& doc, int sheet, const QString& address) {
    auto* uno = asUno(doc);
    if (!uno)
        return notUno();
    const auto at = CellAddress::parse(address);
    if (!at)
        return Error{ErrorCode::Office,
                     QStringLiteral("セル番地 %1 が正しくありません。").arg(address)};
    QString area;
    Status s = uno->session().call(QStringLiteral("結合範囲の取得"), [&] {
        auto ws = uno->sheetAt(sheet);
        auto range =
            Reference<css::table::XCellRange>(ws, UNO_QUERY_THROW)
                ->getCellRangeByPosition(at->column - 1, at->row - 1, at->column - 1, at->row - 1);
        auto cursor =
            ws->createCursorByRange(Reference<css::sheet::XSheetCellRange>(range, UNO_QUERY_THROW));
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
    Status s = uno->session().call(QStringLiteral("印刷範囲の取得"), [&] {
        const auto list = Reference<css::sheet::XPrintAreas>(uno->sheetAt(sheet), UNO_QUERY_THROW)
                              ->getPrintAreas();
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
    return toQ(uno->filter());
}

Result<bool> UnoWritesBlocksInOffice(SheetDocument& doc) {
    auto* uno = asUno(doc);
    if (!uno)
        return notUno();
    return uno->blocksInOffice();
}
