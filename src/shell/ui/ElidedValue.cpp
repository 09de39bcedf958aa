/*
 * Measures text with font metrics and cuts it to a width, for plain strings and for the cells of
 * item views. For a cell, initStyleOption() fills in the text and font, textRoom() asks the style
 * how many pixels remain, and ElidedValue() does the cutting. The query methods repeat those steps
 * without drawing, so the hover tip follows the same measure as the painted text. They narrow the
 * cell through textArea() first, while paint() uses the rectangle it is given.
 */
#include "shell/ui/ElidedValue.h"

#include "shell/ui/ShownValue.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QString OneLineValue(const QString& value) {
    QString line = value;
    // The pair goes first so that it becomes one blank: "a\r\nb" gives "a b", where replacing the
    // characters singly would leave two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

bool ValueFits(const QFontMetrics& metrics, const QString& value, int width) {
    return metrics.horizontalAdvance(OneLineValue(value)) <= width;
}

QString ElidedValue(const QFontMetrics& metrics, const QString& value, int width) {
    const QString line = OneLineValue(value);
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    // A very narrow column can leave a negative room once the margins are off; it counts as zero
    // here.
    const QString cut = metrics.elidedText(line, Qt::ElideRight, qMax(0, width));
    // Not even the ellipsis fits: the sign shows all the same.
    return cut.isEmpty() ? QString(QChar(0x2026)) : cut;
}

int ElidingItemDelegate::textRoom(const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The rectangle depends on what else the item shows, such as an icon or check box, so the
    // option must already have been through initStyleOption().
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The style keeps the focus frame's margin and a pixel clear on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a focus margin of 2, a 100 pixel rectangle leaves 100 - 2 * 3 = 94 for the text.
    return text.width() - 2 * margin;
}

QRect ElidingItemDelegate::textArea(const QRect& cell, const QModelIndex&) const {
    return cell;
}

QString ElidingItemDelegate::shownText(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    opt.rect = textArea(option.rect, index);
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasDisplay))
        return QString();
    // The font comes from the filled option, since the model may give a cell its own.
    return ElidedValue(QFontMetrics(opt.font), opt.text, textRoom(opt));
}

void ElidingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.features & QStyleOptionViewItem::HasDisplay)
        opt.text = ElidedValue(QFontMetrics(opt.font), opt.text, textRoom(opt));
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

bool ElidingItemDelegate::isCut(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    opt.rect = textArea(option.rect, index);
    initStyleOption(&opt, index);
    // Empty text measures 0, which would still count as cut where the room is negative.
    if (!(opt.features & QStyleOptionViewItem::HasDisplay) || opt.text.isEmpty())
        return false;
    return !ValueFits(QFontMetrics(opt.font), opt.text, textRoom(opt));
}

QString ElidingItemDelegate::cellTip(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (!index.isValid())
        return QString();
    QStringList parts;
    // The tip takes the model's value, not the option's text prepared for display.
    if (isCut(option, index))
        parts << index.data(Qt::DisplayRole).toString();
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty())
        parts << own;
    return parts.isEmpty() ? QString() : ShownValue::plainTip(parts.join(QLatin1Char('\n')));
}

bool ElidingItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = cellTip(option, index);
    // Hides a tip still up from a neighbouring cell.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}
