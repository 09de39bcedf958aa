#pragma once

#include <QDate>
#include <QDateEdit>
#include <QString>

// A date picker ("YYYY/MM/DD") that takes a whole date typed anywhere in it. The
// picker's own typing fills the part under the cursor, so "2026/12/20" typed from the
// month or day part would leave the old year; here, once four digits begin what is
// typed, they are the year and what follows the month and day, wherever the cursor
// stood: the box shows what has been typed so far, the parts not yet typed kept. A
// key that would make no date (month 13, 2026/02/30) or one outside the pickers'
// range is refused, and the rest of that date with it: the box keeps its date, beeps
// and says why beside itself.
// Typing fewer digits edits the part under the cursor as before; "-" separates as
// "/" does.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    // Why the last key was refused, as shown beside the box; empty after a key taken.
    QString refusal() const { return m_refusal; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // What the typed text makes of the date held before typing began: false when
    // it is not a whole date being typed; refusal set when it makes no date.
    bool apply(const QString& typed, QString& refusal);
    void refuse(const QString& why);
    void restart();

    // The characters typed since the cursor last moved by other means.
    QString m_typed;
    QDate m_before;
    QString m_refusal;
    // A key was refused: typing is refused until Backspace, a click or another key.
    bool m_refused = false;
};
