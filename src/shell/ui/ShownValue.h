#pragma once

#include <QObject>

class QLineEdit;

// Keeps a text box's value readable however narrow the box: a value put in by the
// program shows from its start (where a code or number begins), not from its end as
// a line edit scrolls it; and while the value does not fit, its whole text is the
// box's tooltip. A read-only box too narrow for its value shows its start and "…"
// (ElidedValue) until it takes the focus, where the whole value can be selected and
// copied as in any box. Typing is left alone. A box that masks its text never shows
// it as a tooltip, nor cut.
class ShownValue : public QObject {
    Q_OBJECT
public:
    // Attaches to the box for its lifetime; the box's tooltip is kept from then on.
    static void attach(QLineEdit* box);
    // Whether the box shows its whole text at its current width.
    static bool fits(const QLineEdit* box);
    // What the box shows while it does not have the focus: its text, or for a
    // read-only box too narrow for it, its start and "…".
    static QString shownText(const QLineEdit* box);
    // A tooltip that shows the text as it is, also when it looks like markup.
    static QString plainTip(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ShownValue(QLineEdit* box);
    void onTextChanged();
    void updateTip();
    // Whether the box draws its value cut with "…" now.
    static bool showsCut(const QLineEdit* box);
    // The box's value as shownText(), over what the box drew.
    void paintCut();

    QLineEdit* m_box;
    bool m_edited = false;
};
