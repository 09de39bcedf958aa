#pragma once

#include <QObject>

class QLineEdit;

// Keeps a text box's value readable however narrow the box: a value put in by the
// program shows from its start (where a code or number begins), not from its end as
// a line edit scrolls it; and while the value does not fit, its whole text is the
// box's tooltip. Typing is left alone. A box that masks its text never shows it as a
// tooltip.
class ShownValue : public QObject {
    Q_OBJECT
public:
    // Attaches to the box for its lifetime; the box's tooltip is kept from then on.
    static void attach(QLineEdit* box);
    // Whether the box shows its whole text at its current width.
    static bool fits(const QLineEdit* box);
    // A tooltip that shows the text as it is, also when it looks like markup.
    static QString plainTip(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ShownValue(QLineEdit* box);
    void onTextChanged();
    void updateTip();

    QLineEdit* m_box;
    bool m_edited = false;
};
