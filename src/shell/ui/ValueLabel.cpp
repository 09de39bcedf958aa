/*
 * Paints a value cut to the label's inner width while QLabel keeps the whole text. The drawn text,
 * the elision test and the tooltip are worked out afresh from text(), the font metrics and
 * textRect(), so no cached copy can go stale after a setText, a resize or a font change.
 */
#include "shell/ui/ValueLabel.h"

#include "shell/ui/ElidedValue.h"
#include "shell/ui/ShownValue.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void ValueLabel::setValue(const QString& value) {
    setText(value);
    updateTip();
}

QRect ValueLabel::textRect() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

bool ValueLabel::isElided() const {
    return !ValueFits(fontMetrics(), text(), textRect().width());
}

QString ValueLabel::shownText() const {
    return ElidedValue(fontMetrics(), text(), textRect().width());
}

void ValueLabel::updateTip() {
    const QString tip = isElided() ? ShownValue::plainTip(text()) : QString();
    // updateTip also runs on every paint, and setToolTip sends a ToolTipChange event even for an
    // equal text, so it is called only on a change.
    if (toolTip() != tip)
        setToolTip(tip);
}

bool ValueLabel::event(QEvent* event) {
    switch (event->type()) {
    // The tooltip follows the value however it was set, and the label's width.
    case QEvent::ToolTip:
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::Show:
        updateTip();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void ValueLabel::paintEvent(QPaintEvent*) {
    updateTip();
    QPainter p(this);
    drawFrame(&p);
    style()->drawItemText(&p, textRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}
