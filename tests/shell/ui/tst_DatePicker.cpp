#include "UiTestSupport.h"
#include "shell/ui/DatePicker.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QDateEdit>
#include <QTest>
#include <QToolTip>

#include <memory>

Q_DECLARE_METATYPE(QDateTimeEdit::Section)

namespace {

// A window in the tool's font with one picker, as the windows make it, holding
// 2025/03/15.
struct Window {
    Window() : w(std::make_unique<QWidget>()) {
        ApplyUiFont(w.get());
        w->setFixedSize(TwipsSize(2400, 600));
        picker = TwipsBuilder(w.get()).datePicker("DTFDate", {120, 120, 1575, 375});
        picker->setDate(QDate(2025, 3, 15));
        w->show();
        picker->setFocus();
    }
    std::unique_ptr<QWidget> w;
    QDateEdit* picker;
};

} // namespace

class DatePickerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallUiFont(); }

    // A whole date typed with the cursor in any part is the date the box holds; a
    // few digits still edit the part under the cursor.
    void typedDatesAreWhatTheBoxHolds_data() {
        QTest::addColumn<QDateTimeEdit::Section>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("holds");
        const struct {
            const char* name;
            QDateTimeEdit::Section from;
            const char* typed;
            QDate holds;
        } cases[] = {
            {"whole date from the year", QDateTimeEdit::YearSection, "2026/12/20", {2026, 12, 20}},
            {"whole date from the month",
             QDateTimeEdit::MonthSection,
             "2026/12/20",
             {2026, 12, 20}},
            {"whole date from the day", QDateTimeEdit::DaySection, "2026/12/20", {2026, 12, 20}},
            {"the ISO form", QDateTimeEdit::DaySection, "2026-12-31", {2026, 12, 31}},
            {"one-digit month and day", QDateTimeEdit::MonthSection, "2027/1/5", {2027, 1, 5}},
            {"no separators", QDateTimeEdit::DaySection, "20261220", {2026, 12, 20}},
            {"year and month only: the day kept",
             QDateTimeEdit::DaySection,
             "2026/12",
             {2026, 12, 15}},
            {"a kept day cut to the month", QDateTimeEdit::DaySection, "2026/02", {2026, 2, 15}},
            {"a second date replaces the first",
             QDateTimeEdit::DaySection,
             "2026/12/202027/01/04",
             {2027, 1, 4}},
            {"a day alone", QDateTimeEdit::DaySection, "20", {2025, 3, 20}},
            {"a month alone", QDateTimeEdit::MonthSection, "11", {2025, 11, 15}},
        };
        for (const auto& c : cases)
            QTest::newRow(c.name) << c.from << QString::fromLatin1(c.typed) << c.holds;
    }
    void typedDatesAreWhatTheBoxHolds() {
        QFETCH(QDateTimeEdit::Section, from);
        QFETCH(QString, typed);
        QFETCH(QDate, holds);
        Window win;
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        // As a click or Tab leaves it: the part selected.
        win.picker->setSelectedSection(from);
        QTest::keyClicks(win.picker, typed);
        QCOMPARE(win.picker->date(), holds);
        QCOMPARE(win.picker->text(), holds.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(static_cast<DatePicker*>(win.picker)->refusal(), QString());
    }

    // A key that would make no date is refused where it is typed: the box keeps the
    // date typed so far and says why beside itself.
    void keysThatMakeNoDateAreRefusedVisibly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("holds");
        QTest::addColumn<QString>("says");
        QTest::newRow("month 13") << "2026/13" << QDate(2026, 1, 15) << "13 月という月はありません";
        QTest::newRow("February 30")
            << "2026/02/30" << QDate(2026, 2, 3) << "2026/02/30 という日付はありません";
        QTest::newRow("before the pickers' range")
            << "1500/01/01" << QDate(2025, 3, 15) << "1601/01/01 から 9999/12/31 まで";
        // What follows a refused key is refused with it, not typed into a part.
        QTest::newRow("after a refused key")
            << "2026/13/20" << QDate(2026, 1, 15) << "13 月という月はありません";
    }
    void keysThatMakeNoDateAreRefusedVisibly() {
        QFETCH(QString, typed);
        QFETCH(QDate, holds);
        QFETCH(QString, says);
        Window win;
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        win.picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(win.picker, typed);
        QCOMPARE(win.picker->date(), holds);
        auto* picker = static_cast<DatePicker*>(win.picker);
        QVERIFY2(picker->refusal().contains(says), qPrintable(picker->refusal()));
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(says), qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }

    // Backspace steps back through what was typed; below four digits the box holds
    // its date from before, until a year is whole again.
    void backspaceStepsBackThroughTheTypedDate() {
        Window win;
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        win.picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(win.picker, "2026/12/21");
        QTest::keyClick(win.picker, Qt::Key_Backspace);
        QTest::keyClicks(win.picker, "0");
        QCOMPARE(win.picker->date(), QDate(2026, 12, 20));
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(win.picker, Qt::Key_Backspace);
        QCOMPARE(win.picker->date(), QDate(2025, 3, 15));
        QTest::keyClicks(win.picker, "7");
        QCOMPARE(win.picker->date(), QDate(2027, 3, 15));
    }

    // A locked picker takes no typing at all.
    void aReadOnlyPickerIgnoresTyping() {
        Window win;
        win.picker->setReadOnly(true);
        QTest::keyClicks(win.picker, "2026/12/20");
        QCOMPARE(win.picker->date(), QDate(2025, 3, 15));
    }
};

QTEST_MAIN(DatePickerTest)
#include "tst_DatePicker.moc"
