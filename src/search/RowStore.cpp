/*
 * Keeps the result list's rows as packed byte records and serves them to a Qt view, sorted and
 * filtered. A Builder gathers one row's cells at a time and appends them to a Storage, which
 * takeRows() then swaps in. Two row numbers are in use: the stored row, fixed while a list is
 * loaded, and the view row, which at() turns into a stored one. m_ordered holds the stored rows in
 * sort order and m_shown those of them that pass the filter. Failures are kept by stored row and
 * last prints by PO number, so both survive a sort.
 */
#include "search/RowStore.h"

#include "search/RowOrder.h"

#include <QBrush>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// Indexed by column number, as kWidths is. A column added or moved needs both arrays changed
// alike; an entry left out at the end would be a null caption or a width of 0.
const char* const kCaptions[RowStore::ColumnCount] = {"印刷",   "PO番号",   "発行日", "得意先",
                                                      "納品先", "請求先",   "担当者", "客契約番号",
                                                      "済",     "最終印刷", "状態"};
const int kWidths[RowStore::ColumnCount] = {400,  1000, 1000, 2000, 2000, 2000,
                                            1000, 1200, 400,  2200, 900};
} // namespace

namespace {

// Below the size at which the C library maps memory of its own: a freed block goes
// back to the heap as it is and fits the next list's blocks.
constexpr size_t kBlockSize = 64 * 1024;
// A record is two qint16 ticks, one byte for the extracted mark, one variable-size length per text
// cell, then the cells' UTF-8 run together. The ticks and the mark have fixed places at the front,
// so they can be overwritten where they are.
constexpr int kTicksSize = 2 * sizeof(qint16);
constexpr int kHeadSize = kTicksSize + 1; // the ticks and the extracted mark

// Counts seven bits to a byte: 127 needs one byte, 128 needs two, the largest quint32 five. It
// must agree with putLength(), because write() reserves space by it.
int lengthSize(quint32 n) {
    int bytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++bytes;
    }
    return bytes;
}

// Writes the low seven bits first and sets the high bit while more bytes follow: 300 becomes 0xAC
// 0x02. Returns the place just after the length.
char* putLength(char* p, quint32 n) {
    while (n >= 0x80) {
        *p++ = char(0x80 | (n & 0x7f));
        n >>= 7;
    }
    *p++ = char(n);
    return p;
}

// Reverses putLength(): 0xAC 0x02 gives 44 + (2 << 7) = 300. p must stand on the first byte of
// such a length, as a clear high bit is what ends the loop.
const char* getLength(const char* p, quint32& n) {
    n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        n |= quint32(b & 0x7f) << shift;
        if (!(b & 0x80))
            return p;
    }
}

} // namespace

// ends holds where each cell stops within text, so a cell's length is its end less the one before:
// ends 4, 4, 10 mean lengths 4, 0, 6. The result is the record's position, which the caller enters
// in m_where.
quint64 RowStore::Storage::write(const qint16 (&ticks)[2], bool extracted, QByteArrayView text,
                                 const quint32 (&ends)[TextCells]) {
    size_t size = kHeadSize + static_cast<size_t>(text.size());
    for (int c = 0; c < TextCells; ++c)
        size += lengthSize(ends[c] - (c ? ends[c - 1] : 0));
    // A record is never split over two blocks. If the last block has too little room, its
    // remainder stays unused and a new block starts; a record larger than kBlockSize gets a block
    // of its own size. m_used counts bytes in the last block only.
    if (m_blocks.empty() || m_blocks.back().size - m_used < size) {
        const size_t blockSize = std::max(size, kBlockSize);
        m_blocks.push_back({std::unique_ptr<char[]>(new char[blockSize]), blockSize});
        m_used = 0;
    }
    // Block number in the upper 32 bits, offset in the lower: offset 100 in the third block is (2
    // << 32) | 100. Positions are kept instead of pointers, and record() unpacks them.
    const quint64 where = (quint64(m_blocks.size() - 1) << 32) | m_used;
    char* p = m_blocks.back().data.get() + m_used;
    // Records follow each other without padding, so a tick may lie at an odd address; memcpy is
    // used here and in tick() and setTick() because a qint16 access there would be undefined.
    std::memcpy(p, ticks, kTicksSize);
    p[kTicksSize] = extracted ? 1 : 0;
    p += kHeadSize;
    for (int c = 0; c < TextCells; ++c)
        p = putLength(p, ends[c] - (c ? ends[c - 1] : 0));
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.isEmpty())
        std::memcpy(p, text.data(), static_cast<size_t>(text.size()));
    m_used += size;
    return where;
}

