#include "search/FrozenColumnsView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

FrozenColumnsView::FrozenColumnsView(QTableView* grid) : QTableView(grid), m_grid(grid) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(grid->verticalScrollMode());
    setSelectionMode(grid->selectionMode());
    setSelectionBehavior(grid->selectionBehavior());
    setWordWrap(false);
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keys go to the grid; a click here makes it the focus, and this view shows the
    // current cell as focused whenever the grid has the focus.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(grid);
    // A press on a caption here selects no column: the captions of frozen columns act
    // on their own (the grid's owner connects their clicks).
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);

    connect(grid->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Its own scrolling (a drag that selects past the edge) leads the grid; a value cut
    // down to a range not yet the grid's does not.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (verticalScrollBar()->maximum() == m_grid->verticalScrollBar()->maximum())
            m_grid->verticalScrollBar()->setValue(value);
    });
    connect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this,
            [this] { verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value()); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            &FrozenColumnsView::followWidth);
    // The grid's rows move when its headers or scroll bars come and go.
    grid->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FrozenColumnsView::leadWidth);
}

void FrozenColumnsView::follow() {
    QItemSelectionModel* own = selectionModel();
    setModel(m_grid->model());
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(m_grid->selectionModel());
    for (QItemSelectionModel* m : {own, made}) {
        if (m && m != m_grid->selectionModel() && m->parent() == this)
            m->deleteLater();
    }
    // A new model gives the header fresh sections.
    showColumns(m_columns);
}

void FrozenColumnsView::showColumns(const QList<int>& logical) {
    m_columns = logical;
    if (!model())
        return;
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(m_grid->horizontalHeader()->minimumSectionSize());
    {
        // Showing a column here gives it the width it had here before, not the grid's.
        const QScopedValueRollback<bool> arranging(m_arranging, true);
        for (int c = 0; c < header->count(); ++c)
            setColumnHidden(c, !m_columns.contains(c));
        for (int i = 0; i < m_columns.size(); ++i) {
            header->moveSection(header->visualIndex(m_columns[i]), i);
            setColumnWidth(m_columns[i], m_grid->columnWidth(m_columns[i]));
        }
    }
    place();
}

int FrozenColumnsView::columnsWidth() const {
    int width = 0;
    for (int c : m_columns)
        width += m_grid->columnWidth(c);
    return width;
}

void FrozenColumnsView::place() {
    const QRect rows = m_grid->viewport()->geometry();
    QHeaderView* gridHeader = m_grid->horizontalHeader();
    const int headerHeight = gridHeader->isVisible() ? gridHeader->height() : 0;
    horizontalHeader()->setVisible(headerHeight > 0);
    if (headerHeight > 0 && horizontalHeader()->height() != headerHeight)
        horizontalHeader()->setFixedHeight(headerHeight);
    const int least = gridHeader->minimumSectionSize();
    if (horizontalHeader()->minimumSectionSize() != least)
        horizontalHeader()->setMinimumSectionSize(least);
    const int rowHeight = m_grid->verticalHeader()->defaultSectionSize();
    if (verticalHeader()->defaultSectionSize() != rowHeight)
        verticalHeader()->setDefaultSectionSize(rowHeight);
    setGeometry(rows.left(), rows.top() - headerHeight, qMin(columnsWidth(), rows.width()),
                rows.height() + headerHeight);
    verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
}

void FrozenColumnsView::scrollTo(const QModelIndex&, ScrollHint) {
    // The grid scrolls to the cell; these rows follow its scroll bar.
}

void FrozenColumnsView::updateGeometries() {
    QTableView::updateGeometries();
    // Nothing here scrolls sideways, whatever asks (a drag that selects past the edge,
    // columns wider than the grid): the first column stays at the left edge.
    horizontalScrollBar()->setRange(0, 0);
}

bool FrozenColumnsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize) && !m_columns.isEmpty())
        place();
    return QTableView::eventFilter(watched, event);
}

void FrozenColumnsView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The edge the other columns pass under.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Dark));
    const int x = viewport()->width() - 1;
    painter.drawLine(x, 0, x, viewport()->height());
}

bool FrozenColumnsView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
        QCoreApplication::sendEvent(m_grid->viewport(), event);
        return true;
    case QEvent::ContextMenu: {
        const auto* e = static_cast<QContextMenuEvent*>(event);
        QContextMenuEvent there(e->reason(), m_grid->viewport()->mapFromGlobal(e->globalPos()),
                                e->globalPos(), e->modifiers());
        QCoreApplication::sendEvent(m_grid->viewport(), &there);
        event->setAccepted(there.isAccepted());
        return true;
    }
    default:
        return QTableView::viewportEvent(event);
    }
}

void FrozenColumnsView::followWidth(int logical, int, int newSize) {
    if (!m_columns.contains(logical))
        return;
    if (columnWidth(logical) != newSize)
        setColumnWidth(logical, newSize);
    place();
}

void FrozenColumnsView::leadWidth(int logical, int, int newSize) {
    if (m_arranging || !m_columns.contains(logical))
        return;
    if (m_grid->columnWidth(logical) != newSize)
        m_grid->setColumnWidth(logical, newSize);
}
