/*
 * Feeds stored values of several variant types to RequestedDeliveryDate and checks the date that
 * comes back. Each data row pairs a value with the expected date, and the test hands in 2004-12-28
 * as today, so a row expecting that date is one whose value was not usable. No database or window
 * takes part.
 */
#include "detail/DateText.h"

#include <QDateTime>
#include <QTest>

class tst_DateText : public QObject {
    Q_OBJECT
private slots:
    void requestedDeliveryDateFallsBackToToday_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("shown");
        // Must stay equal to the date the test body passes in, since the fallback rows compare
        // against it.
        const QDate today(2004, 12, 28);
        QTest::newRow("NULL") << QVariant() << today;
        QTest::newRow("typed NULL") << QVariant(QMetaType(QMetaType::QString)) << today;
        QTest::newRow("empty text") << QVariant(QString()) << today;
        QTest::newRow("not a date") << QVariant(QStringLiteral("来月中")) << today;
        // Well-formed text is not enough: 2005 has no 30 February, and the value falls back
        // instead of rolling over to 2 March.
        QTest::newRow("impossible day") << QVariant(QStringLiteral("2005/02/30")) << today;
        QTest::newRow("number") << QVariant(38000) << today;
        QTest::newRow("before the picker's range") << QVariant(QDate(1600, 12, 31)) << today;
        QTest::newRow("slash text") << QVariant(QStringLiteral("2005/01/15")) << QDate(2005, 1, 15);
        QTest::newRow("ISO text as SQLite keeps it")
            << QVariant(QStringLiteral("2005-01-15")) << QDate(2005, 1, 15);
        QTest::newRow("short month and day")
            << QVariant(QStringLiteral("2005/1/5")) << QDate(2005, 1, 5);
        QTest::newRow("with a time")
            << QVariant(QStringLiteral("2005/01/15 10:30:00")) << QDate(2005, 1, 15);
        QTest::newRow("ISO text with T and fractions")
            << QVariant(QStringLiteral("2005-01-15T10:30:00.1234567")) << QDate(2005, 1, 15);
        // A bad time spoils the whole value: hour 25 gives today although 2005-01-15 alone would
        // be accepted.
        QTest::newRow("impossible time") << QVariant(QStringLiteral("2005-01-15 25:00")) << today;
        QTest::newRow("date value") << QVariant(QDate(2006, 3, 1)) << QDate(2006, 3, 1);
        // The time of day is dropped, so 10:30 and midnight give the same date.
        QTest::newRow("date-time value at 10:30")
            << QVariant(QDateTime(QDate(2006, 3, 1), QTime(10, 30))) << QDate(2006, 3, 1);
        QTest::newRow("date-time value")
            << QVariant(QDateTime(QDate(2006, 3, 1), QTime(0, 0))) << QDate(2006, 3, 1);
        QTest::newRow("first day of the range") << QVariant(QDate(1601, 1, 1)) << QDate(1601, 1, 1);
        QTest::newRow("last day of the range")
            << QVariant(QStringLiteral("9999/12/31")) << QDate(9999, 12, 31);
    }
    void requestedDeliveryDateFallsBackToToday() {
        QFETCH(QVariant, stored);
        QFETCH(QDate, shown);
        QCOMPARE(RequestedDeliveryDate(stored, QDate(2004, 12, 28)), shown);
    }
};

QTEST_APPLESS_MAIN(tst_DateText)
#include "tst_DateText.moc"
