/*
 * Draws the result grid and turns clicks, keys and caption clicks into changes of the RowStore or
 * into a ButtonClick signal. The view lays a second view over its left edge for the frozen
 * columns. Both views paint through a delegate of the same class, so a cell looks and behaves the
 * same in either. Ticks reach the model from the delegate for one cell, and from the view for a
 * selection or a caption. Presses of the cell button, Enter on its cell and double clicks on a row
 * meet in one slot, which moves the cursor before it signals. Once the model is set, a reset of it
 * puts the cursor back on the first row.
 */
#include "search/RowStoreView.h"

#include "search/FrozenColumnsView.h"
#include "search/RowStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

RowStoreDelegate::RowStoreDelegate(QObject* parent) : ElidingItemDelegate(parent) {}

// Takes the indicator's size from the style and centres it in the cell. Painting and mouse
// handling both call this, so the spot that toggles is the box that is drawn.
QRect RowStoreDelegate::checkRect(const QStyleOptionViewItem& option, const QWidget* widget) {
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton box;
    box.rect = option.rect;
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
}

// A square at the cell's right end, but never wider than half the cell. A cell from x 100, 80 wide
// and 20 high, gives w = 20 and a button over 160 to 179; at a width of 30, w is 15. The + 1 is
// there because QRect::right() is the last pixel inside.
QRect RowStoreDelegate::buttonRect(const QRect& cell) {
    const int w = qMin(cell.height(), cell.width() / 2);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void RowStoreDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The style draws the current cell's focus only after a key moved the focus; the
    // cursor shows from the start instead, as a frame of the text's colour.
    QStyleOptionViewItem cell = option;
    // Cleared in the copy only: the test below still reads the focus from the option passed in.
    cell.state &= ~QStyle::State_HasFocus;
    paintCell(painter, cell, index);
    if (option.state & QStyle::State_HasFocus) {
        // The painter goes on to other cells, so its pen and brush must come back as they were.
        painter->save();
        const int width = 2;
        painter->setPen(QPen(option.palette.color(QPalette::Active, QPalette::Text), width));
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path. Drawn on the cell's edge, half of the 2 pixels would fall
        // on the neighbours; moving the frame in by 1 on each side keeps it within the cell.
        painter->drawRect(
            QRectF(option.rect).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
        painter->restore();
    }
}

void RowStoreDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    ElidingItemDelegate::initStyleOption(option, index);
    // A muted row of a disabled grid is as grey as the others, not darker than them.
    const QPalette& own = option->widget ? option->widget->palette() : QApplication::palette();
    // Has to follow the base call, which fills the option for the index: done earlier, the row's
    // own text colour could overwrite it. Only the disabled group changes, so a muted row stays
    // muted while the grid is enabled.
    option->palette.setBrush(QPalette::Disabled, QPalette::Text,
                             own.brush(QPalette::Disabled, QPalette::Text));
}

void RowStoreDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    if (RowStore::isTickColumn(index.column())) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The cell's background and focus without the default left-aligned box.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        // With the text gone as well, the style paints just the cell's ground, and the centred box
        // goes on top of it.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QStyleOptionButton box;
        box.rect = checkRect(option, widget);
        box.state = QStyle::State_Enabled;
        box.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked
                         ? QStyle::State_On
                         : QStyle::State_Off;
        // The box starts out enabled and loses that here, so a disabled grid shows its ticks
        // greyed.
        if (!(option.state & QStyle::State_Enabled))
            box.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        return;
    }

    if (index.column() == m_buttonColumn) {
        const QRect button = buttonRect(option.rect);
        QStyleOptionViewItem text = option;
        // The base gets the narrowed rectangle, so long text is cut short before the button and
        // does not run under it.
        text.rect = textArea(option.rect, index);
        ElidingItemDelegate::paint(painter, text, index);

        QStyleOptionButton b;
        b.rect = button;
        b.text = QStringLiteral("...");
        b.state = option.state & QStyle::State_Enabled;
        // Sunken from the press until the release clears m_pressed, raised otherwise.
        if (m_pressed == index)
            b.state |= QStyle::State_Sunken;
        else
            b.state |= QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &b, painter, widget);
        return;
    }

    ElidingItemDelegate::paint(painter, option, index);
}

