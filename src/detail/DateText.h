#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// The range every date picker of the detail window accepts.
inline QDate PickerMinimumDate() {
    return QDate(1601, 1, 1);
}
inline QDate PickerMaximumDate() {
    return QDate(9999, 12, 31);
}

// A database value as a calendar date: date and date-time values, and text of the
// form year/month/day (separators '/', '-' or '.', a four-digit year, optionally
// followed by a time of day). Anything else, NULL included, gives an invalid date.
QDate DateFromValue(const QVariant& value);

// What the requested-delivery-date picker shows for a stored 希望納期: the stored
// date when it is one and lies within the picker's range, otherwise today.
QDate RequestedDeliveryDate(const QVariant& stored, const QDate& today);
