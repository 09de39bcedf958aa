/*
 * Adds three actions to the grid and carries them out: showing a PO's print records, taking back
 * its extracted mark, and writing the rows shown to a CSV file. The two PO actions go from the
 * grid's cursor through currentRow() to a PO number in the store, and do nothing without one.
 * Unmarking changes the database first, then the rows, then the print history, so a failure in the
 * database leaves the other two untouched. Key presses for the menu arrive through an event
 * filter, and the menu is built from the grid's whole action list, including actions added by
 * others.
 */
#include "search/ListRowMenu.h"

#include "data/POTables.h"
#include "detail/PrintRecordFrm.h"
#include "print/OutputFile.h"
#include "print/PrintHistory.h"
#include "print/SheetRun.h"
#include "search/CsvExport.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "sheet/SheetFileName.h"
#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>

namespace {

const OutputFile::Kind kCsv{QStringLiteral("CSV"), ErrorCode::CsvOutput};

QAction* addTo(RowStoreView* grid, const QString& text, const char* name) {
    auto* a = new QAction(text, grid);
    a->setObjectName(QLatin1String(name));
    // The shortcut works only while the grid or a child of it has the focus; a frozen view laid
    // over the grid is such a child.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setShortcutVisibleInContextMenu(true);
    grid->addAction(a);
    return a;
}

} // namespace

ListRowMenu::ListRowMenu(QWidget* window, RowStoreView* grid, RowStore* rows)
    : QObject(window), m_window(window), m_grid(grid), m_rows(rows) {
    m_actRecord = addTo(grid, QStringLiteral("印刷履歴(&H)…"), "ActRecord");
    m_actRecord->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_actUnmark = addTo(grid, QStringLiteral("抽出済を戻す(&U)…"), "ActUnmark");
    m_actCsv = addTo(grid, QStringLiteral("CSVに書き出す(&E)…"), "ActCsv");
    m_actCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // The Menu key and Shift+F10 open the menu at the cell under the cursor, whichever
    // of the grid's views has the focus; left to the window system, neither reaches the
    // grid as a menu request on every desktop.
    grid->installEventFilter(this);
    // Both columns may be shown by one and the same view. Qt keeps a filter object once per
    // watched object, so a key press is still handled once.
    for (const int column : {int(RowStore::ColPrint), int(RowStore::ColPONumber)})
        if (QTableView* view = grid->viewOf(column); view != grid)
            view->installEventFilter(this);
    connect(m_actRecord, &QAction::triggered, this, &ListRowMenu::ActRecord_Click);
    connect(m_actUnmark, &QAction::triggered, this, &ListRowMenu::ActUnmark_Click);
    connect(m_actCsv, &QAction::triggered, this, &ListRowMenu::ActCsv_Click);
}

bool ListRowMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Modifiers are compared whole, so Ctrl+Shift+F10, for one, is passed on to the view.
    const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    auto* view = qobject_cast<QTableView*>(watched);
    if (!view || !(menuKey || shiftF10))
        return false;
    popUpAtCursor(view);
    return true;
}

void ListRowMenu::popUpAtCursor(QTableView* view) {
    const QModelIndex current = m_grid->currentIndex();
    // The rectangle and the mapping to the screen must come from the view that draws the cell,
    // which for a frozen column is not the grid. With no current cell, or one without a valid
    // rectangle, the menu opens at the viewport's top left corner.
    QTableView* shows = current.isValid() ? m_grid->viewOf(current.column()) : view;
    const QRect cell = current.isValid() ? shows->visualRect(current) : QRect();
    const QPoint at = cell.isValid() ? cell.center() : QPoint(0, 0);
    QMenu::exec(m_grid->actions(), shows->viewport()->mapToGlobal(at), nullptr, m_grid);
}

