#include "detail/LineGrid.h"

#include "detail/LineStore.h"
#include "shell/ui/ElidedValue.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

LineGrid::LineGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    verticalHeader()->setVisible(true); // record selectors
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    // A cell too narrow for its text shows its start and "…", the whole when hovered.
    m_cells = new ElidingItemDelegate(this);
    setItemDelegate(m_cells);
}

void LineGrid::setLineStore(LineStore* store) {
    m_store = store;
    setModel(store);
}

// Without a store the call does nothing and is not remembered, so permissions must be set after
// setLineStore().
void LineGrid::setAllowAddNew(bool allow) {
    if (m_store) {
        m_store->setAllowAddNew(allow);
    }
}

void LineGrid::setAllowDelete(bool allow) {
    if (m_store) {
        m_store->setAllowDelete(allow);
    }
}

void LineGrid::setAllowArrows(bool allow) {
    m_allowArrows = allow;
    // Without moving between cells the Tab key goes on to the next control, as it
    // does from every other field, instead of walking the cells.
    setTabKeyNavigation(allow);
}

void LineGrid::setAllowUpdate(bool allow) {
    if (m_store) {
        // The store is locked before any editor is closed, so a value that still arrives meets the
        // lock.
        m_store->setAllowUpdate(allow);
    }
    if (!allow && state() == QAbstractItemView::EditingState) {
        // An editor opened before the lock is dropped unwritten; the store would
        // refuse its value anyway.
        if (QWidget* editor = indexWidget(currentIndex())) {
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

bool LineGrid::allowAddNew() const {
    return m_store && m_store->allowAddNew();
}

bool LineGrid::allowDelete() const {
    return m_store && m_store->allowDelete();
}

bool LineGrid::allowUpdate() const {
    return m_store && m_store->allowUpdate();
}

QModelIndex LineGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Only the four arrow moves are held back; other moves, such as Home or Page Down, go to the
    // base class.
    if (!m_allowArrows &&
        (action == MoveUp || action == MoveDown || action == MoveLeft || action == MoveRight)) {
        return currentIndex();
    }
    return QTableView::moveCursor(action, modifiers);
}

void LineGrid::keyPressEvent(QKeyEvent* event) {
    if (!m_allowArrows && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                           event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // Accepting the event keeps the arrow key from travelling on to the parent widget.
        event->accept();
        return;
    }
    // While a cell is being edited, Delete is left to the base class and removes no lines.
    if (event->key() == Qt::Key_Delete && m_store && state() != QAbstractItemView::EditingState) {
        // Delete removes the lines selected through their record selectors.
        if (m_store->allowDelete() && selectionModel()) {
            QList<int> rows;
            for (const QModelIndex& i : selectionModel()->selectedRows()) {
                // selectedRows() can include a row beyond the store's lines, which is no line to
                // remove.
                if (i.row() < m_store->lineCount()) {
                    rows << i.row();
                }
            }
            // Rows are removed from the bottom up, because each removal shifts those below it.
            // With rows 1 and 3 selected, removing 1 first would move the other to 2, and the
            // wrong line would go.
            std::sort(rows.begin(), rows.end(), std::greater<int>());
            for (int r : rows) {
                m_store->removeRows(r, 1);
            }
        }
        // The key is used up here even when deleting is not allowed.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QString LineGrid::cellTip(const QModelIndex& index) const {
    if (!index.isValid())
        return QString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return m_cells->cellTip(option, index);
}
