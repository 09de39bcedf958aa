#pragma once

#include <QList>
#include <QTableView>

// The columns of a grid that stay in view while the others scroll sideways: a view of
// the same rows laid over the grid's left edge, showing only those columns. It shares
// the grid's model, selection and current cell, scrolls up and down with it and
// leaves the keyboard to it (the grid is its focus proxy); wheel and context-menu
// events go to the grid too, so the grid answers them wherever they happen. It never
// scrolls sideways itself (not by a drag that selects past its edge, nor when it is
// narrower than its columns), and it lies over the grid's rows wherever they move.
class FrozenColumnsView : public QTableView {
    Q_OBJECT
public:
    // A child of grid, over its left edge; the grid places it (place()).
    explicit FrozenColumnsView(QTableView* grid);

    // Shares the grid's model and selection; call whenever the grid gets a model.
    void follow();
    // Shows only these columns, in this order.
    void showColumns(const QList<int>& logical);
    const QList<int>& columns() const { return m_columns; }
    // The width the columns take together.
    int columnsWidth() const;
    // Lays the view over the grid's header and viewport, its rows level with the
    // grid's. Call when the grid's geometry, header or rows change.
    void place();

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateGeometries() override;

private:
    void followWidth(int logical, int oldSize, int newSize);
    void leadWidth(int logical, int oldSize, int newSize);

    QTableView* m_grid;
    QList<int> m_columns;
    bool m_arranging = false;
};
