/*
 * Builds a form that passes EntryChecks::firstFailure, then spoils one part at a time and checks
 * which failure comes back. complete() is the common starting point: tests empty its fields
 * through member pointers or swap its lines, and expect either no failure or a check number with
 * its text. Numbers 1 to 17 belong to the header fields and 18 to the lines. isNumeric is tested
 * by itself at the end.
 */
#include "detail/EntryChecks.h"

#include <QTest>

namespace {

using Field = QString EntryFields::*;

// Cells in column order: product code, name, second name, customer code, quantity, cost price,
// list price. The second name is empty because a line passes without it. lineCheck_data replaces
// cells by these positions, so the order must not change.
QStringList completeLine() {
    return {QStringLiteral("P-1"), QStringLiteral("シャツ"), QString(),
            QStringLiteral("C-9"), QStringLiteral("10"),     QStringLiteral("1.5"),
            QStringLiteral("3")};
}

// Every checked field filled and one complete line: printable.
EntryFields complete() {
    EntryFields f;
    // Pointers to members let one loop fill fields of different names. Any non-empty text
    // satisfies the checks, so "x" serves for codes, names and choices alike. A field that gains a
    // check has to be listed here, or completeFormPasses fails.
    for (Field m :
         {&EntryFields::txtTKICD,      &EntryFields::txtTokui,      &EntryFields::txtTanTouCD,
          &EntryFields::txtTanTou,     &EntryFields::txtNouhinE,    &EntryFields::txtNouHinC,
          &EntryFields::txtNouhinADE,  &EntryFields::txtNouhinADE1, &EntryFields::txtNouhinADC,
          &EntryFields::txtNouhinADC1, &EntryFields::txtSeikyuCD,   &EntryFields::txtSeikyu,
          &EntryFields::ComNKT,        &EntryFields::ComNHH,        &EntryFields::ComUS,
          &EntryFields::ComU,          &EntryFields::ComTN,         &EntryFields::ComTK,
          &EntryFields::ComHKT,        &EntryFields::ComSST,        &EntryFields::txtKK1,
          &EntryFields::txtKK2,        &EntryFields::txtKK3,        &EntryFields::txtKK4,
          &EntryFields::txtKK5}) {
        f.*m = QStringLiteral("x");
    }
    f.lines = {completeLine()};
    return f;
}

// Each of these three groups is covered by a single check that fails only when all its fields are
// empty. A test that wants the failure must therefore empty the whole group.
const QList<Field> deliveryNames = {&EntryFields::txtNouhinE, &EntryFields::txtNouHinC};
const QList<Field> deliveryAddress = {&EntryFields::txtNouhinADE, &EntryFields::txtNouhinADE1,
                                      &EntryFields::txtNouhinADC, &EntryFields::txtNouhinADC1};
const QList<Field> route = {&EntryFields::txtKK1, &EntryFields::txtKK2, &EntryFields::txtKK3,
                            &EntryFields::txtKK4, &EntryFields::txtKK5};

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace and before
// the first addColumn that uses these types.
Q_DECLARE_METATYPE(QList<Field>)
Q_DECLARE_METATYPE(QVector<QStringList>)

class tst_EntryChecks : public QObject {
    Q_OBJECT
private slots:
    // The ground for the other tests: if the untouched form failed here, a failure seen after
    // emptying a field would prove nothing about that field.
    void completeFormPasses() { QVERIFY(!EntryChecks::firstFailure(complete())); }

