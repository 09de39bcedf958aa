#include "shell/ui/UiFont.h"

#include "shell/ui/Twips.h"
#include "shell/ui/ValueLabel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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

QLocale UiLocale() {
    return QLocale(QLocale::Japanese, QLocale::Japan);
}

bool InstallUiLanguage() {
    QLocale::setDefault(UiLocale());
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* qtbase = new QTranslator(QCoreApplication::instance());
    if (!qtbase->load(UiLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtbase;
        return false;
    }
    QCoreApplication::installTranslator(qtbase);
    installed = qtbase;
    return true;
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

namespace {

const char* const kDesignedSize = "tavloDesignedSize";

// How far, at most, a design may run one control into the next where it means them
// to touch: a pixel's worth of twips each way of rounding.
constexpr int kTouchingTwips = 30;

bool isPushButton(const QWidget* w) {
    return qobject_cast<const QPushButton*>(w) != nullptr;
}

// Labels, check boxes and buttons: their width is their text's. A value label keeps
// its designed width and shows what fits of its value.
bool hasText(const QWidget* w) {
    return (qobject_cast<const QLabel*>(w) && !qobject_cast<const ValueLabel*>(w)) ||
           qobject_cast<const QAbstractButton*>(w);
}

// The edit field of a drop-down list, or of a date picker drawn as one, in a box of
// the given size.
QRect comboEditField(QWidget* w, const QSize& size, bool editable, bool frame) {
    QStyleOptionComboBox opt;
    opt.initFrom(w);
    opt.rect = QRect(QPoint(), size);
    opt.editable = editable;
    opt.frame = frame;
    return w->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
}

// The height of the part of a control of the given size where its line of text is
// drawn; -1 for controls without text of their own.
int textRoomHeight(QWidget* w, const QSize& size) {
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QMargins m = label->contentsMargins();
        return size.height() - m.top() - m.bottom() - 2 * label->margin();
    }
    if (auto* push = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.rect = QRect(QPoint(), size);
        opt.text = push->text();
        opt.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        return style->subElementRect(QStyle::SE_PushButtonContents, &opt, push).height();
    }
    if (qobject_cast<QAbstractButton*>(w))
        return size.height();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.rect = QRect(QPoint(), size);
        opt.lineWidth =
            edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        opt.state |= QStyle::State_Sunken;
        return style->subElementRect(QStyle::SE_LineEditContents, &opt, edit)
            .marginsRemoved(edit->textMargins())
            .height();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return comboEditField(w, size, combo->isEditable(), combo->hasFrame()).height();
    if (auto* picker = qobject_cast<QDateTimeEdit*>(w); picker && picker->calendarPopup())
        return comboEditField(w, size, true, picker->hasFrame()).height();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin);
        opt.rect = QRect(QPoint(), size);
        opt.frame = spin->hasFrame();
        opt.buttonSymbols = spin->buttonSymbols();
        opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                          QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        return style->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin)
            .height();
    }
    return -1;
}

// How many lines of text a label shows as it is set.
int labelLines(const QLabel* label) {
    if (label->wordWrap() || qobject_cast<const ValueLabel*>(label))
        return 1;
    return int(label->text().count(QLatin1Char('\n'))) + 1;
}

// The height a control needs so that its text is not cut, at its designed size.
int neededHeight(QWidget* w, const QRect& design) {
    const int room = textRoomHeight(w, design.size());
    if (room < 0)
        return 0;
    int need = w->fontMetrics().height();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        need = label->wordWrap() ? label->heightForWidth(design.width()) : need * labelLines(label);
    } else if (qobject_cast<QAbstractButton*>(w) && !isPushButton(w)) {
        need = std::max(need, w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w));
    }
    return design.height() - room + need;
}

// The width a label, check box or push button needs for its text.
int neededWidth(QWidget* w) {
    if (auto* push = qobject_cast<QPushButton*>(w))
        return push->fontMetrics().horizontalAdvance(push->text()) +
               2 * push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
    if (hasText(w))
        return w->sizeHint().width();
    return 0;
}

