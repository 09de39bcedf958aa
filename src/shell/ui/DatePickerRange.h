#pragma once

#include <QDate>

// The dates every date picker of the tool accepts: the range of the picker the
// windows were designed with.
inline QDate PickerMinimumDate() {
    return QDate(1601, 1, 1);
}
inline QDate PickerMaximumDate() {
    return QDate(9999, 12, 31);
}