    void eachFieldCheckFiresAloneWithItsText_data() {
        QTest::addColumn<QList<Field>>("emptied");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        auto row = [](const char* tag, QList<Field> fields, int n, const char* text) {
            QTest::newRow(tag) << fields << n << QString::fromUtf8(text);
        };
        // The number also gives the precedence: when several checks fail, the lower one is
        // reported, as firstFailingCheckWins shows with 4 against 16.
        row("customer code", {&EntryFields::txtTKICD}, 1, "得意先CDを入れてください.");
        row("customer name", {&EntryFields::txtTokui}, 2, "得意先名を入れてください.");
        row("person code", {&EntryFields::txtTanTouCD}, 3, "担当者CDを入れてください.");
        row("person", {&EntryFields::txtTanTou}, 4, "担当者を入れてください.");
        row("delivery names", deliveryNames, 5, "納品先を入れてください.");
        row("delivery address", deliveryAddress, 6, "納品先住所を入れてください.");
        row("billing code", {&EntryFields::txtSeikyuCD}, 7, "請求先CDを入れてください.");
        row("billing name", {&EntryFields::txtSeikyu}, 8, "請求先を入れてください.");
        row("delivery form", {&EntryFields::ComNKT}, 9, "納品形態を入れてください.");
        row("shipping", {&EntryFields::ComNHH}, 10, "出荷方法指定を入れてください.");
        row("freight charge", {&EntryFields::ComUS}, 11, "客先への運賃請求を入れてください.");
        row("freight terms", {&EntryFields::ComU}, 12, "運賃を入れてください.");
        row("price basis", {&EntryFields::ComTN}, 13, "建値を入れてください.");
        row("currency", {&EntryFields::ComTK}, 14, "決済通貨を入れてください.");
        row("sales form", {&EntryFields::ComHKT}, 15, "販売形態を入れてください.");
        row("consolidation", {&EntryFields::ComSST}, 16, "商品の集積地を入れてください.");
        row("route", route, 17, "決済経路を入れてください.");
    }
    void eachFieldCheckFiresAloneWithItsText() {
        QFETCH(QList<Field>, emptied);
        QFETCH(int, number);
        QFETCH(QString, message);
        EntryFields f = complete();
        // For a group this empties every member, such as all five route fields for check 17; one
        // field left filled would let the form pass.
        for (Field m : emptied) {
            f.*m = QString();
        }
        const auto failed = EntryChecks::firstFailure(f);
        // Ends the test when nothing failed, because the result is dereferenced in the next lines.
        QVERIFY(failed);
        QCOMPARE(failed->number, number);
        QCOMPARE(failed->message, message);
    }

    void firstFailingCheckWins() {
        // Everything empty: only the customer code is reported.
        const auto failed = EntryChecks::firstFailure(EntryFields{});
        QVERIFY(failed);
        QCOMPARE(failed->message, QStringLiteral("得意先CDを入れてください."));
        // A later field empty too does not hide an earlier one.
        EntryFields f = complete();
        // The consolidation point is check 16 and the person check 4. Clearing the later one first
        // shows that the order of the checks decides, not the order in which the fields were
        // emptied.
        f.ComSST.clear();
        f.txtTanTou.clear();
        QCOMPARE(EntryChecks::firstFailure(f)->number, 4);
    }

    // Empty means no characters at all. One plain space, one full-width space and two spaces each
    // count as filled, so the checks must not trim the text first.
    void blanksAreContent() {
        EntryFields f = complete();
        f.txtTKICD = QStringLiteral(" ");
        f.txtTokui = QStringLiteral("　");
        f.ComUS = QStringLiteral("  ");
        QVERIFY(!EntryChecks::firstFailure(f));
    }

    void oneLineOfAGroupIsEnough_data() {
        QTest::addColumn<QList<Field>>("group");
        QTest::addColumn<int>("kept");
        // One row for each field that stays filled: 2 names, 4 address fields and 5 route fields
        // make 11 rows. Row "route 2" keeps just txtKK3.
        for (int i = 0; i < deliveryNames.size(); ++i) {
            QTest::addRow("delivery name %d", i) << deliveryNames << i;
        }
        for (int i = 0; i < deliveryAddress.size(); ++i) {
            QTest::addRow("delivery address %d", i) << deliveryAddress << i;
        }
        for (int i = 0; i < route.size(); ++i) {
            QTest::addRow("route %d", i) << route << i;
        }
    }
    void oneLineOfAGroupIsEnough() {
        QFETCH(QList<Field>, group);
        QFETCH(int, kept);
        EntryFields f = complete();
        for (int i = 0; i < group.size(); ++i) {
            if (i != kept) {
                f.*group[i] = QString();
            }
        }
        QVERIFY(!EntryChecks::firstFailure(f));
    }

