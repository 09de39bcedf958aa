/*
 * Chooses the picker's date; both range ends count as inside, and today is returned unchecked.
 */
#include "detail/DateText.h"

QDate RequestedDeliveryDate(const QVariant& stored, const QDate& today) {
    const QDate d = DateValue::read(stored);
    if (d.isValid() && d >= PickerMinimumDate() && d <= PickerMaximumDate()) {
        return d;
    }
    return today;
}
