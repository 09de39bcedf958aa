#pragma once

#include <QDate>

// The calendar date the detail window treats as today. Tests pin it so that dates
// such as "today plus seven days" can be checked across a year end.
QDate Today();
// An invalid date returns to the system clock.
void SetTodayForTesting(const QDate& date);
