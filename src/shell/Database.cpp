#include "shell/Database.h"

#include "shell/DateValue.h"

#include <QDate>

QString fieldText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        return QString();
    }
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        // A server's datetime column is a date here: the time of day is not printed.
        return DateValue::text(DateValue::read(v));
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString dateText(const QVariant& v) {
    const QDate d = DateValue::read(v);
    return d.isValid() ? DateValue::text(d) : fieldText(v);
}