QString ListRowMenu::csvName() {
    return QStringLiteral("PO一覧_%1.csv")
        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

int ListRowMenu::currentRow() const {
    // Through any model the grid shows the rows by (a sorted or filtered view of them).
    QModelIndex i = m_grid->currentIndex();
    // Each turn peels off one proxy. An invalid index has no model, which ends the loop as well.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(i.model()))
        i = proxy->mapToSource(i);
    // A row number means something only in its own model, so an index that does not end in m_rows
    // counts as no row.
    return i.isValid() && i.model() == m_rows ? i.row() : -1;
}

void ListRowMenu::ActRecord_Click() {
    const int r = currentRow();
    const QString po = r < 0 ? QString() : m_rows->text(r, RowStore::ColPONumber);
    // Covers both no current row and a row without a PO number.
    if (po.isEmpty())
        return;
    DefaultInstance<PrintRecordFrm>::show().ShowRecords(po);
}

void ListRowMenu::ActUnmark_Click() {
    const int r = currentRow();
    const QString po = r < 0 ? QString() : m_rows->text(r, RowStore::ColPONumber);
    if (po.isEmpty())
        return;
    // Refused, like a print, while a run holds the connection in its event pump.
    const SheetRun run(m_window);
    // run lives until the method returns, so it spans the question, the database change and the
    // history entry.
    if (!run.claimed()) {
        Messages().inform(m_window, SheetRun::busyText());
        return;
    }
    const QString shown = SheetFileName::displayed(po);
    if (!Messages().ask(m_window,
                            QStringLiteral("PO番号「%1」の抽出済を戻して、未抽出にしますか？\n"
                                           "次の検索から、また一覧に出るようになります。")
                                .arg(shown)))
        return;
    // This starting value is not taken for an answer when the connection fails, because opened is
    // tested first below.
    Result<bool> undone = false;
    Status opened;
    {
        // The inner block ends db before any of the message boxes below waits for the user.
        ScopedDB db;
        opened = db.status();
        if (opened)
            undone = POTables::unmarkExtracted(gCon(), po);
    }
    const QString lead = QStringLiteral("PO番号「%1」の抽出済を戻せません。").arg(shown);
    if (!opened || !undone) {
        Messages().failure(m_window, lead, !opened ? opened.error() : undone.error());
        return;
    }
    // The call itself succeeded here; false is its answer that no such PO was found.
    if (!*undone) {
        Messages().inform(m_window, lead + QStringLiteral("このPOはデータベースにありません。"));
        return;
    }
    // Its rows as the database has them now; a done tick would mark the PO again.
    for (int i = 0; i < m_rows->rowCount(); ++i) {
        // The search goes on past a match, so several rows with the same PO number are all
        // updated.
        if (m_rows->text(i, RowStore::ColPONumber) != po)
            continue;
        m_rows->setExtracted(i, false);
        m_rows->setTicked(i, RowStore::ColDone, false);
    }
    PrintRecord record;
    record.poNumber = po;
    record.unmarked = true;
    // The mark is already taken back by now; a failed history entry is reported but undoes
    // nothing.
    if (Status written = PrintHistory().append(record); !written)
        Messages().failure(m_window, PrintHistory::unwritableLead(), written.error());
}

void ListRowMenu::ActCsv_Click() {
    // An edit still open in a cell has to reach the store before the rows are read, or the CSV
    // would lack it.
    m_grid->commitPendingEdit();
    CsvExport::Csv csv = CsvExport::rowsShown(*m_grid);
    if (csv.records == 0) {
        Messages().inform(m_window, QStringLiteral("一覧にCSVに書き出すPOがありません。"));
        return;
    }
    // A setting that cannot be read does not stop the export: it is passed on as an empty folder
    // and the dialog still opens.
    const Result<QString> folder = ReadSetting(SettingKey::SheetFolder);
    const QString start = FolderPickerStart(folder ? *folder : QString());
    QString out =
        Messages().saveFileName(m_window, QStringLiteral("CSVに書き出す"),
                                QDir(start).filePath(csvName()), QStringLiteral("CSV (*.csv)"));
    if (out.isEmpty())
        return;
    // "list" becomes "list.csv", while "list.txt" keeps the ending the user typed.
    if (QFileInfo(out).suffix().isEmpty())
        out += QStringLiteral(".csv");
    // The buffer reads csv.bytes in place, so csv must outlive it and stay unchanged during the
    // write.
    QBuffer source(&csv.bytes);
    source.open(QIODevice::ReadOnly);
    if (const Status written = OutputFile::write(source, out, kCsv); !written) {
        Messages().failure(m_window, QStringLiteral("CSVを書き出せません。"), written.error());
        return;
    }
    // The path is filled in last, since a later arg() would take a "%1" inside a file name for a
    // marker.
    Messages().inform(m_window, QStringLiteral("一覧の %1 件を「%2」に書き出しました。")
                                    .arg(csv.records)
                                    .arg(Displayed(QDir::toNativeSeparators(out))));
}
