#pragma once

#include <QLabel>

// A label that shows a value the program puts in (a PO number, a name) rather than a
// caption of the design. A value too long for the label shows its start and an
// ellipsis (ElidedValue), on one line, and the whole value is the label's tooltip;
// text() stays the whole value, as it was set. Values are plain text, never markup.
class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget* parent = nullptr);

    // Sets the value and its tooltip at once.
    void setValue(const QString& value);
    // What the label draws: the value, or its start and an ellipsis.
    QString shownText() const;
    bool isElided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
    void updateTip();
};
