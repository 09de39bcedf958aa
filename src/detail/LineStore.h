#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// The detail window's line storage: rows of seven text cells behind the lines grid.
// With AllowAddNew on, the grid shows one more, blank row after the stored ones;
// typing into it appends a line. Permissions are enforced here, so no view or
// delegate can change the lines behind their back.
class LineStore : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 7;
    enum Column { ProductCode, Name1, Name2, CustomerCode, Quantity, CostPrice, ListPrice };

    explicit LineStore(QObject* parent = nullptr);

    // The stored lines, without the add-new row.
    const QVector<QStringList>& lines() const { return m_lines; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    QString cell(int row, int column) const;
    // Replaces every line; the grid re-reads all of them. Rows are padded or cut to
    // seven cells.
    void setLines(QVector<QStringList> lines);
    // One line of seven empty cells, as a fresh entry form has it.
    void resetToOneEmptyRow();

    bool allowAddNew() const { return m_allowAddNew; }
    bool allowDelete() const { return m_allowDelete; }
    bool allowUpdate() const { return m_allowUpdate; }
    void setAllowAddNew(bool allow);
    void setAllowDelete(bool allow);
    void setAllowUpdate(bool allow);

    // The row index of the add-new row, or -1 when there is none.
    int addNewRow() const { return m_allowAddNew ? lineCount() : -1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Inserting needs AllowAddNew, removing AllowDelete; neither touches the add-new row.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The decimals the unit prices show at least (the PO's currency's, CurrencyDecimals);
    // every number column shows grouped in thousands, the stored text unchanged.
    void setPriceDecimals(int decimals);
    int priceDecimals() const { return m_priceDecimals; }

    static QString caption(int column);
    static bool isNumberColumn(int column);

private:
    QVector<QStringList> m_lines;
    bool m_allowAddNew = true;
    bool m_allowDelete = true;
    bool m_allowUpdate = true;
    int m_priceDecimals = -1;
};
