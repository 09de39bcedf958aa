#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

// The result grid: centred tick boxes, and an in-cell button in the PO-number
// column drawn by the delegate (no widget per cell, however many rows).
class RowStoreDelegate : public QStyledItemDelegate {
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

private:
    int m_buttonColumn = -1;
    QPersistentModelIndex m_pressed;
};

class RowStoreView : public QTableView {
    Q_OBJECT
public:
    explicit RowStoreView(QWidget* parent = nullptr);

    RowStoreDelegate* rowDelegate() const { return m_delegate; }
    // Writes an edit still open in the current cell into the model.
    void commitPendingEdit();
    // The on-screen rectangle of a cell's button, for the keyboard and for tests.
    QRect buttonRectOf(const QModelIndex& index) const;

signals:
    // The grid's button-click notification, with the column index.
    void ButtonClick(int colIndex);

private:
    void onButtonClicked(const QModelIndex& index);

    RowStoreDelegate* m_delegate;
};
