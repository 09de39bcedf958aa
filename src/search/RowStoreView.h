#pragma once

#include "shell/ui/ElidedValue.h"

#include <QTableView>

// The result grid: centred tick boxes, and an in-cell button in the PO-number
// column drawn by the delegate (no widget per cell, however many rows); a text too
// long for its cell ends in "…" and is whole when hovered.
class RowStoreDelegate : public ElidingItemDelegate {
    Q_OBJECT
public:
    explicit RowStoreDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where a cell's tick box and its button sit.
    static QRect checkRect(const QStyleOptionViewItem& option, const QWidget* widget);
    static QRect buttonRect(const QRect& cell);

    void setButtonColumn(int column) { m_buttonColumn = column; }
    int buttonColumn() const { return m_buttonColumn; }

signals:
    // The in-cell button of index was pressed.
    void buttonClicked(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QRect textArea(const QRect& cell, const QModelIndex& index) const override;

private:
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;

    int m_buttonColumn = -1;
    QPersistentModelIndex m_pressed;
};

class FrozenColumnsView;

// The result list's grid. Its tick columns tick or untick every row from their caption
// and the rows of a selection from the keyboard; the other captions sort the rows, and
// a double click on a row presses its button; Enter on a cell with a button presses
// it. The frozen columns stay in view while the others scroll sideways; the current
// cell shows a focus frame whenever the grid has the focus.
class RowStoreView : public QTableView {
    Q_OBJECT
public:
    explicit RowStoreView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    RowStoreDelegate* rowDelegate() const { return m_delegate; }
    // The column whose cells have the button, in both parts of the grid.
    void setButtonColumn(int column);
    // Writes an edit still open in the current cell into the model.
    void commitPendingEdit();

    // Keeps these columns, in this order, at the left edge and in view: the model's
    // columns stay as they are, only their places on screen move.
    void setFrozenColumns(const QList<int>& logical);
    bool isFrozen(int column) const;
    // The width the frozen columns take at the left of the viewport.
    int frozenWidth() const;
    // The view that shows a column to the user: the frozen part for a frozen column.
    QTableView* viewOf(int column) const;
    FrozenColumnsView* frozenView() const { return m_frozen; }
    // The rectangle of a cell's button in the viewport of viewOf(its column), for the
    // keyboard and for tests.
    QRect buttonRectOf(const QModelIndex& index) const;

    // Where the cursor goes when rows are put in: row 0, this column.
    void setStartColumn(int column) { m_startColumn = column; }
    // Makes row 0 of the start column the current cell.
    void startAtFirstRow();

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // The grid's button-click notification, with the column index.
    void ButtonClick(int colIndex);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onButtonClicked(const QModelIndex& index);
    void onCaptionClicked(int column);
    void showSortIndicator();
    // Space over a selection of several rows in a tick column: every row of it gets
    // the tick the current cell does not have. False when it is not such a selection.
    bool tickSelectedRows();

    RowStoreDelegate* m_delegate;
    RowStoreDelegate* m_frozenDelegate = nullptr;
    FrozenColumnsView* m_frozen = nullptr;
    int m_startColumn = 0;
};