void RowStore::Storage::add(const qint16 (&ticks)[2], bool extracted, QByteArrayView text,
                            const quint32 (&ends)[TextCells]) {
    const quint64 where = write(ticks, extracted, text, ends);
    m_where.push_back(where);
}

// Longer text would not fit in the old place, so a new record is written and the row pointed at
// it. The ticks and the mark are read first, while m_where still leads to the old record. The old
// bytes stay in their block unused, so each edit adds to the storage.
void RowStore::Storage::replace(int r, QByteArrayView text, const quint32 (&ends)[TextCells]) {
    const qint16 ticks[2] = {tick(r, ColPrint), tick(r, ColDone)};
    m_where[static_cast<size_t>(r)] = write(ticks, extracted(r), text, ends);
}

char* RowStore::Storage::record(int r) const {
    const quint64 where = m_where[static_cast<size_t>(r)];
    return m_blocks[static_cast<size_t>(where >> 32)].data.get() + (where & 0xffffffffu);
}

// The text starts after the last length, so the loop reads all the lengths even when the wanted
// cell is an early one. With lengths 4, 0, 6 the third cell starts at 4 and is 6 long. The view
// points into the block and must not outlive the storage. A column without stored text gives an
// empty view.
QByteArrayView RowStore::Storage::cell(int r, int column) const {
    const char* p = record(r) + kHeadSize;
    const int wanted = column - ColPONumber;
    quint32 from = 0;
    quint32 length = 0;
    for (int c = 0; c < TextCells; ++c) {
        quint32 n;
        p = getLength(p, n);
        if (c < wanted)
            from += n;
        else if (c == wanted)
            length = n;
    }
    return QByteArrayView(p + from, length);
}

// A column other than ColPrint is taken to be the done tick, here and in setTick().
qint16 RowStore::Storage::tick(int r, int column) const {
    qint16 v;
    std::memcpy(&v, record(r) + (column == ColPrint ? 0 : sizeof(qint16)), sizeof v);
    return v;
}

void RowStore::Storage::setTick(int r, int column, qint16 value) {
    std::memcpy(record(r) + (column == ColPrint ? 0 : sizeof(qint16)), &value, sizeof value);
}

bool RowStore::Storage::extracted(int r) const {
    return record(r)[kTicksSize] != 0;
}

void RowStore::Storage::setExtracted(int r, bool extracted) {
    record(r)[kTicksSize] = extracted ? 1 : 0;
}

// Starting a row stores the one before it. The last row has no successor, so takeRows() calls
// finishRow() for it.
void RowStore::Builder::addRow() {
    finishRow();
    m_open = true;
}

// Does nothing without an open row, so a second call adds no second record. Text, ends, ticks and
// mark are cleared so that nothing carries over into the next row.
void RowStore::Builder::finishRow() {
    if (!m_open)
        return;
    m_store.add(m_ticks, m_extracted, QByteArrayView(m_text.data(), qsizetype(m_text.size())),
                m_ends);
    m_open = false;
    m_text.clear();
    std::fill(std::begin(m_ends), std::end(m_ends), 0);
    m_ticks[0] = m_ticks[1] = 0;
    m_extracted = false;
}