// The part of the cell left for text. With the button starting at x 160 the text ends at 159, as
// QRect's right edge is inclusive; other columns keep the whole cell.
QRect RowStoreDelegate::textArea(const QRect& cell, const QModelIndex& index) const {
    QRect text = cell;
    if (index.column() == m_buttonColumn)
        text.setRight(buttonRect(cell).left() - 1);
    return text;
}

// Returns true when the event is used up here. Tick cells toggle through the model's setData, the
// button cell tracks press and release, and what neither takes goes to the base class.
bool RowStoreDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    const int c = index.column();
    if (RowStore::isTickColumn(c)) {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return false;
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The release toggles, not the press. A double click brings two releases, so two
            // toggles leave the box as it was.
            toggle = me->button() == Qt::LeftButton &&
                     checkRect(option, option.widget).contains(me->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            return true; // a double click is two toggles, not an edit
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        }
        // False hands the event back to the view, so a press beside or on the box still moves the
        // cursor and selects.
        if (!toggle)
            return false;
        const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    if (c == m_buttonColumn) {
        const QRect button = buttonRect(option.rect);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // The second press of a quick pair arrives as a double click. Treating it as a press lets
        // the button answer both clicks.
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && button.contains(me->position().toPoint())) {
                m_pressed = index;
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Remembered before m_pressed is cleared, which happens wherever in the cell the
            // release falls. A click therefore needs press and release on the same button.
            // m_pressed is a persistent index: a model reset in between makes it invalid, and the
            // release then presses nothing.
            const bool wasPressed = m_pressed == index;
            m_pressed = QPersistentModelIndex();
            if (wasPressed && me->button() == Qt::LeftButton &&
                button.contains(me->position().toPoint())) {
                emit buttonClicked(index);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return ElidingItemDelegate::editorEvent(event, model, option, index);
}

RowStoreView::RowStoreView(QWidget* parent) : QTableView(parent) {
    m_delegate = new RowStoreDelegate(this);
    setItemDelegate(m_delegate);
    // Several rows can be selected, to tick them at once.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // By the pixel: the columns pass under the frozen ones smoothly, and the last
    // column can be brought fully into view beside them.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    // A double click opens the row's PO; a text cell is edited from F2 only.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_delegate, &RowStoreDelegate::buttonClicked, this, &RowStoreView::onButtonClicked);

    // QTableView can call the overrides below before this line has run, which is why they test
    // m_frozen before using it.
    m_frozen = new FrozenColumnsView(this);
    // The frozen view has a delegate of its own, and so its own pressed button; both delegates
    // signal to the same slot.
    m_frozenDelegate = new RowStoreDelegate(m_frozen);
    m_frozen->setItemDelegate(m_frozenDelegate);
    m_frozen->hide();
    connect(m_frozenDelegate, &RowStoreDelegate::buttonClicked, this,
            &RowStoreView::onButtonClicked);
    // A caption sorts or ticks: it selects no column, and the cursor stays in its row.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &RowStoreView::onCaptionClicked);
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &RowStoreView::onCaptionClicked);
    // Seen before either view takes a double click in.
    viewport()->installEventFilter(this);
    // The frozen cells belong to another viewport, whose mouse events do not pass through this
    // view's.
    m_frozen->viewport()->installEventFilter(this);
    for (QHeaderView* header : {horizontalHeader(), m_frozen->horizontalHeader()})
        header->setSortIndicatorShown(true);
    showSortIndicator();
}

void RowStoreView::setModel(QAbstractItemModel* model) {
    // The base comes first: the calls after it read the new model through model().
    QTableView::setModel(model);
    m_frozen->follow();
    showSortIndicator();
    if (model) {
        // After the views and the selection have taken in the new rows.
        connect(model, &QAbstractItemModel::modelReset, this, &RowStoreView::startAtFirstRow,
                Qt::UniqueConnection);
    }
    // Setting a model emits no reset, so the cursor is placed here by hand the first time.
    startAtFirstRow();
}

// The button column may be frozen or not, so both delegates have to know it.
void RowStoreView::setButtonColumn(int column) {
    m_delegate->setButtonColumn(column);
    m_frozenDelegate->setButtonColumn(column);
}

// Moves the given columns to the front in the order listed. The visual index is asked anew on each
// turn because earlier moves shift the rest: for {2, 0} out of 0 1 2 3, the first move gives 2 0 1
// 3, and the second finds column 0 in place already.
void RowStoreView::setFrozenColumns(const QList<int>& logical) {
    QHeaderView* header = horizontalHeader();
    for (int i = 0; i < logical.size(); ++i)
        header->moveSection(header->visualIndex(logical[i]), i);
    m_frozen->showColumns(logical);
    m_frozen->setVisible(!logical.isEmpty());
    updateGeometries();
}

bool RowStoreView::isFrozen(int column) const {
    return m_frozen->columns().contains(column);
}

int RowStoreView::frozenWidth() const {
    return m_frozen->columns().isEmpty() ? 0 : m_frozen->columnsWidth();
}

// The view in which a cell of this column is really seen; positions on screen have to be asked of
// that one.
QTableView* RowStoreView::viewOf(int column) const {
    if (isFrozen(column))
        return m_frozen;
    return const_cast<RowStoreView*>(this);
}

void RowStoreView::startAtFirstRow() {
    if (!model() || model()->rowCount() == 0)
        return;
    // Before the cursor is set, since that may scroll sideways to show the start column; the other
    // way round, this would undo it.
    horizontalScrollBar()->setValue(0);
    setCurrentIndex(model()->index(0, m_startColumn));
}

void RowStoreView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Kept because the base may scroll sideways even for a frozen column.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || !m_frozen || m_frozen->columns().isEmpty())
        return;
    if (isFrozen(index.column())) {
        // Always in view: only the rows move.
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    // A cell under the frozen columns is hidden: bring it out beside them.
    const int hiddenBy = frozenWidth() - visualRect(index).left();
    // With frozen columns 200 wide and the cell's left edge at 150, hiddenBy is 50. Scrolling back
    // by 50 pixels puts the edge at 200, just beside them. This relies on the scroll bar counting
    // pixels.
    if (hiddenBy > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hiddenBy);
}

