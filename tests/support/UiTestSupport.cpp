/*
 * Measures the widgets of a window against their fonts, their parents and their designed places,
 * and gives back what is wrong as text, so an empty answer is a pass. CutOffTexts goes flat over
 * the labels, buttons and group boxes below the window. LayoutFaults instead walks the tree:
 * checkChildren hands each named, visible control to checkClipped, which compares the text's size
 * with the room from textRoom, and both append to one list of faults. TwipsMismatch judges a
 * single control, ContrastRatio two colours, and CompleteHeader builds a header row with a value
 * in each column.
 */
#include "UiTestSupport.h"

#include "data/DemoDatabase.h"

#include "shell/ui/ShownValue.h"
#include "shell/ui/Twips.h"
#include "shell/ui/ValueLabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

QStringList CutOffTexts(QWidget* window) {
    QStringList cut;
    const auto check = [&](QWidget* w, const QString& text, int need, int needH) {
        // isVisibleTo asks whether the control would show once the window does, so the window
        // itself need not be on screen. Hidden controls and empty texts cannot be cut off.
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
        // findChildren also reaches into dialogs that have this window as parent; their labels
        // belong to another window and are left out.
        if (l->window() != window || l->inherits("QMessageBox"))
            continue;
        // A value label shows a value too long for it cut with "…" (LayoutFaults wants
        // the whole as its tooltip): what it shows must fit, as it measures it.
        const auto* value = qobject_cast<const ValueLabel*>(l);
        // TextSingleLine measures the text as one line, even for a label that wraps or holds line
        // breaks.
        const int width = value && value->isElided()
                              ? l->fontMetrics().horizontalAdvance(value->shownText())
                              : l->fontMetrics().size(Qt::TextSingleLine, l->text()).width();
        // The glyphs must fit; the font's line gap may overlap the next control.
        check(l, l->text(), width,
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
    // A needed height of 0 can never exceed the box's height, so only the caption's width is
    // tested here.
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        check(g, g->title(), g->fontMetrics().horizontalAdvance(g->title()), 0);
    return cut;
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            // Undoes the screen's gamma for a channel from 0 to 1. Grey 128 is 0.502 and becomes
            // about 0.216; against white that gives 1.05 / 0.266, a ratio of about 3.95.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter, and the added
    // 0.05 keeps the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString TwipsMismatch(QWidget* control, int left, int top, int width, int height) {
    const QRect want = TwipsRect(left, top, width, height);
    const QRect design = DesignedRect(control);
    const QRect got = control->geometry();
    const auto* button = qobject_cast<QAbstractButton*>(control);
    const bool push = button && !qobject_cast<QCheckBox*>(control);
    const bool fits = qobject_cast<QLabel*>(control) || button;
    // A control with a null designed rectangle is judged by its geometry alone; otherwise the
    // design must match exactly. Sitting higher or being lower in height than the twips say fails
    // for every kind of control.
    bool ok = (design.isNull() || design == want) && got.top() >= want.top() &&
              got.height() >= want.height();
    // Neither label nor button: the left edge is fixed, and the width may fall short by up to
    // Twips(30) but never exceed the design.
    if (!fits)
        ok = ok && got.left() == want.left() && got.width() <= want.width() &&
             got.width() >= want.width() - Twips(30);
    else if (push)
        ok = ok && got.width() >= want.width() && qAbs(got.center().x() - want.center().x()) <= 1;
    else
        ok = ok && got.width() >= want.width() && got.left() == want.left();
    if (ok)
        return {};
    return QStringLiteral("%1 at %2,%3 %4x%5 (designed %6,%7 %8x%9), twips say %10,%11 %12x%13")
        .arg(control->objectName())
        .arg(got.x())
        .arg(got.y())
        .arg(got.width())
        .arg(got.height())
        .arg(design.x())
        .arg(design.y())
        .arg(design.width())
        .arg(design.height())
        .arg(want.x())
        .arg(want.y())
        .arg(want.width())
        .arg(want.height());
}

namespace {

QString describe(const QWidget* w) {
    const QRect g = w->geometry();
    return QStringLiteral("%1 (%2,%3 %4x%5)")
        .arg(w->objectName())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

// The style works out the field from this option alone, so editable and frame must be those of the
// widget. The result is in the widget's own coordinates.
QRect comboField(QWidget* w, bool editable, bool frame) {
    QStyleOptionComboBox opt;
    opt.initFrom(w);
    opt.editable = editable;
    opt.frame = frame;
    return w->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
}

// The room a control leaves for its line of text; invalid for controls without one.
QRect textRoom(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    }
    // Check boxes and other buttons get their whole area; push buttons are QAbstractButtons too
    // and must be handled before this.
    if (qobject_cast<QAbstractButton*>(w))
        return w->rect();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth =
            e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        return e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    }
    if (auto* c = qobject_cast<QComboBox*>(w))
        return comboField(w, c->isEditable(), c->hasFrame());
    // With a calendar popup the style draws the date picker as an editable combo box, so the
    // arrow's part is taken off. Without one, the inner line edit holds the text.
    if (auto* d = qobject_cast<QDateTimeEdit*>(w))
        return d->calendarPopup() ? comboField(w, true, d->hasFrame())
                                  : d->findChild<QLineEdit*>()->geometry();
    return {};
}

void checkClipped(QWidget* w, QStringList& faults) {
    const QFontMetrics fm = w->fontMetrics();
    const QRect room = textRoom(w);
    // Controls without a text line end here. A group box has no room either, but its caption is
    // checked further down.
    if (!room.isValid() && !qobject_cast<QGroupBox*>(w))
        return;
    // Where needW stays 0, as for value labels, text boxes and drop-down lists, only the height is
    // tested at the end.
    int needW = 0;
    int needH = fm.height();
    int roomW = room.width();
    // ValueLabel is tested before QLabel because it is one too; the later branch would fault a
    // value that is properly shortened.
    if (auto* v = qobject_cast<ValueLabel*>(w)) {
        // A value too long for its label shows its start; the whole is the tooltip.
        if (v->isElided() && v->toolTip() != ShownValue::plainTip(v->text()))
            faults << QStringLiteral("%1 cuts its value \"%2\" without it as tooltip")
                          .arg(describe(w), v->text());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty())
            return;
        const QStringList lines = l->text().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            needW = std::max(needW, fm.horizontalAdvance(line));
        needH = fm.height() * int(lines.size());
        // A wrapping label breaks to its width, so only the height it needs at that width counts,
        // in place of the count of line breaks.
        if (l->wordWrap()) {
            needW = 0;
            needH = l->heightForWidth(l->width());
        }
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        // The text keeps the style's margin from either edge.
        needW =
            fm.horizontalAdvance(b->text()) + 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
        // needW already holds both margins, so it is compared with the full width; the contents
        // rectangle would count them twice.
        roomW = w->width();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The size hint takes in the indicator, its spacing and the text.
        needW = b->sizeHint().width();
        needH = std::max(fm.height(), b->style()->pixelMetric(QStyle::PM_IndicatorHeight));
    } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
        needW = fm.horizontalAdvance(d->text()) + 4;
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return;
        if (fm.horizontalAdvance(g->title()) > g->width())
            faults << QStringLiteral("caption of %1 clipped").arg(describe(g));
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect caption =
            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // The children's geometry and the caption's rectangle are both in the group box's
        // coordinates, so they can be compared directly.
        for (QWidget* c : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (c->isVisibleTo(g) && !c->objectName().isEmpty() &&
                c->geometry().intersects(caption))
                faults << QStringLiteral("%1 reaches into the caption of %2")
                              .arg(describe(c), describe(g));
        }
        // The comparison below would fault every group box, since its room is an invalid rectangle
        // with height 0.
        return;
    }
    if (needW > roomW || needH > room.height())
        faults << QStringLiteral("%1 clipped: its text needs %2x%3, has %4x%5")
                      .arg(describe(w))
                      .arg(needW)
                      .arg(needH)
                      .arg(roomW)
                      .arg(room.height());
}

