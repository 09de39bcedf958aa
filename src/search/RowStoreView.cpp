#include "RowStoreView.h"

#include "RowStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

RowStoreDelegate::RowStoreDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect RowStoreDelegate::checkRect(const QStyleOptionViewItem& option, const QWidget* widget) {
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton box;
    box.rect = option.rect;
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
}

QRect RowStoreDelegate::buttonRect(const QRect& cell) {
    const int w = qMin(cell.height(), cell.width() / 2);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void RowStoreDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    if (RowStore::isTickColumn(index.column())) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The cell's background and focus without the default left-aligned box.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QStyleOptionButton box;
        box.rect = checkRect(option, widget);
        box.state = QStyle::State_Enabled;
        box.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked
                         ? QStyle::State_On
                         : QStyle::State_Off;
        if (!(option.state & QStyle::State_Enabled))
            box.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        return;
    }

    if (index.column() == m_buttonColumn) {
        const QRect button = buttonRect(option.rect);
        QStyleOptionViewItem text = option;
        text.rect.setRight(button.left() - 1);
        QStyledItemDelegate::paint(painter, text, index);

        QStyleOptionButton b;
        b.rect = button;
        b.text = QStringLiteral("...");
        b.state = option.state & QStyle::State_Enabled;
        if (m_pressed == index)
            b.state |= QStyle::State_Sunken;
        else
            b.state |= QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &b, painter, widget);
        return;
    }

    QStyledItemDelegate::paint(painter, option, index);
}

bool RowStoreDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    const int c = index.column();
    if (RowStore::isTickColumn(c)) {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return false;
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            toggle = me->button() == Qt::LeftButton &&
                     checkRect(option, option.widget).contains(me->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            return true; // a double click is two toggles, not an edit
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        }
        if (!toggle)
            return false;
        const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    if (c == m_buttonColumn) {
        const QRect button = buttonRect(option.rect);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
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
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

RowStoreView::RowStoreView(QWidget* parent) : QTableView(parent) {
    m_delegate = new RowStoreDelegate(this);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_delegate, &RowStoreDelegate::buttonClicked, this, &RowStoreView::onButtonClicked);
}

void RowStoreView::onButtonClicked(const QModelIndex& index) {
    // Pressing the button makes its row the current row first.
    setCurrentIndex(index);
    emit ButtonClick(index.column());
}

void RowStoreView::commitPendingEdit() {
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QRect RowStoreView::buttonRectOf(const QModelIndex& index) const {
    return RowStoreDelegate::buttonRect(visualRect(index));
}
