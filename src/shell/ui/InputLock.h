#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Locks an input against every change while it stays readable and in the Tab order.
// A disabled input would do the same but greys its value out; a locked one shows it
// in the usual text colour on the read-only background (the window's colour, unless
// the input is drawn on a colour of its own), and its text can still be selected and
// copied. Neither keys, mouse nor wheel edit, step, pick from a list or calendar, or
// toggle it.
//
// Covers text boxes, drop-down lists, date pickers and other spin boxes, check boxes
// and option buttons; any other widget is left as it is.
class InputLock : public QObject {
    Q_OBJECT
public:
    // Locks or unlocks the input; unlocking gives back what locking took.
    static void set(QWidget* input, bool locked);
    static bool isLocked(const QWidget* input);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit InputLock(QWidget* input);
    void unlock();
    bool blocksKey(const QKeyEvent* key) const;

    QWidget* m_input;
    // The input's own text field (of a drop-down list or spin box), if any.
    QPointer<QWidget> m_field;
    bool m_wasReadOnly = false;
    bool m_hadPalette = false;
    QPalette m_palette;
};
