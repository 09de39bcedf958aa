#include "shell/DateValue.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

namespace {

struct Parts {
    int year, month, day;
};

// The form almost every stored date has, "2026-12-15" (or with '/' or '.'), read
// without the pattern: a long list reads one per row. Anything else is left to it.
template <typename Char> std::optional<Parts> plainDate(const Char* p, qsizetype n) {
    if (n != 10)
        return std::nullopt;
    const auto digit = [p](int i) {
        const auto c = static_cast<char32_t>(p[i]);
        return c >= U'0' && c <= U'9' ? int(c - U'0') : -1;
    };
    const auto sep = static_cast<char32_t>(p[4]);
    if ((sep != U'-' && sep != U'/' && sep != U'.') || static_cast<char32_t>(p[7]) != sep)
        return std::nullopt;
    int value[8];
    const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int i = 0; i < 8; ++i) {
        value[i] = digit(at[i]);
        if (value[i] < 0)
            return std::nullopt;
    }
    return Parts{value[0] * 1000 + value[1] * 100 + value[2] * 10 + value[3],
                 value[4] * 10 + value[5], value[6] * 10 + value[7]};
}

QDate readText(const QString& text) {
    if (const auto d = plainDate(reinterpret_cast<const char16_t*>(text.utf16()), text.size()))
        return QDate(d->year, d->month, d->day); // invalid for an impossible day
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})"
                       "(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d+)?)?"
                       "(?:\\s*(?:Z|[+-]\\d{2}(?::?\\d{2})?))?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QDate();
    // A time of day that cannot be is no date-time either.
    if (m.hasCaptured(5) && !QTime(m.captured(5).toInt(), m.captured(6).toInt(),
                                   m.hasCaptured(7) ? m.captured(7).toInt() : 0)
                                 .isValid())
        return QDate();
    // QDate rejects impossible days such as 2005/02/30.
    return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

} // namespace

QDate DateValue::read(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QDate();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return readText(value.toString());
    default:
        // Numbers are no dates here, although some converters would read them as days.
        return QDate();
    }
}

QString DateValue::text(const QDate& date) {
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

bool DateValue::appendText(QByteArrayView utf8, QByteArray& out) {
    if (const auto d = plainDate(utf8.data(), utf8.size())) {
        if (!QDate::isValid(d->year, d->month, d->day))
            return false;
        // The digits as they stand: four for the year, two each for month and day.
        const char* p = utf8.data();
        const char digits[10] = {p[0], p[1], p[2], p[3], '/', p[5], p[6], '/', p[8], p[9]};
        out.append(digits, 10);
        return true;
    }
    const QDate d = readText(QString::fromUtf8(utf8));
    if (!d.isValid())
        return false;
    out += text(d).toUtf8();
    return true;
}