void checkChildren(QWidget* parent, QStringList& faults) {
    QList<QWidget*> shown;
    for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control skipped here is not descended into either, so named controls inside an unnamed
        // container go unchecked.
        if (c->isWindow() || c->objectName().isEmpty() || !c->isVisibleTo(parent))
            continue;
        shown << c;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget* c = shown[i];
        checkClipped(c, faults);
        if (!parent->rect().contains(c->geometry()))
            faults << QStringLiteral("%1 is not inside %2 (%3x%4)")
                          .arg(describe(c), parent->objectName())
                          .arg(parent->width())
                          .arg(parent->height());
        if (auto* l = qobject_cast<QLabel*>(c);
            l && (l->autoFillBackground() || l->testAttribute(Qt::WA_StyledBackground)))
            faults << QStringLiteral("%1 paints its own background").arg(describe(c));
        // Starting after i reports each pair once. Controls that merely touch pass: x 0 with width
        // 10 and x 10 share no pixel.
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (c->geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(describe(c), describe(shown[j]));
        }
        // Checks the control's own children against it, so a fault deep in nested frames is
        // measured from its nearest parent.
        checkChildren(c, faults);
    }
}

} // namespace

QStringList LayoutFaults(QWidget* window) {
    QStringList faults;
    checkChildren(window, faults);
    return faults;
}

QVariantMap CompleteHeader(const QString& po, const QVariantMap& overrides) {
    QVariantMap m;
    // Each column first gets its own name and the PO, such as "X-A1" for column X and PO A1, so a
    // value shown in the wrong place can be told apart.
    for (const QString& c : DemoDatabase::headerColumns())
        m.insert(c, c + QLatin1Char('-') + po);
    // insert replaces the value under an existing key: the number, dates and flags must come after
    // the loop, or its texts would overwrite them.
    m.insert(QStringLiteral("PO番号"), po);
    m.insert(QStringLiteral("PO発行日"), QStringLiteral("2004-11-03"));
    m.insert(QStringLiteral("希望納期"), QStringLiteral("2005-01-20"));
    m.insert(QStringLiteral("運賃請求"), 0);
    m.insert(QStringLiteral("ロス率"), 1);
    m.insert(QStringLiteral("ロス請求の有無"), 0);
    m.insert(QStringLiteral("伝票抽出"), 0);
    // Overrides come last and win over everything above, the PO number included; a key that is not
    // yet there is added.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}
