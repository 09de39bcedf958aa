/*
 * Measures live widgets against their fonts and their designed positions, and reports the
 * differences as text. One check walks a window's labels, buttons and group boxes and collects a
 * line for each text that needs more room than its widget has. The other compares a single
 * control's geometry with a twips rectangle converted to pixels. Both return an empty result on
 * success, which the header's macros turn into a test verdict with the text as failure message.
 */
#include "UiTestSupport.h"

#include "Twips.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWidget>

QStringList CutOffTexts(QWidget* window) {
    QStringList cut;
    // isVisibleTo also holds for children of a window not yet shown, so only explicitly hidden
    // widgets are skipped.
    const auto check = [&](QWidget* w, const QString& text, int need, int needH) {
        if (!w->isVisibleTo(window) || text.isEmpty())
            return;
        if (need > w->width() || needH > w->height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(w->objectName(), text)
                       .arg(need)
                       .arg(needH)
                       .arg(w->width())
                       .arg(w->height());
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // findChildren also descends into child dialogs, whose labels belong to another window.
        if (l->window() != window || l->inherits("QMessageBox"))
            continue;
        const QSize text = l->fontMetrics().size(Qt::TextSingleLine, l->text());
        // The glyphs must fit; the font's line gap may overlap the next control.
        check(l, l->text(), text.width(),
              l->fontMetrics().ascent() + l->fontMetrics().descent() - l->fontMetrics().leading());
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() != window || b->objectName().isEmpty())
            continue;
        // Text plus the indicator of a check box, or the margins of a push button.
        const int text = b->fontMetrics().horizontalAdvance(b->text());
        const int extra = qobject_cast<QCheckBox*>(b)
                              ? b->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                    b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing)
                              : 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
        check(b, b->text(), text + extra, b->fontMetrics().height() - 2);
    }
    // A needed height of 0 leaves only the title's width to be checked.
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        check(g, g->title(), g->fontMetrics().horizontalAdvance(g->title()), 0);
    return cut;
}

QString TwipsMismatch(QWidget* control, int left, int top, int width, int height) {
    const QRect want = TwipsRect(left, top, width, height);
    // Relative to the parent widget, so the designed rectangle must be too.
    const QRect got = control->geometry();
    const auto* button = qobject_cast<QAbstractButton*>(control);
    // A check box is a QAbstractButton as well, but it grows rightwards from a fixed left edge, as
    // a label does.
    const bool push = button && !qobject_cast<QCheckBox*>(control);
    const bool fits = qobject_cast<QLabel*>(control) || button;
    bool ok = got.top() == want.top() && got.height() == want.height();
    // Centres may differ by one pixel because QRect::center() rounds: a button designed at left
    // 10, width 100 has centre 59, and one widened to 105 at left 8 has centre 60, which passes.
    if (!fits)
        ok = ok && got == want;
    else if (push)
        ok = ok && got.width() >= want.width() && qAbs(got.center().x() - want.center().x()) <= 1;
    else
        ok = ok && got.width() >= want.width() && got.left() == want.left();
    if (ok)
        return {};
    return QStringLiteral("%1 at %2,%3 %4x%5, designed %6,%7 %8x%9")
        .arg(control->objectName())
        .arg(got.x())
        .arg(got.y())
        .arg(got.width())
        .arg(got.height())
        .arg(want.x())
        .arg(want.y())
        .arg(want.width())
        .arg(want.height());
}