void RowStore::Builder::setExtracted(bool extracted) {
    Q_ASSERT(m_open);
    m_extracted = extracted;
}

// Cells must be filled in rising column order, because the text is only ever added at the end.
// After "PO-1" in the first cell all ends are 4; "X" in the third then makes them 4, 4, 5, 5 and
// so on, leaving the second empty. Repeated calls for one column join their text.
void RowStore::Builder::append(int column, QByteArrayView utf8) {
    Q_ASSERT(m_open && !isTickColumn(column) && column >= 0 && column < ColumnCount);
    m_text.append(utf8.data(), static_cast<size_t>(utf8.size()));
    // The later cells are empty so far: they end where this one does.
    for (int c = column - ColPONumber; c < TextCells; ++c)
        m_ends[c] = static_cast<quint32>(m_text.size());
}

RowStore::RowStore(QObject* parent) : QAbstractTableModel(parent) {
    resetToBlankRow();
}

int RowStore::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int RowStore::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RowStore::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const int c = index.column();
    // The tests run in order of precedence: a failure's message replaces the last-print and
    // extracted tooltips below, in each column of the row.
    if (const auto failed = m_failures.constFind(at(index.row())); failed != m_failures.cend()) {
        if (role == Qt::BackgroundRole)
            return QBrush(failureBackground());
        if (role == Qt::ToolTipRole)
            return *failed;
    }
    if (c == ColStatus && role == Qt::ToolTipRole) {
        // When, by whom and where it was last printed, extracted or not.
        const auto last = m_lastPrints.constFind(text(index.row(), ColPONumber));
        if (last != m_lastPrints.cend())
            return text(index.row(), ColStatus) + QStringLiteral("（最後の印刷: ") + last->detail +
                   QStringLiteral("）");
    }
    if (role == Qt::ForegroundRole || role == Qt::ToolTipRole) {
        if (!isExtracted(index.row()))
            return {};
        return role == Qt::ForegroundRole ? QVariant(extractedForeground())
                                          : QVariant(extractedToolTip());
    }
    // Tick columns answer with a check state and no display text, although text() would give their
    // number.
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
        return text(index.row(), c);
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
    // Neither sort nor filter is run again, so the edited row keeps its place and stays visible
    // until the next sort, filter change or reload, even if its new text no longer fits.
    setCellText(index.row(), c, value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant RowStore::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= ColumnCount)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(kCaptions[section]);
        if (role == Qt::ToolTipRole)
            return isTickColumn(section)
                       ? QStringLiteral("クリックで表示中の全行にチェックを付けます"
                                        "（全行に付いていれば外します）")
                       : QStringLiteral("クリックで並べ替えます（もう一度で逆順）");
        return {};
    }
    // Record selectors: the rows carry no number of their own.
    if (section < 0 || section >= rowCount())
        return {};
    const auto failed = m_failures.constFind(at(section));
    if (role == Qt::DisplayRole)
        return failed != m_failures.cend() ? QStringLiteral("×") : QString();
    if (role == Qt::ToolTipRole && failed != m_failures.cend())
        return *failed;
    if (role == Qt::ToolTipRole && isExtracted(section))
        return extractedToolTip();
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

void RowStore::setRows(const std::vector<Row>& rows) {
    Builder b;
    for (const Row& r : rows) {
        b.addRow();
        // Rising column order, as Builder::append() needs.
        for (int c = ColPONumber; c <= ColContract; ++c)
            b.append(c, r.text[static_cast<size_t>(c)].toUtf8());
        b.m_ticks[0] = r.print;
        b.m_ticks[1] = r.done;
        b.m_extracted = r.extracted;
    }
    takeRows(std::move(b));
}

// An empty result is stored as one blank row, which counts() leaves out. The sort, the filter and
// the last prints stay in force and apply to the new rows.
void RowStore::takeRows(Builder rows) {
    rows.finishRow();
    if (rows.m_store.rows() == 0) {
        rows.addRow();
        rows.finishRow();
    }
    beginResetModel();
    m_rows = std::move(rows.m_store);
    // Failures are keyed by stored row, and those numbers now stand for other POs.
    m_failures.clear();
    resetOrder();
    endResetModel();
}