    void lineCheck_data() {
        QTest::addColumn<QVector<QStringList>>("lines");
        QTest::addColumn<bool>("passes");
        const QStringList ok = completeLine();
        // Works on a copy of the complete line, so each row differs from it in exactly the cells
        // named. with(4, {}) is a line whose quantity alone is empty.
        auto with = [&](int column, const QString& text) {
            QStringList l = ok;
            l[column] = text;
            return l;
        };
        QTest::newRow("one complete line") << QVector<QStringList>{ok} << true;
        QTest::newRow("no lines at all") << QVector<QStringList>{} << false;
        QTest::newRow("the empty row of a fresh form")
            << QVector<QStringList>{QStringList(7, QString())} << false;
        // One complete line anywhere is enough, before or after an incomplete one; the incomplete
        // line is not reported.
        QTest::newRow("incomplete then complete") << QVector<QStringList>{with(1, {}), ok} << true;
        QTest::newRow("complete then incomplete") << QVector<QStringList>{ok, with(0, {})} << true;
        QTest::newRow("every line lacks a name")
            << QVector<QStringList>{with(1, {}), with(1, {})} << false;
        QTest::newRow("no product code") << QVector<QStringList>{with(0, {})} << false;
        QTest::newRow("quantity empty") << QVector<QStringList>{with(4, {})} << false;
        QTest::newRow("cost price not a number")
            << QVector<QStringList>{with(5, QStringLiteral("abc"))} << false;
        QTest::newRow("list price blank")
            << QVector<QStringList>{with(6, QStringLiteral("  "))} << false;
        // Column 2 is already empty in completeLine(), so emptying column 3 as well covers both
        // exemptions in one row.
        QTest::newRow("name 2 and customer code are not looked at")
            << QVector<QStringList>{with(3, {})} << true;
        QTest::newRow("blank-padded and signed numbers")
            << QVector<QStringList>{with(4, QStringLiteral(" -3 ")), with(5, QStringLiteral("+.5"))}
            << true;
        // With two cells, columns 2 to 6 do not exist. The missing quantity and prices must fail
        // the line, not be read past the end of the list.
        QTest::newRow("short row counts missing cells as empty")
            << QVector<QStringList>{{QStringLiteral("P"), QStringLiteral("N")}} << false;
    }
    void lineCheck() {
        QFETCH(QVector<QStringList>, lines);
        QFETCH(bool, passes);
        EntryFields f = complete();
        f.lines = lines;
        const auto failed = EntryChecks::firstFailure(f);
        // The result is empty when the form passes, so its negation is the pass flag. The header
        // comes from complete(), which leaves the line check, number 18, as the one that can fail.
        QCOMPARE(!failed, passes);
        if (failed) {
            QCOMPARE(failed->number, 18);
            QCOMPARE(failed->message, QStringLiteral("海外生産管理ファイルの明細内容がありません"));
        }
    }

    void numericText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("integer") << "12" << true;
        QTest::newRow("decimal") << "12.25" << true;
        // A point needs a digit on at least one side: ".5" and "5." are numbers, a lone point is
        // not.
        QTest::newRow("leading point") << ".5" << true;
        QTest::newRow("trailing point") << "5." << true;
        QTest::newRow("negative with blanks") << "  -7 " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("sign only") << "-" << false;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("inner blank") << "1 2" << false;
        QTest::newRow("letters") << "12a" << false;
        // As the sheet reads numbers: a number too large is still a number (the sheet
        // then says it is out of range), and so is a small one a float column gives.
        QTest::newRow("too large") << "1e+41" << true;
        QTest::newRow("float column's small value") << "1e-05" << true;
        QTest::newRow("exponent with a point") << "1.5E3" << true;
        // An exponent needs digits after the letter and a number in front of it, so "1e" and "e5"
        // both fail while "1.5E3" passes.
        QTest::newRow("bare exponent") << "1e" << false;
        QTest::newRow("exponent only") << "e5" << false;
        QTest::newRow("junk after an exponent") << "1e+41x" << false;
    }
    void numericText() {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(EntryChecks::isNumeric(text), numeric);
    }
};

QTEST_APPLESS_MAIN(tst_EntryChecks)
#include "tst_EntryChecks.moc"
