#pragma once

#include "DateValue.h"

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

// What the requested-delivery-date picker shows for a stored 希望納期: the stored
// date (as DateValue reads it) when it is one and lies within the picker's range,
// otherwise today.
QDate RequestedDeliveryDate(const QVariant& stored, const QDate& today);
