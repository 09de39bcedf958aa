#include "UiFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QWidget>

QFont UiFont() {
    QFont f = QApplication::font();
    f.setFamilies({QString::fromLatin1(kUiFontFamily)});
    // The windows are laid out in twips for a 9-point font; points scale with the
    // logical DPI exactly as twips do, so text and boxes keep their proportions.
    f.setPointSize(kUiFontPointSize);
    return f;
}

void ApplyUiFont(QWidget* window) {
    window->setFont(UiFont());
}

void InstallUiFont() {
    QApplication::setFont(UiFont());
}

void FitTextWidth(QWidget* control) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    const bool push = button && !qobject_cast<QCheckBox*>(control);
    // A push button's own size hint has a minimum width far above small buttons
    // like "..."; only its text and frame count here.
    const int need = push ? button->fontMetrics().horizontalAdvance(button->text()) +
                                2 * control->style()->pixelMetric(QStyle::PM_ButtonMargin)
                          : control->sizeHint().width();
    QRect g = control->geometry();
    if (need <= g.width())
        return;
    if (push) {
        const int grow = need - g.width();
        g.adjust(-grow / 2, 0, grow - grow / 2, 0);
    } else {
        g.setWidth(need);
    }
    control->setGeometry(g);
}

void FitTextWidths(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
            FitTextWidth(w);
    }
}
