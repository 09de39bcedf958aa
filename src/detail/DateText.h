#pragma once

#include "shell/DateValue.h"
#include "shell/ui/DatePickerRange.h"

#include <QDate>
#include <QString>
#include <QVariant>

// What the requested-delivery-date picker shows for a stored 希望納期: the stored
// date (as DateValue reads it) when it is one and lies within the picker's range,
// otherwise today.
QDate RequestedDeliveryDate(const QVariant& stored, const QDate& today);
