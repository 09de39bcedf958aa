#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <string>
#include <vector>

// The result list's rows: nine cells per PO, ticks included. The grid writes the
// user's edits back here; rows are never added or deleted from the grid, and the PO
// number of a row is never edited there. The rows shown are those the quick filter
// lets through, in the order of the column sorted by: a row's number here (every r
// below) is its place on screen, and its ticks, marks and failure go with its PO
// wherever it moves.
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
        // The PO's last print, anyone's, as the print record has it: shown, never
        // edited, and no part of a row's stored text.
        ColLastPrint = 9,
        // 未印刷 / 印刷済 / 抽出済, from the same reading of the record.
        ColStatus = 10,
        ColumnCount = 11
    };

    enum class PrintState { None, Unprinted, Printed, Extracted };

    // A PO's last print as the list shows it: the last column's text and the detail
    // of the status cell's tooltip.
    struct LastPrint {
        QString shown;
        QString detail;
        qint64 seconds = 0;
    };

    struct Counts {
        int shown = 0;
        int all = 0;
        int print = 0;
        int done = 0;
    };

    // One row: the text cells, the two ticks (a tick is set when non-zero) and whether
    // the database has the PO as extracted already (a search without dates lists those
    // too).
    struct Row {
        std::array<QString, ColumnCount> text;
        qint16 print = 0;
        qint16 done = 0;
        bool extracted = false;
    };

private:
    static constexpr int TextCells = ColContract - ColPONumber + 1;

    // The rows as records in blocks of one size, written once and never moved to grow:
    // a long list costs its text and a few bytes a row, not a string per cell, and the
    // blocks a closed list leaves serve the next one. A record holds the two ticks, the
    // extracted mark, the byte length of each text cell (seven bits to a byte) and the
    // cells' UTF-8.
    class Storage {
    public:
        int rows() const { return static_cast<int>(m_where.size()); }
        // Adds a row, or puts row r anew (the old record is left unused).
        void add(const qint16 (&ticks)[2], bool extracted, QByteArrayView text,
                 const quint32 (&ends)[TextCells]);
        void replace(int r, QByteArrayView text, const quint32 (&ends)[TextCells]);
        QByteArrayView cell(int r, int column) const;
        qint16 tick(int r, int column) const;
        void setTick(int r, int column, qint16 value);
        bool extracted(int r) const;
        void setExtracted(int r, bool extracted);

    private:
        struct Block {
            std::unique_ptr<char[]> data;
            size_t size;
        };
        char* record(int r) const;
        quint64 write(const qint16 (&ticks)[2], bool extracted, QByteArrayView text,
                      const quint32 (&ends)[TextCells]);

        std::vector<Block> m_blocks;
        size_t m_used = 0;            // bytes written in the last block
        std::vector<quint64> m_where; // per row: block << 32 | offset of its record
    };

public:
    // Rows made from a search's texts as they stream in, without a string per cell.
    class Builder {
    public:
        // Starts the next row: text cells empty, ticks 0.
        void addRow();
        // Appends UTF-8 text to a text cell of the last row started. Cells are written
        // in column order: once a cell is written, an earlier one can get no more.
        void append(int column, QByteArrayView utf8);
        // Marks the last row started as a PO extracted already.
        void setExtracted(bool extracted);
        int rowCount() const { return m_store.rows() + (m_open ? 1 : 0); }

    private:
        friend class RowStore;
        void finishRow();

        Storage m_store;
        bool m_open = false;
        std::string m_text; // the open row's cells, one after the other
        quint32 m_ends[TextCells] = {};
        qint16 m_ticks[2] = {};
        bool m_extracted = false;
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
    // Stable: rows equal in this column keep the order they had.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Shows only the rows whose PO番号, 納品先, 請求先 or 客先契約番号 holds text (any
    // case of ASCII letters), and with unprintedOnly only the POs never printed nor
    // extracted. Kept across searches.
    void setFilter(const QString& text, bool unprintedOnly);
    QString filterText() const { return m_filterText; }
    bool unprintedOnly() const { return m_unprintedOnly; }

    // Rows shown, of all rows, and the shown rows ticked to print and ticked 済.
    Counts counts() const;
    PrintState printState(int r) const;

    // Replaces every row; the grid re-reads them all.
    void setRows(const std::vector<Row>& rows);
    void takeRows(Builder rows);
    // One row with every cell empty: the freshly loaded list, or a search that found
    // nothing.
    void resetToBlankRow();

    Row row(int r) const;
    QString text(int r, int column) const;
    bool isTicked(int r, int column) const;
    void setTicked(int r, int column, bool ticked);
    // Ticks or unticks rows first … last of a tick column at once.
    void setTicked(int column, int first, int last, bool ticked);
    // Whether every row has the tick of that column.
    bool allTicked(int column) const;
    bool isExtracted(int r) const;
    // The database's mark of row r's PO as it is now: extracted (a pass just marked
    // it) or not (the mark was taken back).
    void setExtracted(int r, bool extracted = true);
    // Row r's PO failed in the last pass: the row is tinted, its record selector
    // crossed, and the failure is the tooltip of its cells. Until the next search or
    // the next pass (clearFailures).
    void setFailure(int r, const QString& text);
    QString failure(int r) const;
    void clearFailures();
    static QColor failureBackground();

    // The PO numbers of every row, those the filter hides included.
    QStringList poNumbers() const;
    // Each PO's last print; a PO not in it was never printed.
    void setLastPrints(QHash<QString, LastPrint> byPONumber);

    // An extracted PO's row: text muted (still readable on the grid's white) and this
    // tooltip on each of its cells.
    static QColor extractedForeground();
    static QString extractedToolTip();

    static bool isTickColumn(int column) { return column == ColPrint || column == ColDone; }
    // The text cells the user may edit. Not the PO number: the row's button, its
    // print and its done mark act on the PO it names, and an edit would turn them
    // onto another PO.
    static bool isEditableColumn(int column) {
        return AllowUpdate && !isTickColumn(column) && column != ColPONumber &&
               column != ColLastPrint && column != ColStatus;
    }
    // Column widths in twips, as designed.
    static int columnWidthTwips(int column);

private:
    void setCellText(int r, int column, const QString& text);
    // The stored row shown at r.
    int at(int r) const { return m_shown[static_cast<size_t>(r)]; }
    QString storedText(int s, int column) const;
    PrintState storedState(int s) const;
    bool passesFilter(int s) const;
    void sortOrdered();
    void filterOrdered();
    // Every stored row in the sort's order, then the ones the filter lets through.
    void resetOrder();

    Storage m_rows;
    std::vector<int> m_ordered;
    std::vector<int> m_shown;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filterText;
    QByteArray m_filterNeedle;
    bool m_unprintedOnly = false;
    QHash<QString, LastPrint> m_lastPrints;
    // Per failed stored row, what failed; few rows at most.
    QHash<int, QString> m_failures;
};
