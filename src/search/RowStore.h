#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

// The result list's rows: nine cells per PO, ticks included. The grid shows exactly
// these rows and writes the user's edits back here; rows are never added or
// deleted from the grid, and the PO number of a row is never edited there.
class RowStore : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColPrint = 0,
        ColPONumber = 1,
        ColIssueDate = 2,
        ColCustomer = 3,
        ColDelivery = 4,
        ColBilling = 5,
        ColPerson = 6,
        ColContract = 7,
        ColDone = 8,
        ColumnCount = 9
    };

    // One row: the text cells and the two ticks (a tick is set when non-zero).
    struct Row {
        std::array<QString, ColumnCount> text;
        qint16 print = 0;
        qint16 done = 0;
    };

    explicit RowStore(QObject* parent = nullptr);

    // The grid's permissions.
    static constexpr bool AllowAddNew = false;
    static constexpr bool AllowDelete = false;
    static constexpr bool AllowUpdate = true;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row; the grid re-reads them all.
    void setRows(std::vector<Row> rows);
    // One row with every cell empty: the freshly loaded list, or a search that found
    // nothing.
    void resetToBlankRow();

    const Row& row(int r) const { return m_rows[static_cast<size_t>(r)]; }
    QString text(int r, int column) const;
    bool isTicked(int r, int column) const;
    void setTicked(int r, int column, bool ticked);

    static bool isTickColumn(int column) { return column == ColPrint || column == ColDone; }
    // The text cells the user may edit. Not the PO number: the row's button, its
    // print and its done mark act on the PO it names, and an edit would turn them
    // onto another PO.
    static bool isEditableColumn(int column) {
        return AllowUpdate && !isTickColumn(column) && column != ColPONumber;
    }
    // Column widths in twips, as designed.
    static int columnWidthTwips(int column);

private:
    std::vector<Row> m_rows;
};
