#include "shell/ui/DatePicker.h"

#include "shell/ui/DatePickerRange.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

#include <optional>

namespace {

// A typed whole date split into its parts; a part not typed yet is empty.
struct TypedParts {
    QString year, month, day;
    // A separator (or a full part) ends the month: what follows is the day.
    bool inDay = false;
};

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('-');
}

// The parts of a typed "YYYY/MM/DD" (or with "-"), a separator after a two-digit
// part optional; nothing when the text does not begin with a four-digit year or goes
// on past a two-digit day.
std::optional<TypedParts> split(const QString& typed) {
    TypedParts p;
    int i = 0;
    while (i < typed.size() && typed[i].isDigit() && p.year.size() < 4)
        p.year += typed[i++];
    if (p.year.size() < 4)
        return std::nullopt;
    if (i < typed.size() && isSeparator(typed[i]))
        ++i;
    while (i < typed.size() && typed[i].isDigit() && p.month.size() < 2)
        p.month += typed[i++];
    if (i < typed.size() && isSeparator(typed[i])) {
        if (p.month.isEmpty())
            return std::nullopt;
        p.inDay = true;
        ++i;
    }
    p.inDay = p.inDay || p.month.size() == 2;
    while (p.inDay && i < typed.size() && typed[i].isDigit() && p.day.size() < 2)
        p.day += typed[i++];
    if (i < typed.size())
        return std::nullopt;
    return p;
}

QString rangeText() {
    return QStringLiteral("日付は %1 から %2 までです。")
        .arg(PickerMinimumDate().toString(QStringLiteral("yyyy/MM/dd")),
             PickerMaximumDate().toString(QStringLiteral("yyyy/MM/dd")));
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {}

void DatePicker::restart() {
    m_typed.clear();
    m_refused = false;
}

bool DatePicker::apply(const QString& typed, QString& refusal) {
    const std::optional<TypedParts> p = split(typed);
    if (!p)
        return false;
    const int year = p->year.toInt();
    if (year < minimumDate().year() || year > maximumDate().year()) {
        refusal = rangeText();
        return true;
    }
    // "0" alone may begin "01": the month (or day) stays as it was until it is more.
    const bool monthGiven = !p->month.isEmpty() && p->month != QLatin1String("0");
    const bool dayGiven = !p->day.isEmpty() && p->day != QLatin1String("0");
    const int month = monthGiven ? p->month.toInt() : m_before.month();
    if (month < 1 || month > 12) {
        refusal = QStringLiteral("%1 月という月はありません。").arg(p->month);
        return true;
    }
    const int days = QDate(year, month, 1).daysInMonth();
    const int day = dayGiven ? p->day.toInt() : qMin(m_before.day(), days);
    const QDate date(year, month, day);
    if (!date.isValid()) {
        refusal = QStringLiteral("%1/%2/%3 という日付はありません。")
                      .arg(p->year, p->month.rightJustified(2, QLatin1Char('0')),
                           p->day.rightJustified(2, QLatin1Char('0')));
        return true;
    }
    if (date < minimumDate() || date > maximumDate()) {
        refusal = rangeText();
        return true;
    }
    setDate(date);
    // The cursor goes on where the next character will land: in the month, in the
    // day, or after a day typed whole.
    setCurrentSection(p->inDay ? DaySection : MonthSection);
    const int end = int(lineEdit()->text().size());
    int cursor = int(lineEdit()->text().indexOf(QLatin1Char('/'))) + 1;
    if (p->inDay)
        cursor = p->day.size() == 2 ? end : end - 2;
    lineEdit()->setCursorPosition(cursor);
    return true;
}

void DatePicker::refuse(const QString& why) {
    m_refusal = why;
    m_refused = true;
    QApplication::beep();
    QToolTip::showText(mapToGlobal(QPoint(0, height())), why, this, QRect(), 5000);
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool typing = !isReadOnly() && text.size() == 1 &&
                        (text[0].isDigit() || isSeparator(text[0])) &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!typing && event->key() != Qt::Key_Backspace) {
        restart();
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (typing) {
        // A whole date typed just before: the next digit begins another.
        const std::optional<TypedParts> done = split(m_typed);
        if (m_typed.isEmpty() || (done && done->day.size() == 2)) {
            m_typed.clear();
            m_before = date();
        }
    }
    if (typing && m_refused) {
        // The rest of a date whose key was refused goes nowhere either, and says why.
        refuse(m_refusal);
        event->accept();
        return;
    }
    m_refused = false;
    if (!typing && m_typed.isEmpty()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const QString next = typing ? m_typed + text : m_typed.chopped(1);
    QString why;
    if (apply(next, why)) {
        if (why.isEmpty()) {
            m_typed = next;
            m_refusal.clear();
        } else {
            refuse(why);
        }
        event->accept();
        return;
    }
    m_refusal.clear();
    if (!typing && split(m_typed)) {
        // Backspace into the year: the date is the one held before, until four
        // digits make a year again.
        m_typed = next;
        setDate(m_before);
        event->accept();
        return;
    }
    // Fewer digits than a year: the part under the cursor takes them; a separator
    // moves to the next part and begins nothing.
    m_typed = isSeparator(text.isEmpty() ? QChar() : text[0]) ? QString() : next;
    QDateEdit::keyPressEvent(event);
}

void DatePicker::focusInEvent(QFocusEvent* event) {
    restart();
    QDateEdit::focusInEvent(event);
}

void DatePicker::mousePressEvent(QMouseEvent* event) {
    restart();
    QDateEdit::mousePressEvent(event);
}
