#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>

// The tool's one reader of dates as the databases deliver them: date and date-time
// values (a server's date, datetime and datetime2 columns), and text of the form
// year/month/day as SQLite keeps it or a driver hands over a type it does not know
// (2026-12-15, 2026/12/15, 2026-12-15 10:30:00, 2026-12-15T10:30:00.1234567).
class DateValue {
public:
    // The calendar date of a value: a four-digit year, then month and day of one or
    // two digits separated by '/', '-' or '.' (the same both times), optionally a
    // time of day after a blank or 'T' (fractions of a second and a zone offset
    // allowed), blanks around allowed. The time is dropped: the date is the day the
    // value names. Anything else, NULL, numbers and impossible days such as
    // 2005/02/30 included, gives an invalid date.
    static QDate read(const QVariant& value);

    // A date as the tool writes it: "YYYY/MM/DD".
    static QString text(const QDate& date);
    // The date that read() gives for text in UTF-8, written "YYYY/MM/DD" and appended
    // to out; false, and out unchanged, when it gives none.
    static bool appendText(QByteArrayView utf8, QByteArray& out);
};
