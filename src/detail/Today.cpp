/*
 * Gives the date held in one static while it is valid, otherwise the system date.
 */
#include "detail/Today.h"

namespace {
QDate& pinnedToday() {
    static QDate pinned;
    return pinned;
}
} // namespace

QDate Today() {
    return pinnedToday().isValid() ? pinnedToday() : QDate::currentDate();
}

void SetTodayForTesting(const QDate& date) {
    pinnedToday() = date;
}
