/*
 * Pins down how amounts are read, multiplied, rounded and printed as decimals. A database value is
 * first read as an ExactDecimal, products are formed there, and the result then becomes a
 * Decimal4, a 64-bit count of ten-thousandths rounded half to even. Where a value is no number or
 * does not fit, the conversions give an empty optional, which the tests show as a fixed word.
 * Tests with a table get their rows from the _data method of the same name, which QTest runs
 * first.
 */
#include "sheet/Decimal4.h"

#include <QDate>
#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(QVariant)

class Decimal4Test : public QObject {
    Q_OBJECT

    static QString asText(const std::optional<Decimal4>& d) {
        // Turns a missing value into a word that no number can print, so one text column can hold
        // both results and refusals.
        return d ? d->toText() : QStringLiteral("<none>");
    }

private slots:
    void parsesAndRoundsHalvesToEven_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "1234.5"
                               << "1234.5";
        QTest::newRow("high-precision text") << "1.2500"
                                             << "1.25";
        QTest::newRow("integer text") << "100"
                                      << "100";
        QTest::newRow("leading point") << ".25"
                                       << "0.25";
        QTest::newRow("plus sign") << "+5"
                                   << "5";
        QTest::newRow("exponent") << "1.25E+3"
                                  << "1250";
        QTest::newRow("negative exponent") << "125e-4"
                                           << "0.0125";
        // A Decimal4 counts units of 0.0001, so 1.23455 is 12345.5 units, a tie that goes to the
        // even 12346. In the next row 12344.5 goes down to 12344. One more digit past the half, as
        // in 1.234451, makes it 12344.51 and no tie, so it rounds up to 12345.
        QTest::newRow("half to even, up") << "1.23455"
                                          << "1.2346";
        QTest::newRow("half to even, stays") << "1.23445"
                                             << "1.2344";
        QTest::newRow("above half") << "1.234451"
                                    << "1.2345";
        // Ties go to the even unit on the negative side too: -20000.5 becomes -20000, printed as
        // -2, while -20001.5 becomes -20002.
        QTest::newRow("negative half stays even") << "-2.00005"
                                                  << "-2";
        QTest::newRow("negative half rounds away") << "-2.00015"
                                                   << "-2.0002";
        QTest::newRow("half of the smallest unit") << "0.00005"
                                                   << "0";
        QTest::newRow("long fraction") << "0.333333333333333333333333"
                                       << "0.3333";
        // The edges of a signed 64-bit count of ten-thousandths: 9223372036854775807 and
        // -9223372036854775808. One unit above the upper edge is refused, not clamped or wrapped.
        QTest::newRow("largest count") << "922337203685477.5807"
                                       << "922337203685477.5807";
        QTest::newRow("most negative count") << "-922337203685477.5808"
                                             << "-922337203685477.5808";
        QTest::newRow("beyond the range") << "922337203685477.5808"
                                          << "<none>";
        QTest::newRow("far beyond") << "1e30"
                                    << "<none>";
        QTest::newRow("blanks around") << " 7 "
                                       << "7";
        QTest::newRow("empty") << ""
                               << "<none>";
        QTest::newRow("blank") << " "
                               << "<none>";
        QTest::newRow("word") << "abc"
                              << "<none>";
        QTest::newRow("two points") << "1.2.3"
                                    << "<none>";
        QTest::newRow("bare exponent") << "1e"
                                       << "<none>";
        QTest::newRow("trailing junk") << "12x"
                                       << "<none>";
        QTest::newRow("sign only") << "-"
                                   << "<none>";
    }
    void parsesAndRoundsHalvesToEven() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(asText(Decimal4::parse(input)), expected);
    }

    // The line amount: the exact product, rounded once.
    void productIsExactThenRoundedOnce_data() {
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3 x 1.25") << QVariant(3) << QVariant("1.25") << "3.75";
        QTest::newRow("2 x 1000") << QVariant(2) << QVariant(1000) << "2000";
        QTest::newRow("binary doubles keep their digits")
            << QVariant(1.15) << QVariant(3.0) << "3.45";
        QTest::newRow("0.1 x 0.3 as doubles") << QVariant(0.1) << QVariant(0.3) << "0.03";
        QTest::newRow("half up to even") << QVariant("1.5") << QVariant("0.0001") << "0.0002";
        QTest::newRow("half down to even") << QVariant("2.5") << QVariant("0.0001") << "0.0002";
        QTest::newRow("below half") << QVariant("0.4") << QVariant("0.0001") << "0";
        // Shows that the factors are not rounded beforehand. The exact product is 1.0001000025,
        // hence 1.0001; with each factor first rounded to four decimals, 1.00005 would become 1
        // and the product 1.
        QTest::newRow("more decimals than four in both")
            << QVariant("1.00005") << QVariant("1.00005") << "1.0001";
        QTest::newRow("largest amounts")
            << QVariant("99999999999999.9999") << QVariant(1) << "99999999999999.9999";
        // Each factor fits a Decimal4, but the product of almost 10^16 is above its limit of about
        // 9.2 x 10^14.
        QTest::newRow("large times large beyond range")
            << QVariant("99999999999999.9999") << QVariant("100") << "<none>";
        QTest::newRow("negative half stays even") << QVariant(-3) << QVariant("0.33335") << "-1";
        QTest::newRow("negative half rounds away")
            << QVariant(-3) << QVariant("0.33345") << "-1.0004";
    }
    void productIsExactThenRoundedOnce() {
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, price);
        QFETCH(QString, expected);
        const auto q = ExactDecimal::fromVariant(quantity);
        const auto p = ExactDecimal::fromVariant(price);
        QVERIFY(q && p);
        const auto product = q->times(*p);
        // Rounding happens once, here. Either step may refuse: the product may be too large to
        // hold exactly, or held but too large for a Decimal4. Both end as an empty optional.
        const auto d = product ? Decimal4::fromExact(*product) : std::nullopt;
        QCOMPARE(asText(d), expected);
    }

    void sumsOverflowInsteadOfWrapping() {
        const auto max = Decimal4::fromUnits(std::numeric_limits<qint64>::max());
        // The sum is an optional, so one unit past the largest count gives an empty result instead
        // of a negative number. Adding -1 to the same value still works, so it is the sum that is
        // judged and not the operand.
        QVERIFY(!max.plus(Decimal4::fromUnits(1)));
        QCOMPARE(max.plus(Decimal4::fromUnits(-1))->units(),
                 std::numeric_limits<qint64>::max() - 1);
        const auto a = *Decimal4::parse(u"0.1");
        const auto b = *Decimal4::parse(u"0.2");
        // 1000 + 2000 units make exactly 3000; in binary doubles 0.1 + 0.2 is not equal to 0.3.
        QCOMPARE(a.plus(b)->toText(), QStringLiteral("0.3"));
    }

    void textHasOnlySignificantDecimals_data() {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("whole") << qint64(1000000) << "100";
        QTest::newRow("quarter") << qint64(2500) << "0.25";
        QTest::newRow("one decimal") << qint64(12345000) << "1234.5";
        QTest::newRow("four decimals") << qint64(1) << "0.0001";
        QTest::newRow("negative fraction") << qint64(-5000) << "-0.5";
        // The lowest count has no positive counterpart in qint64, so its digits cannot be had by
        // plainly negating it.
        QTest::newRow("most negative")
            << std::numeric_limits<qint64>::min() << "-922337203685477.5808";
    }
    void textHasOnlySignificantDecimals() {
        QFETCH(qint64, units);
        QFETCH(QString, expected);
        QCOMPARE(Decimal4::fromUnits(units).toText(), expected);
    }

    void databaseValuesOfEveryKind_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int") << QVariant(int(42)) << "42";
        QTest::newRow("long long") << QVariant(qlonglong(-7)) << "-7";
        QTest::newRow("unsigned") << QVariant(quint64(9)) << "9";
        QTest::newRow("double") << QVariant(2.5) << "2.5";
        QTest::newRow("text") << QVariant(QStringLiteral("0012.3400")) << "12.34";
        // NULL, a word and NaN are all no number here rather than zero, so a line lacking a
        // quantity or price cannot pass as one of 0.
        QTest::newRow("null") << QVariant() << "<none>";
        QTest::newRow("null text") << QVariant(QString()) << "<none>";
        QTest::newRow("word") << QVariant(QStringLiteral("未定")) << "<none>";
        QTest::newRow("nan") << QVariant(std::nan("")) << "<none>";
    }
    void databaseValuesOfEveryKind() {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        const auto e = ExactDecimal::fromVariant(value);
        QCOMPARE(asText(e ? Decimal4::fromExact(*e) : std::nullopt), expected);
    }

    // A number too large to hold is told apart from text that is no number, so that
    // the sheet can say which of the two a line has.
    void readingTellsOutOfRangeFromNotANumber_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected"); // as Decimal4, for a number
        const int number = NumberReading::Number, none = NumberReading::NotANumber,
                  beyond = NumberReading::OutOfRange;
        const QString zeros50(50, QLatin1Char('0'));
        QTest::newRow("1e+41") << QVariant("1e+41") << beyond << "";
        QTest::newRow("1e+41 as a double") << QVariant(1e41) << beyond << "";
        QTest::newRow("1E39") << QVariant("1E39") << beyond << "";
        QTest::newRow("-1e+300") << QVariant("-1e+300") << beyond << "";
        QTest::newRow("exponent beyond any digits") << QVariant("1e99999999999") << beyond << "";
        QTest::newRow("41 integer digits") << QVariant("1" + QString(40, '0')) << beyond << "";
        QTest::newRow("infinite double")
            << QVariant(std::numeric_limits<double>::infinity()) << beyond << "";
        // Two limits are at work. 1e38 fits the exact form, so the kind is Number, but it is far
        // beyond a Decimal4 and converts to nothing; 1E39 above is already too large for the exact
        // form.
        QTest::newRow("1e38 is held") << QVariant("1e38") << number << "<none>";
        // A large exponent does not decide by itself: 0e999 is zero, and 1e-400 is far below half
        // a unit and rounds to zero, so neither is out of range.
        QTest::newRow("zero with a huge exponent") << QVariant("0e999") << number << "0";
        QTest::newRow("tiny is zero") << QVariant("1e-400") << number << "0";
        QTest::newRow("trailing zeros of any length") << QVariant("1." + zeros50) << number << "1";
        QTest::newRow("leading fraction zeros of any length")
            << QVariant("0." + zeros50 + "1") << number << "0";
        QTest::newRow("exponent form") << QVariant("2.5E+3") << number << "2500";
        // The text has to be read to its end before its size is judged: the trailing x makes it no
        // number, although 1e+41 alone is out of range.
        QTest::newRow("junk after an exponent") << QVariant("1e+41x") << none << "";
        QTest::newRow("junk after many digits")
            << QVariant("1" + QString(40, '0') + "x") << none << "";
        QTest::newRow("bare exponent") << QVariant("1e") << none << "";
        QTest::newRow("word") << QVariant("未定") << none << "";
        QTest::newRow("NaN double") << QVariant(std::nan("")) << none << "";
        QTest::newRow("NULL") << QVariant() << none << "";
        QTest::newRow("a date is no number") << QVariant(QDate(2026, 12, 15)) << none << "";
    }
    void readingTellsOutOfRangeFromNotANumber() {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        const NumberReading r = ExactDecimal::readValue(value);
        QCOMPARE(int(r.kind), kind);
        if (r.kind == NumberReading::Number)
            QCOMPARE(asText(Decimal4::fromExact(r.value)), expected);
        // fromVariant keeps no difference between the two refusals: it is empty for both, so a
        // caller that must explain the refusal needs readValue.
        QCOMPARE(ExactDecimal::fromVariant(value).has_value(), kind == NumberReading::Number);
    }
};

QTEST_GUILESS_MAIN(Decimal4Test)
#include "tst_Decimal4.moc"