void RowStoreView::updateGeometries() {
    QTableView::updateGeometries();
    // After the base, so the frozen view is placed by the settled layout.
    if (m_frozen && !m_frozen->columns().isEmpty())
        m_frozen->place();
}

void RowStoreView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // The frozen viewport is a widget of its own, which a repaint of this one does not cover.
    if (m_frozen)
        m_frozen->viewport()->update();
}

void RowStoreView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    if (m_frozen)
        m_frozen->viewport()->update();
}

void RowStoreView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Enter on the numeric keypad carries the keypad modifier; dropping it lets that key count as
    // unmodified.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (current.isValid() && state() != EditingState && mods == Qt::NoModifier) {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            current.column() == m_delegate->buttonColumn()) {
            // Enter on the cell presses its button.
            onButtonClicked(current);
            event->accept();
            return;
        }
        // When this returns false, Space goes on to the base and from there to the delegate, which
        // toggles the current cell alone.
        if (key == Qt::Key_Space && RowStore::isTickColumn(current.column()) &&
            tickSelectedRows()) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// Gives the selected rows one common tick in the cursor's column, whichever columns are selected.
// Returns false, changing nothing, unless the selection takes in the current row and at least one
// other.
bool RowStoreView::tickSelectedRows() {
    auto* store = qobject_cast<RowStore*>(model());
    if (!store)
        return false;
    const QModelIndex current = currentIndex();
    const QItemSelection selection = selectionModel()->selection();
    bool hasCurrentRow = false;
    bool several = false;
    for (const QItemSelectionRange& range : selection) {
        if (range.top() <= current.row() && current.row() <= range.bottom())
            hasCurrentRow = true;
        // Two cells selected side by side in the current row are no second row, so they leave this
        // false.
        if (range.top() != current.row() || range.bottom() != current.row())
            several = true;
    }
    if (!hasCurrentRow || !several)
        return false;
    // Read once before the loop, which changes this very tick. With rows 2 to 5 selected and the
    // cursor on a ticked row 3, all four end unticked, whatever they were.
    const bool tick = !store->isTicked(current.row(), current.column());
    for (const QItemSelectionRange& range : selection)
        store->setTicked(current.column(), range.top(), range.bottom(), tick);
    return true;
}

