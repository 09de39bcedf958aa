#include "shell/ui/InputLock.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The inputs a lock knows how to hold; push buttons are commands, not values.
bool lockable(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QPushButton*>(w));
}

// The keys that open a list's or picker's popup, step a value or pick another entry.
bool popupOrStepKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

QLineEdit* fieldOf(QWidget* input) {
    if (auto* combo = qobject_cast<QComboBox*>(input))
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(input))
        return input->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

} // namespace

void InputLock::set(QWidget* input, bool locked) {
    auto* lock = input->findChild<InputLock*>(QString(), Qt::FindDirectChildrenOnly);
    if (locked && !lock && lockable(input)) {
        new InputLock(input);
    } else if (!locked && lock) {
        lock->unlock();
        delete lock;
    }
}

bool InputLock::isLocked(const QWidget* input) {
    return input->findChild<InputLock*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

InputLock::InputLock(QWidget* input) : QObject(input), m_input(input), m_field(fieldOf(input)) {
    if (auto* edit = qobject_cast<QLineEdit*>(input)) {
        m_wasReadOnly = edit->isReadOnly();
        edit->setReadOnly(true);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(input)) {
        m_wasReadOnly = spin->isReadOnly();
        spin->setReadOnly(true);
    } else if (auto* field = qobject_cast<QLineEdit*>(m_field.data())) {
        m_wasReadOnly = field->isReadOnly();
        field->setReadOnly(true);
    }

    // The read-only background, where the input has the usual one; its text keeps
    // the usual colour (a disabled input's would be greyed).
    m_hadPalette = input->testAttribute(Qt::WA_SetPalette);
    m_palette = input->palette();
    QPalette p = m_palette;
    const QPalette usual = QApplication::palette(input);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        if (p.color(g, QPalette::Base) == usual.color(g, QPalette::Base))
            p.setColor(g, QPalette::Base, p.color(g, QPalette::Window));
    }
    input->setPalette(p);

    input->installEventFilter(this);
    if (m_field)
        m_field->installEventFilter(this);
}

void InputLock::unlock() {
    if (auto* edit = qobject_cast<QLineEdit*>(m_input)) {
        edit->setReadOnly(m_wasReadOnly);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(m_input)) {
        spin->setReadOnly(m_wasReadOnly);
    } else if (auto* field = qobject_cast<QLineEdit*>(m_field.data())) {
        field->setReadOnly(m_wasReadOnly);
    }
    m_input->setPalette(m_hadPalette ? m_palette : QPalette());
    m_input->removeEventFilter(this);
    if (m_field)
        m_field->removeEventFilter(this);
}

bool InputLock::blocksKey(const QKeyEvent* key) const {
    const int k = key->key();
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(m_input)) {
        // Without a text field every key would pick another entry; with one, the
        // read-only field takes the keys that select and copy.
        return !combo->isEditable() || popupOrStepKey(k);
    }
    if (qobject_cast<QAbstractSpinBox*>(m_input))
        return popupOrStepKey(k);
    if (qobject_cast<QAbstractButton*>(m_input))
        return k == Qt::Key_Space || k == Qt::Key_Select;
    return false;
}

bool InputLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A press on a text field selects; on the input itself (a list's or picker's
        // arrow, a check box) it would change the value.
        return watched == m_input && !qobject_cast<QLineEdit*>(m_input);
    case QEvent::Wheel:
        return qobject_cast<QComboBox*>(m_input) || qobject_cast<QAbstractSpinBox*>(m_input);
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_input && qobject_cast<QAbstractSpinBox*>(m_input) &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            m_input->parentWidget()) {
            // A date picker's Tab walks its date's parts, of no use when they cannot
            // change: it goes on to the next field, as the container passes it on.
            QKeyEvent onward(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(m_input->parentWidget(), &onward);
            return true;
        }
        return blocksKey(key);
    }
    case QEvent::KeyRelease:
        return blocksKey(static_cast<QKeyEvent*>(event));
    case QEvent::Shortcut:
        // A check box's mnemonic would toggle it.
        return qobject_cast<QAbstractButton*>(m_input) != nullptr;
    default:
        return QObject::eventFilter(watched, event);
    }
}
