#include "shell/ui/ShownValue.h"

#include "shell/ui/ElidedValue.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// The blank a line edit keeps between its frame and its text on either side.
constexpr int kLineEditTextMargin = 2;
} // namespace

void ShownValue::attach(QLineEdit* box) {
    if (!box->findChild<ShownValue*>(QString(), Qt::FindDirectChildrenOnly))
        new ShownValue(box);
}

ShownValue::ShownValue(QLineEdit* box) : QObject(box), m_box(box) {
    // A user's edit announces itself before the change; a change without that
    // announcement came from the program.
    connect(box, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(box, &QLineEdit::textChanged, this, &ShownValue::onTextChanged);
    box->installEventFilter(this);
    updateTip();
}

namespace {

// The box's panel as the line edit itself describes it to the style.
QStyleOptionFrame panelOf(const QLineEdit* box) {
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    opt.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (box->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    return opt;
}

// Where a line edit draws its text: the style's contents less the box's own margins.
QRect textContents(const QLineEdit* box) {
    const QStyleOptionFrame opt = panelOf(box);
    return box->style()
        ->subElementRect(QStyle::SE_LineEditContents, &opt, box)
        .marginsRemoved(box->textMargins());
}

int textRoom(const QLineEdit* box) {
    return textContents(box).width() - 2 * kLineEditTextMargin;
}

} // namespace

bool ShownValue::fits(const QLineEdit* box) {
    return box->fontMetrics().horizontalAdvance(box->displayText()) <= textRoom(box);
}

bool ShownValue::showsCut(const QLineEdit* box) {
    return box->isReadOnly() && !box->hasFocus() && box->echoMode() == QLineEdit::Normal &&
           !fits(box);
}

QString ShownValue::shownText(const QLineEdit* box) {
    if (!showsCut(box))
        return box->displayText();
    return ElidedValue(box->fontMetrics(), box->text(), textRoom(box));
}

void ShownValue::paintCut() {
    QPainter p(m_box);
    // The panel as the box draws it, then the cut value where its text would be.
    const QStyleOptionFrame panel = panelOf(m_box);
    m_box->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, m_box);
    const QRect contents = textContents(m_box);
    p.setClipRect(contents);
    // Level with the line the box draws: centred as a line edit centres it.
    const QFontMetrics fm = m_box->fontMetrics();
    const int top = contents.y() + (contents.height() - fm.height() + 1) / 2;
    const QRect line(contents.x() + kLineEditTextMargin, top,
                     contents.width() - 2 * kLineEditTextMargin, fm.height());
    const QPalette::ColorGroup group = !m_box->isEnabled()       ? QPalette::Disabled
                                       : m_box->isActiveWindow() ? QPalette::Active
                                                                 : QPalette::Inactive;
    p.setPen(m_box->palette().color(group, QPalette::Text));
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText(m_box));
}

void ShownValue::onTextChanged() {
    if (!m_edited)
        m_box->setCursorPosition(0);
    m_edited = false;
    updateTip();
}

void ShownValue::updateTip() {
    if (m_box->echoMode() != QLineEdit::Normal || fits(m_box)) {
        m_box->setToolTip(QString());
        return;
    }
    m_box->setToolTip(plainTip(m_box->text()));
}

QString ShownValue::plainTip(const QString& text) {
    // A value that looks like markup is shown as the text it is.
    return Qt::mightBeRichText(text)
               ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())
               : text;
}

bool ShownValue::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == m_box && showsCut(m_box)) {
            paintCut();
            return true;
        }
        break;
    case QEvent::ReadOnlyChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        m_box->update();
        break;
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Show:
        updateTip();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
