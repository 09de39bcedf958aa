#pragma once

#include <QTableView>

class ElidingItemDelegate;
class LineStore;

// The lines grid of the detail window over a LineStore. Adding, deleting and editing
// are the store's permissions; moving between cells with the arrow keys (and with
// Tab) is the grid's own.
class LineGrid : public QTableView {
    Q_OBJECT
public:
    explicit LineGrid(QWidget* parent = nullptr);

    void setLineStore(LineStore* store);
    LineStore* lineStore() const { return m_store; }

    void setAllowAddNew(bool allow);
    void setAllowDelete(bool allow);
    void setAllowArrows(bool allow);
    void setAllowUpdate(bool allow);
    bool allowAddNew() const;
    bool allowDelete() const;
    bool allowArrows() const { return m_allowArrows; }
    bool allowUpdate() const;
    // True while a cell editor is open.
    bool isEditing() const { return state() == EditingState; }
    // What hovering over a cell shows: its whole text where the cell cuts it, else
    // nothing.
    QString cellTip(const QModelIndex& index) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LineStore* m_store = nullptr;
    ElidingItemDelegate* m_cells;
    bool m_allowArrows = true;
};
