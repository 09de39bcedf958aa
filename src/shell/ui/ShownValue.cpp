#include "shell/ui/ShownValue.h"

#include <QEvent>
#include <QLineEdit>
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

bool ShownValue::fits(const QLineEdit* box) {
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    opt.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = box->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &opt, box)
                               .marginsRemoved(box->textMargins());
    const int room = contents.width() - 2 * kLineEditTextMargin;
    return box->fontMetrics().horizontalAdvance(box->displayText()) <= room;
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
