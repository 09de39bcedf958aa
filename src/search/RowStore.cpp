#include "RowStore.h"

namespace {
const char* const kCaptions[RowStore::ColumnCount] = {
    "印刷", "PO番号", "発行日", "得意先", "納品先", "請求先", "担当者", "客契約番号", "済"};
const int kWidths[RowStore::ColumnCount] = {400, 1000, 1000, 2000, 2000, 2000, 1000, 1200, 400};
} // namespace

RowStore::RowStore(QObject* parent) : QAbstractTableModel(parent), m_rows(1) {}

int RowStore::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RowStore::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RowStore::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const Row& r = row(index.row());
    const int c = index.column();
    if (isTickColumn(c)) {
        switch (role) {
        case Qt::CheckStateRole:
            return isTicked(index.row(), c) ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return r.text[static_cast<size_t>(c)];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

bool RowStore::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return false;
    const int c = index.column();
    if (isTickColumn(c)) {
        if (role != Qt::CheckStateRole)
            return false;
        setTicked(index.row(), c, value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole || !isEditableColumn(c))
        return false;
    m_rows[static_cast<size_t>(index.row())].text[static_cast<size_t>(c)] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant RowStore::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= ColumnCount)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(kCaptions[section]);
        return {};
    }
    // Record selectors: the rows carry no number of their own.
    if (role == Qt::DisplayRole && section >= 0 && section < rowCount())
        return QString();
    return {};
}

Qt::ItemFlags RowStore::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isTickColumn(index.column()))
        f |= Qt::ItemIsUserCheckable;
    else if (isEditableColumn(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void RowStore::setRows(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    if (m_rows.empty())
        m_rows.resize(1);
    endResetModel();
}

void RowStore::resetToBlankRow() {
    setRows({});
}

QString RowStore::text(int r, int column) const {
    if (isTickColumn(column))
        return QString::number(column == ColPrint ? row(r).print : row(r).done);
    return row(r).text[static_cast<size_t>(column)];
}

bool RowStore::isTicked(int r, int column) const {
    const Row& x = row(r);
    return (column == ColPrint ? x.print : x.done) != 0;
}

void RowStore::setTicked(int r, int column, bool ticked) {
    Row& x = m_rows[static_cast<size_t>(r)];
    (column == ColPrint ? x.print : x.done) = ticked ? 1 : 0;
    const QModelIndex i = index(r, column);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

int RowStore::columnWidthTwips(int column) {
    return kWidths[column];
}