// Where a frame's controls may start: below its caption.
int contentsTop(QWidget* w) {
    auto* frame = qobject_cast<QGroupBox*>(w);
    if (!frame || frame->title().isEmpty())
        return 0;
    QStyleOptionGroupBox opt;
    opt.initFrom(frame);
    opt.rect = QRect(QPoint(), DesignedRect(frame).size());
    opt.text = frame->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = frame->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (frame->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    opt.features = frame->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    return frame->style()
        ->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, frame)
        .top();
}

struct Fitted {
    QWidget* widget;
    QRect design;
    int left = 0;
    int width = 0;
    int grow = 0;  // in height
    int shift = 0; // downward
};

// Fits the designed children of container; returns how much the container has to
// grow in height to hold them.
int fitChildren(QWidget* container) {
    std::vector<Fitted> items;
    for (QWidget* c : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect design = DesignedRect(c);
        if (design.isNull())
            continue;
        Fitted f{c, design, design.left(), design.width()};
        f.grow = std::max({0, fitChildren(c), neededHeight(c, design) - design.height()});
        f.width = std::max(design.width(), neededWidth(c));
        items.push_back(f);
    }
    if (items.empty())
        return 0;

    // Buttons designed alike stay alike: the widest need holds for all of them.
    std::map<std::pair<int, int>, int> pushWidths;
    for (const Fitted& f : items) {
        if (isPushButton(f.widget)) {
            int& w = pushWidths[{f.design.left(), f.design.width()}];
            w = std::max(w, f.width);
        }
    }
    for (Fitted& f : items) {
        if (isPushButton(f.widget)) {
            f.width = pushWidths[{f.design.left(), f.design.width()}];
            const int grow = f.width - f.design.width();
            f.left = f.design.left() - grow / 2;
        }
    }

    // Side by side, a control reaching a pixel or two into its right-hand neighbour
    // (twips rounded to pixels) gives way: a box is narrowed, a text moves it right.
    const int touch = Twips(kTouchingTwips);
    for (Fitted& a : items) {
        for (Fitted& c : items) {
            const bool beside = a.design.top() < c.design.top() + c.design.height() &&
                                c.design.top() < a.design.top() + a.design.height();
            const int overlap = a.left + a.width - c.left;
            if (&a == &c || !beside || a.left >= c.left || overlap <= 0 || overlap > touch)
                continue;
            if (hasText(a.widget))
                c.left += overlap;
            else
                a.width -= overlap;
        }
    }

    // Everything designed below a control (or reaching only a pixel or two into it)
    // moves down by as much as that control moved and grew, and clear of it; what sits
    // beside it stays.
    std::sort(items.begin(), items.end(),
              [](const Fitted& a, const Fitted& b) { return a.design.top() < b.design.top(); });
    int captionShift = 0;
    if (const int top = contentsTop(container); top > 0) {
        int firstTop = items.front().design.top();
        captionShift = std::max(0, top - firstTop);
    }
    int growth = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        Fitted& c = items[i];
        for (size_t j = 0; j < i; ++j) {
            const Fitted& a = items[j];
            const int into = a.design.top() + a.design.height() - c.design.top();
            if (a.design.top() < c.design.top() && into <= touch)
                c.shift = std::max(c.shift, a.shift + a.grow + std::max(0, into));
        }
        growth = std::max(growth, c.shift + c.grow);
    }
    for (const Fitted& f : items)
        f.widget->setGeometry(f.left, f.design.top() + captionShift + f.shift, f.width,
                              f.design.height() + f.grow);
    return captionShift + growth;
}

} // namespace

void FitToFont(QWidget* window) {
    if (!window->property(kDesignedSize).isValid())
        window->setProperty(kDesignedSize, window->size());
    const QSize design = window->property(kDesignedSize).toSize();
    const QSize fitted(design.width(), design.height() + fitChildren(window));
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(fitted);
    else
        window->resize(fitted);
}