void RowStore::resetToBlankRow() {
    takeRows(Builder());
}

RowStore::Row RowStore::row(int r) const {
    Row out;
    for (int c = ColPONumber; c <= ColContract; ++c)
        out.text[static_cast<size_t>(c)] = text(r, c);
    out.print = m_rows.tick(at(r), ColPrint);
    out.done = m_rows.tick(at(r), ColDone);
    out.extracted = m_rows.extracted(at(r));
    return out;
}

// Rebuilds the text of the whole record, since the lengths lie before the text and a change in one
// cell moves those after it. No signal is sent from here; setData() does that.
void RowStore::setCellText(int r, int column, const QString& text) {
    const int s = at(r);
    QByteArray cells;
    quint32 ends[TextCells];
    for (int c = ColPONumber; c <= ColContract; ++c) {
        if (c == column)
            cells += text.toUtf8();
        else
            cells += m_rows.cell(s, c);
        ends[c - ColPONumber] = static_cast<quint32>(cells.size());
    }
    m_rows.replace(s, cells, ends);
}

QString RowStore::text(int r, int column) const {
    return storedText(at(r), column);
}

// Takes a stored row, not a view row. The last print and the status are not in the record: they
// are worked out through the PO number, so a new set of last prints changes them without touching
// the rows.
QString RowStore::storedText(int s, int column) const {
    if (isTickColumn(column))
        return QString::number(m_rows.tick(s, column));
    if (column == ColLastPrint)
        return m_lastPrints.value(storedText(s, ColPONumber)).shown;
    if (column == ColStatus) {
        switch (storedState(s)) {
        case PrintState::Unprinted:
            return QStringLiteral("未印刷");
        case PrintState::Printed:
            return QStringLiteral("印刷済");
        case PrintState::Extracted:
            return extractedToolTip();
        case PrintState::None:
            break;
        }
        return {};
    }
    const QByteArrayView t = m_rows.cell(s, column);
    return t.isEmpty() ? QString() : QString::fromUtf8(t);
}

RowStore::PrintState RowStore::printState(int r) const {
    return storedState(at(r));
}

// The order of the tests matters: a row without a PO number has no state even if marked extracted,
// and extracted outranks printed.
RowStore::PrintState RowStore::storedState(int s) const {
    const QByteArrayView po = m_rows.cell(s, ColPONumber);
    if (po.isEmpty())
        return PrintState::None;
    if (m_rows.extracted(s))
        return PrintState::Extracted;
    if (m_lastPrints.contains(QString::fromUtf8(po)))
        return PrintState::Printed;
    return PrintState::Unprinted;
}

bool RowStore::isTicked(int r, int column) const {
    return m_rows.tick(at(r), column) != 0;
}

// Sends a change for the one cell and does not sort again, so a list sorted by this column keeps
// its order while the user ticks.
void RowStore::setTicked(int r, int column, bool ticked) {
    m_rows.setTick(at(r), column, ticked ? 1 : 0);
    const QModelIndex i = index(r, column);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Works on view rows, so rows hidden by the filter keep their ticks. The range is clamped: with 7
// rows, -2 to 20 becomes 0 to 6. One signal covers the whole range instead of one per row.
void RowStore::setTicked(int column, int first, int last, bool ticked) {
    first = qMax(first, 0);
    last = qMin(last, rowCount() - 1);
    if (first > last)
        return;
    for (int r = first; r <= last; ++r)
        m_rows.setTick(at(r), column, ticked ? 1 : 0);
    emit dataChanged(index(first, column), index(last, column), {Qt::CheckStateRole});
}

// Looks at the shown rows only, and is true when none is shown.
bool RowStore::allTicked(int column) const {
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows.tick(at(r), column) == 0)
            return false;
    return true;
}

