#include "DateValue.h"

#include <QDateTime>
#include <QRegularExpression>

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
        break;
    default:
        // Numbers are no dates here, although some converters would read them as days.
        return QDate();
    }
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})"
                       "(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d+)?)?"
                       "(?:\\s*(?:Z|[+-]\\d{2}(?::?\\d{2})?))?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(value.toString());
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

QString DateValue::text(const QDate& date) {
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}
