#include "DateText.h"

#include <QDateTime>
#include <QRegularExpression>

QDate DateFromValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return QDate();
    }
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
        QStringLiteral("^\\s*(\\d{4})([/\\-.])(\\d{1,2})\\2(\\d{1,2})"
                       "(?:(?:[T ]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?)\\s*$"));
    const QRegularExpressionMatch m = form.match(value.toString());
    if (!m.hasMatch()) {
        return QDate();
    }
    // QDate rejects impossible days such as 2005/02/30.
    return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

QDate RequestedDeliveryDate(const QVariant& stored, const QDate& today) {
    const QDate d = DateFromValue(stored);
    if (d.isValid() && d >= PickerMinimumDate() && d <= PickerMaximumDate()) {
        return d;
    }
    return today;
}