bool RowStore::isExtracted(int r) const {
    return m_rows.extracted(at(r));
}

// Covers the stored rows in loading order, including those the filter hides; the blank row of an
// empty list adds an empty string.
QStringList RowStore::poNumbers() const {
    QStringList out;
    out.reserve(m_rows.rows());
    for (int s = 0; s < m_rows.rows(); ++s)
        out << storedText(s, ColPONumber);
    return out;
}

void RowStore::setLastPrints(QHash<QString, LastPrint> byPONumber) {
    m_lastPrints = std::move(byPONumber);
    // A reset makes views drop their selection and current cell, so it is kept for the cases where
    // rows may move, appear or vanish; otherwise refreshing two columns is enough.
    if (m_unprintedOnly || m_sortColumn == ColLastPrint || m_sortColumn == ColStatus) {
        // The statuses decide which rows are shown, or where.
        beginResetModel();
        resetOrder();
        endResetModel();
        return;
    }
    if (rowCount() > 0)
        emit dataChanged(index(0, ColLastPrint), index(rowCount() - 1, ColStatus),
                         {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
}

// A row out of range or already in that state sends no signal. Otherwise the whole row is
// refreshed, since colour, tooltip and status all depend on the mark. The filter is not run again:
// with unprinted only on, the row stays visible until the next sort or filter pass.
void RowStore::setExtracted(int r, bool extracted) {
    if (r < 0 || r >= rowCount() || m_rows.extracted(at(r)) == extracted)
        return;
    m_rows.setExtracted(at(r), extracted);
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, r, r);
}

// Stored under at(r), so the mark follows its PO through sorting and filtering. A second failure
// for the same row replaces the first.
void RowStore::setFailure(int r, const QString& text) {
    m_failures.insert(at(r), text);
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, r, r);
}

QString RowStore::failure(int r) const {
    return m_failures.value(at(r));
}

