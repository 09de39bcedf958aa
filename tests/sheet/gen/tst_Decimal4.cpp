#include "Decimal4.h"

#include <QTest>

Q_DECLARE_METATYPE(QVariant)

class Decimal4Test : public QObject {
    Q_OBJECT

    static QString asText(const std::optional<Decimal4>& d) {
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
        QTest::newRow("half to even, up") << "1.23455"
                                          << "1.2346";
        QTest::newRow("half to even, stays") << "1.23445"
                                             << "1.2344";
        QTest::newRow("above half") << "1.234451"
                                    << "1.2345";
        QTest::newRow("negative half stays even") << "-2.00005"
                                                  << "-2";
        QTest::newRow("negative half rounds away") << "-2.00015"
                                                   << "-2.0002";
        QTest::newRow("half of the smallest unit") << "0.00005"
                                                   << "0";
        QTest::newRow("long fraction") << "0.333333333333333333333333"
                                       << "0.3333";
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
        QTest::newRow("more decimals than four in both")
            << QVariant("1.00005") << QVariant("1.00005") << "1.0001";
        QTest::newRow("largest amounts")
            << QVariant("99999999999999.9999") << QVariant(1) << "99999999999999.9999";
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
        const auto d = product ? Decimal4::fromExact(*product) : std::nullopt;
        QCOMPARE(asText(d), expected);
    }

    void sumsOverflowInsteadOfWrapping() {
        const auto max = Decimal4::fromUnits(std::numeric_limits<qint64>::max());
        QVERIFY(!max.plus(Decimal4::fromUnits(1)));
        QCOMPARE(max.plus(Decimal4::fromUnits(-1))->units(),
                 std::numeric_limits<qint64>::max() - 1);
        const auto a = *Decimal4::parse(u"0.1");
        const auto b = *Decimal4::parse(u"0.2");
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
};

QTEST_GUILESS_MAIN(Decimal4Test)
#include "tst_Decimal4.moc"