bool RowStoreView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick)
        return QTableView::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    // The event's position is relative to the viewport it came from, so the index and rectangle
    // must come from the same view.
    QTableView* view = watched == m_frozen->viewport() ? static_cast<QTableView*>(m_frozen)
                                                       : static_cast<QTableView*>(this);
    const QPoint at = me->position().toPoint();
    const QModelIndex index = view->indexAt(at);
    const int button = m_delegate->buttonColumn();
    // A double click on a row opens its PO, as its button does; a tick box and the
    // button itself take their double clicks as two clicks (the delegate).
    if (me->button() == Qt::LeftButton && index.isValid() && button >= 0 &&
        !RowStore::isTickColumn(index.column()) &&
        !(index.column() == button &&
          RowStoreDelegate::buttonRect(view->visualRect(index)).contains(at)))
        onButtonClicked(index.siblingAtColumn(button));
    // The double click is passed on rather than kept, so the delegate can still take it.
    return QTableView::eventFilter(watched, event);
}

void RowStoreView::onCaptionClicked(int column) {
    auto* store = qobject_cast<RowStore*>(model());
    if (!store)
        return;
    if (RowStore::isTickColumn(column)) {
        // Every row ticked: untick them all; otherwise tick them all.
        store->setTicked(column, 0, store->rowCount() - 1, !store->allTicked(column));
    } else {
        // Ascending first; the same caption again turns the order round.
        const bool again = store->sortColumn() == column;
        // A click on a new column sorts it ascending, the next descending, the one after ascending
        // again.
        store->sort(column, again && store->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder);
    }
    // The headers flip their own arrow on a click: they show the store's order.
    showSortIndicator();
}

void RowStoreView::showSortIndicator() {
    auto* store = qobject_cast<RowStore*>(model());
    for (QHeaderView* header : {horizontalHeader(), m_frozen->horizontalHeader()}) {
        // Without a RowStore, or before a first sort while its sort column is -1, section -1 shows
        // no arrow.
        if (store && store->sortColumn() >= 0)
            header->setSortIndicator(store->sortColumn(), store->sortOrder());
        else
            header->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

// The signal carries just the column, so a receiver has to find the row through the current index;
// that is why the cursor moves before the signal goes out.
void RowStoreView::onButtonClicked(const QModelIndex& index) {
    // Pressing the button makes its row the current row first.
    setCurrentIndex(index);
    emit ButtonClick(index.column());
}

// Writes text still being typed in the current cell to the model, then closes the editor without
// moving to another cell. Does nothing when no editor is open there.
void RowStoreView::commitPendingEdit() {
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// The result is in the viewport coordinates of the view that viewOf names for the column, so a
// caller has to map it from that view.
QRect RowStoreView::buttonRectOf(const QModelIndex& index) const {
    return RowStoreDelegate::buttonRect(viewOf(index.column())->visualRect(index));
}