void RowStore::clearFailures() {
    if (m_failures.isEmpty())
        return;
    // Cleared before the row count is looked at, because a failed row may be hidden by the filter.
    m_failures.clear();
    if (rowCount() == 0)
        return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// all counts stored POs, while shown, print and done count those passing the filter: 7 POs
// filtered to 3 give all 7 and shown 3, and a tick on a hidden PO is not counted.
RowStore::Counts RowStore::counts() const {
    Counts n;
    n.shown = rowCount();
    // The blank row of an empty list is no PO.
    for (int s = 0; s < m_rows.rows(); ++s)
        n.all += m_rows.cell(s, ColPONumber).isEmpty() ? 0 : 1;
    for (int s : m_shown) {
        if (m_rows.cell(s, ColPONumber).isEmpty()) {
            --n.shown;
            continue;
        }
        n.print += m_rows.tick(s, ColPrint) != 0;
        n.done += m_rows.tick(s, ColDone) != 0;
    }
    return n;
}

// Reports a layout change instead of a reset, so the selection can be carried over. A column out
// of range leaves the present order alone.
void RowStore::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index (the current cell, the selection) follows its PO.
    const QModelIndexList before = persistentIndexList();
    // The stored rows must be noted before sorting, because at() goes through m_shown, which
    // filterOrdered() rebuilds.
    std::vector<int> stored;
    stored.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before)
        stored.push_back(at(i.row()));
    sortOrdered();
    filterOrdered();
    // The reverse of m_shown: {4, 0, 2} gives shownAt[4] = 0, shownAt[0] = 1, shownAt[2] = 2 and
    // -1 elsewhere. A row that stopped passing the filter since the last pass stays at -1, which
    // yields an invalid index, and its persistent index lapses.
    std::vector<int> shownAt(static_cast<size_t>(m_rows.rows()), -1);
    for (size_t r = 0; r < m_shown.size(); ++r)
        shownAt[static_cast<size_t>(m_shown[r])] = static_cast<int>(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after << index(shownAt[static_cast<size_t>(stored[static_cast<size_t>(k)])],
                       before[k].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// No sorting is needed here: m_ordered holds the hidden rows too, already in order, so one pass
// over it gives the new list.
void RowStore::setFilter(const QString& text, bool unprintedOnly) {
    if (text == m_filterText && unprintedOnly == m_unprintedOnly)
        return;
    beginResetModel();
    m_filterText = text;
    m_filterNeedle = RowOrder::folded(text);
    m_unprintedOnly = unprintedOnly;
    filterOrdered();
    endResetModel();
}

// Unprinted only also drops the blank row, whose state is None. The text may be in any one of four
// cells; each is searched by itself, so a match cannot run from one into the next.
bool RowStore::passesFilter(int s) const {
    if (m_unprintedOnly && storedState(s) != PrintState::Unprinted)
        return false;
    if (m_filterNeedle.isEmpty())
        return true;
    for (int c : {int(ColPONumber), int(ColDelivery), int(ColBilling), int(ColContract)})
        if (RowOrder::contains(m_rows.cell(s, c), m_filterNeedle))
            return true;
    return false;
}

// Keys are indexed by stored row, matching the numbers in m_ordered. The stable sort starts from
// the present order, which is how an earlier sort survives among equal keys.
void RowStore::sortOrdered() {
    if (m_sortColumn < 0)
        return;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const size_t n = static_cast<size_t>(m_rows.rows());
    // These columns sort by number instead of by their text: ticks as 0 or 1, statuses in the
    // order of PrintState, last prints by their seconds.
    if (isTickColumn(m_sortColumn) || m_sortColumn == ColLastPrint || m_sortColumn == ColStatus) {
        std::vector<qint64> keys(n);
        for (size_t s = 0; s < n; ++s) {
            const int row = static_cast<int>(s);
            if (isTickColumn(m_sortColumn))
                keys[s] = m_rows.tick(row, m_sortColumn) != 0;
            else if (m_sortColumn == ColStatus)
                keys[s] = static_cast<qint64>(storedState(row));
            else
                keys[s] =
                    m_lastPrints.value(QString::fromUtf8(m_rows.cell(row, ColPONumber))).seconds;
        }
        RowOrder::sort(m_ordered, keys, descending);
        return;
    }
    // The keys are views into the blocks, valid because nothing is written to the storage while
    // sorting. They compare byte by byte, so "10" comes before "9".
    std::vector<QByteArrayView> keys(n);
    for (size_t s = 0; s < n; ++s)
        keys[s] = m_rows.cell(static_cast<int>(s), m_sortColumn);
    RowOrder::sort(m_ordered, keys, descending);
}

// Run after sortOrdered(), whose order it keeps. It can change the row count, so callers wrap it
// in a model reset or a layout change.
void RowStore::filterOrdered() {
    m_shown.clear();
    m_shown.reserve(m_ordered.size());
    for (int s : m_ordered)
        if (passesFilter(s))
            m_shown.push_back(s);
}

// Starts again from loading order and applies only the current sort column, so rows with equal
// keys return to loading order and the effect of earlier sorts is gone.
void RowStore::resetOrder() {
    m_ordered.resize(static_cast<size_t>(m_rows.rows()));
    for (size_t s = 0; s < m_ordered.size(); ++s)
        m_ordered[s] = static_cast<int>(s);
    sortOrdered();
    filterOrdered();
}

QColor RowStore::failureBackground() {
    // A pale red: the row's text keeps its contrast.
    return QColor(0xfd, 0xde, 0xde);
}

QColor RowStore::extractedForeground() {
    // 6.2:1 on white, 5.5:1 on the light grey of a header.
    return QColor(0x61, 0x61, 0x61);
}

QString RowStore::extractedToolTip() {
    return QStringLiteral("抽出済");
}

// column must be a valid column number, as it indexes the array directly.
int RowStore::columnWidthTwips(int column) {
    return kWidths[column];
}
