#pragma once

#include <QObject>

class QAction;
class QTableView;
class QWidget;
class RowStore;
class RowStoreView;

// The entries of the result list's row menu (the grid's context menu, which the Menu
// key and Shift+F10 open on the row under the cursor) beyond printing: the print
// record of the row's PO, taking back its 抽出済 mark, and the rows shown as CSV.
class ListRowMenu : public QObject {
    Q_OBJECT
public:
    // Adds the entries to grid's menu; window is where the boxes come up.
    ListRowMenu(QWidget* window, RowStoreView* grid, RowStore* rows);

    QAction* recordAction() const { return m_actRecord; }
    QAction* unmarkAction() const { return m_actUnmark; }
    QAction* csvAction() const { return m_actCsv; }

    // The suggested name of the CSV in its folder: "PO一覧_<yyyyMMdd>.csv".
    static QString csvName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grid's menu at the cell under the cursor, as the keyboard asks for it.
    void popUpAtCursor(QTableView* view);
    // The row of rows the grid's cursor is on; -1 on none.
    int currentRow() const;
    void ActRecord_Click();
    void ActUnmark_Click();
    void ActCsv_Click();

    QWidget* m_window;
    RowStoreView* m_grid;
    RowStore* m_rows;
    QAction* m_actRecord;
    QAction* m_actUnmark;
    QAction* m_actCsv;
};
