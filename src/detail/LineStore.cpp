/*
 * Serves line texts to a view as a table model whose last row may be virtual: the add-new row is
 * not in m_lines but is derived from the line count and a flag. Every structural change therefore
 * brackets both the stored lines and that derived row with the matching begin and end calls. Edits
 * pass through flags() and then setData(), which turns the virtual row into a stored one when text
 * arrives. Display text is formatted on the way out, so editing and lines() see the text as it was
 * entered.
 */
#include "detail/LineStore.h"

#include "detail/LineTotals.h"

namespace {
QStringList emptyLine() {
    QStringList l;
    for (int c = 0; c < LineStore::ColumnCount; ++c) {
        l << QString();
    }
    return l;
}

// Gives a row exactly ColumnCount cells, which cell() and setData() rely on when they index a row
// by column without checking its length. A row of five cells gains two empty ones; a row of nine
// loses its last two.
QStringList padded(QStringList l) {
    while (l.size() < LineStore::ColumnCount) {
        l << QString();
    }
    while (l.size() > LineStore::ColumnCount) {
        l.removeLast();
    }
    return l;
}
} // namespace

LineStore::LineStore(QObject* parent) : QAbstractTableModel(parent) {
    m_lines << emptyLine();
}

// Out-of-range positions read as empty text. The add-new row depends on this: its row equals
// lineCount(), so it shows blank without being stored.
QString LineStore::cell(int row, int column) const {
    if (row < 0 || row >= lineCount() || column < 0 || column >= ColumnCount) {
        return QString();
    }
    return m_lines.at(row).at(column);
}

// Consults no permission, so lines can be loaded while editing is switched off. The reset also
// makes views drop their selection and current cell.
void LineStore::setLines(QVector<QStringList> lines) {
    beginResetModel();
    m_lines.clear();
    m_lines.reserve(lines.size());
    for (QStringList& l : lines) {
        m_lines << padded(std::move(l));
    }
    endResetModel();
}

void LineStore::resetToOneEmptyRow() {
    setLines({emptyLine()});
}

void LineStore::setAllowAddNew(bool allow) {
    if (allow == m_allowAddNew) {
        return;
    }
    // The add-new row sits just past the stored lines, so one row appears or disappears there
    // while m_lines stays the same. The flag has to flip between the begin and end calls because
    // rowCount() is computed from it.
    const int row = lineCount();
    if (allow) {
        beginInsertRows(QModelIndex(), row, row);
        m_allowAddNew = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row, row);
        m_allowAddNew = false;
        endRemoveRows();
    }
}

// Needs no signal: neither the row count nor the item flags depend on it, and removeRows() reads
// it when called.
void LineStore::setAllowDelete(bool allow) {
    m_allowDelete = allow;
}

void LineStore::setAllowUpdate(bool allow) {
    if (allow == m_allowUpdate) {
        return;
    }
    m_allowUpdate = allow;
    // The flags of every stored cell change.
    if (lineCount() > 0) {
        // The add-new row is left out because its editability follows m_allowAddNew instead.
        emit dataChanged(index(0, 0), index(lineCount() - 1, ColumnCount - 1));
    }
}

// A valid parent means a cell, and cells have no children in a table. Three stored lines with
// adding allowed give four rows, the add-new row being row 3.
int LineStore::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return lineCount() + (m_allowAddNew ? 1 : 0);
}

int LineStore::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineStore::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        // A quantity has no currency, so -1 asks for the decimals it already has.
        if (index.column() == Quantity)
            return GroupedCellText(cell(index.row(), index.column()), -1);
        if (index.column() == CostPrice || index.column() == ListPrice)
            return GroupedCellText(cell(index.row(), index.column()), m_priceDecimals);
        return cell(index.row(), index.column());
    case Qt::EditRole:
        // The editor gets the stored text without grouping, so commas added for display are not
        // written back.
        return cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (isNumberColumn(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

void LineStore::setPriceDecimals(int decimals) {
    if (decimals == m_priceDecimals)
        return;
    m_priceDecimals = decimals;
    // Only the display role is announced, since the stored text stays the same. With no stored
    // lines there is no price to redraw.
    if (!m_lines.isEmpty())
        emit dataChanged(index(0, CostPrice), index(rowCount() - 1, ListPrice), {Qt::DisplayRole});
}

QVariant LineStore::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    if (orientation == Qt::Horizontal) {
        return caption(section);
    }
    // Record selectors: the add-new row is marked, stored rows carry no number.
    if (section == addNewRow()) {
        return QStringLiteral("*");
    }
    return QString();
}

Qt::ItemFlags LineStore::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The two permissions are independent: with updates off and adding on, stored lines are locked
    // while the add-new row still accepts text.
    const bool editable = index.row() == addNewRow() ? m_allowAddNew : m_allowUpdate;
    if (editable) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool LineStore::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const QString text = value.toString();
    const int row = index.row();
    if (row == addNewRow()) {
        if (text.isEmpty()) {
            return false; // leaving the add-new row untouched adds nothing
        }
        // The add-new row becomes a stored line and a fresh add-new row follows it.
        beginInsertRows(QModelIndex(), row + 1, row + 1);
        // With two stored lines, typing into row 2 announces a new row 3. The insertion goes below
        // the edited row, so the caller's index keeps pointing at the cell being filled.
        m_lines << emptyLine();
        endInsertRows();
        m_lines.last()[index.column()] = text;
        emit dataChanged(index, index);
        // The "*" marker moves down one row, from row to row + 1.
        emit headerDataChanged(Qt::Vertical, row, row + 1);
        return true;
    }
    // Unchanged text counts as success but emits nothing, so listeners do not recompute for an
    // edit that changed nothing.
    if (m_lines[row][index.column()] == text) {
        return true;
    }
    m_lines[row][index.column()] = text;
    emit dataChanged(index, index);
    return true;
}

// Row may equal lineCount(), which appends after the last stored line and pushes the add-new row
// down.
bool LineStore::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !m_allowAddNew || count < 1 || row < 0 || row > lineCount()) {
        return false;
    }
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Inserting repeatedly at the same position is enough, as the new rows are all blank and
        // their order makes no difference.
        m_lines.insert(row, emptyLine());
    }
    endInsertRows();
    return true;
}

// The bound is lineCount(), not rowCount(), so a range reaching into the add-new row is refused
// whole rather than shortened.
bool LineStore::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !m_allowDelete || count < 1 || row < 0 || row + count > lineCount()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_lines.remove(row, count);
    endRemoveRows();
    return true;
}

QString LineStore::caption(int column) {
    switch (column) {
    case ProductCode:
        return QStringLiteral("商品コード");
    case Name1:
        return QStringLiteral("商品名");
    case Name2:
        return QStringLiteral("商品名２");
    case CustomerCode:
        return QStringLiteral("発注書NO");
    case Quantity:
        return QStringLiteral("数量");
    case CostPrice:
        return QStringLiteral("本社下代");
    case ListPrice:
        return QStringLiteral("本社上代");
    default:
        return QString();
    }
}

bool LineStore::isNumberColumn(int column) {
    return column == Quantity || column == CostPrice || column == ListPrice;
}
