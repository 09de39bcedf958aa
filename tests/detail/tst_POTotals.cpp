// What the detail window says of a PO's lines as a whole: their number and the totals
// of 数量 and 金額 in exact decimals, with amounts grouped in thousands in the
// currency's decimals; and the line grid's numbers grouped, its stored text unchanged.

#include "PrintTestSupport.h"
#include "TestDb.h"
#include "UiTestSupport.h"
#include "detail/LineStore.h"
#include "detail/LineTotals.h"
#include "detail/POFrm.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/ValueLabel.h"

#include <QTest>

#include <memory>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QStringList line(const QString& quantity, const QString& price) {
    return {u("A"), u("品"), QString(), QString(), quantity, price, u("1")};
}

} // namespace

class POTotalsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakePrinting> m_printing;
    std::unique_ptr<RecordingSeam> m_seam;

    POFrm& shown(const QString& po) {
        POFrm& w = DefaultInstance<POFrm>::show(m_printing->parts());
        w.GetPOContents(po);
        return w;
    }
    static QString label(POFrm& w, const char* name) {
        auto* l = w.findChild<ValueLabel*>(u(name));
        return l ? l->text() : u("(none)");
    }

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-totals"));
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_seam = std::make_unique<RecordingSeam>();
    }
    void cleanup() {
        DefaultInstance<POFrm>::unload();
        m_seam.reset();
        m_printing.reset();
        m_env.reset();
    }

    void numbersAreGroupedInTheCurrencysDecimals_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("exactly");
        QTest::addColumn<QString>("shown");
        QTest::newRow("yen, whole") << "1234567"
                                    << "JPY" << true << "1,234,567";
        QTest::newRow("yen total rounds halves to even") << "2500.5"
                                                         << "JPY" << true << "2,500";
        QTest::newRow("yen total rounds up") << "2501.5"
                                             << "JPY" << true << "2,502";
        QTest::newRow("yen in Japanese") << "1000"
                                         << "円" << true << "1,000";
        QTest::newRow("dollars get two decimals") << "1234.5"
                                                  << "USD" << true << "1,234.50";
        QTest::newRow("dinar gets three") << "1.5"
                                          << "KWD" << true << "1.500";
        QTest::newRow("negative") << "-1234567.25"
                                  << "USD" << true << "-1,234,567.25";
        QTest::newRow("below a thousand") << "999"
                                          << "JPY" << true << "999";
        QTest::newRow("zero") << "0"
                              << "USD" << true << "0.00";
        QTest::newRow("a unit price keeps its decimals") << "12.5"
                                                         << "JPY" << false << "12.5";
        QTest::newRow("and gets the currency's at least") << "12.5"
                                                          << "USD" << false << "12.50";
        QTest::newRow("up to four") << "0.123456"
                                    << "USD" << false << "0.1235";
        QTest::newRow("no currency: its own decimals") << "1000.25"
                                                       << "" << true << "1,000.25";
        QTest::newRow("the largest amount") << "922337203685477.5807"
                                            << "USD" << false << "922,337,203,685,477.5807";
    }
    void numbersAreGroupedInTheCurrencysDecimals() {
        QFETCH(QString, value);
        QFETCH(QString, currency);
        QFETCH(bool, exactly);
        QFETCH(QString, shown);
        const auto v = ExactDecimal::parse(value);
        QVERIFY(v);
        QCOMPARE(GroupedNumber(*v, CurrencyDecimals(currency), exactly).value_or(u("-")), shown);
    }

    // Exact: 0.1 × 3 lines is 0.3, not 0.30000000000000004; each line's amount is
    // rounded to four decimals before it is added, as the sheet adds it.
    void totalsAreExactAndSkipWhatIsNoLine() {
        const LineTotals t =
            LineTotals::of({line(u("1"), u("0.1")), line(u("1"), u("0.1")), line(u("1"), u("0.1")),
                            line(u("3"), u("0.00005")), QStringList(7, QString())});
        QCOMPARE(t.lines, 4);
        QCOMPARE(GroupedNumber(*t.quantity, -1).value_or(u("-")), u("6"));
        // 0.3 + 0.0002 (0.00015 rounded halves to even).
        QCOMPARE(t.amount->toText(), u("0.3002"));
        // A line without price counts, with its quantity, and adds no amount.
        const LineTotals noPrice = LineTotals::of({line(u("2"), QString()), line(u("1"), u("5"))});
        QCOMPARE(noPrice.lines, 2);
        QCOMPARE(GroupedNumber(*noPrice.quantity, -1).value_or(u("-")), u("3"));
        QCOMPARE(noPrice.amount->toText(), u("5"));
        // Text that is no number makes the total unknown, not wrong.
        const LineTotals bad = LineTotals::of({line(u("x"), u("5")), line(u("1"), u("5"))});
        QVERIFY(!bad.quantity);
        QVERIFY(!bad.amount);
        QCOMPARE(LineCountText(bad), u("明細 2 行\u3000数量合計 －"));
        QCOMPARE(AmountTotalText(bad, u("JPY")), u("金額合計 －"));
    }

    // The window over a real database: the counts and totals under the case mark, the
    // grid's prices grouped in the PO's currency, the stored text as read.
    void theWindowShowsTheTotalsOfAllLines_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("listPrice");
        // 1975 × 1234.5 = 2,438,137.5, and 24 × 0.01: 2,438,137.74.
        QTest::newRow("yen") << "JPY"
                             << "金額合計 2,438,138 JPY"
                             << "1,234.5"
                             << "2,000";
        QTest::newRow("dollars") << "USD"
                                 << "金額合計 2,438,137.74 USD"
                                 << "1,234.50"
                                 << "2,000.00";
    }
    void theWindowShowsTheTotalsOfAllLines() {
        QFETCH(QString, currency);
        QFETCH(QString, amount);
        QFETCH(QString, price);
        QFETCH(QString, listPrice);
        m_env->header(CompleteHeader(u("P1"), {{u("通貨区分"), currency}}));
        // 25 lines: more than a sheet's page, all counted.
        for (int n = 1; n <= 25; ++n)
            m_env->line(u("P1"), n,
                        {{u("商品CD"), u("A%1").arg(n)},
                         {u("品名1"), u("品")},
                         {u("数量"), n == 1 ? 1975 : 1},
                         {u("下代"), n == 1 ? u("1234.5") : u("0.01")},
                         {u("上代"), 2000}});
        POFrm& w = shown(u("P1"));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(label(w, "LabLineCount"), u("明細 25 行\u3000数量合計 1,999"));
        QCOMPARE(label(w, "LabAmountTotal"), amount);
        LineStore& store = w.lineStore();
        QCOMPARE(store.data(store.index(0, LineStore::Quantity)).toString(), u("1,975"));
        QCOMPARE(store.data(store.index(0, LineStore::CostPrice)).toString(), price);
        QCOMPARE(store.data(store.index(0, LineStore::ListPrice)).toString(), listPrice);
        // What the checks and the sheet read stays as stored.
        QCOMPARE(store.cell(0, LineStore::CostPrice), u("1234.5"));
        QCOMPARE(store.data(store.index(0, LineStore::CostPrice), Qt::EditRole).toString(),
                 u("1234.5"));
        VERIFY_NOTHING_CUT_OFF(&w);
    }
};

QTEST_MAIN(POTotalsTest)
#include "tst_POTotals.moc"
