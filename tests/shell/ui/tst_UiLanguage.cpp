/*
 * Checks that Qt's own texts and the date picker's calendar come out in Japanese once
 * InstallUiLanguage() has run, while the process itself runs under another locale. QTest calls
 * initTestCase before the other slots, so they all rest on the application-wide state it sets up.
 * One test looks texts up by context and source; the others build real widgets and read back what
 * these would show.
 */
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

// Run in an English and in the C locale: the windows' language does not follow the
// process's.
class UiLanguageTest : public QObject {
    Q_OBJECT

    static bool japanese(const QString& s) {
        // One kana (U+3040 to U+30FF) or one ideograph (U+4E00 to U+9FFF) is enough, so a text
        // mixing "コピー" with a Latin shortcut letter passes, while "Look in:" and an empty string
        // do not.
        return std::any_of(s.begin(), s.end(), [](QChar c) {
            return (c.unicode() >= 0x3040 && c.unicode() <= 0x30ff) ||
                   (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
        });
    }

private slots:
    void initTestCase() {
        // Under a Japanese system locale the later tests could pass without the install doing
        // anything. A failure in initTestCase makes QTest skip the test functions.
        QVERIFY2(QLocale::system().language() != QLocale::Japanese,
                 "the test must run under a non-Japanese locale");
        QVERIFY2(InstallUiLanguage(), "Qt's Japanese translations (qt6-translations-l10n)");
    }

    void qtsOwnTextsAreJapanese_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("folder picker") << "QFileDialog"
                                       << "Look in:";
        QTest::newRow("picker's cancel") << "QPlatformTheme"
                                         << "Cancel";
        QTest::newRow("text box menu") << "QLineEdit"
                                       << "&Copy";
    }
    void qtsOwnTextsAreJapanese() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        // translate() returns the source text when it finds no translation, so a missing entry
        // arrives here as English and fails below. The toLatin1() temporaries live until the end
        // of the full expression, which keeps both pointers valid during the call.
        const QString shown = QCoreApplication::translate(context.toLatin1().constData(),
                                                          source.toLatin1().constData());
        QVERIFY2(japanese(shown), qPrintable(shown));
    }

    void aTextBoxMenuSpeaksJapanese() {
        QLineEdit box;
        box.setText(QStringLiteral("PO-2026-0001"));
        // The caller owns this menu. Declared after box, it is destroyed before it.
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator())
                texts << a->text();
        }
        // With no texts the loop below would check nothing and still pass.
        QVERIFY(!texts.isEmpty());
        for (const QString& t : texts)
            QVERIFY2(japanese(t), qPrintable(texts.join(QStringLiteral(", "))));
    }

    void theCalendarHasJapaneseNamesAndWeeksFromSunday() {
        QWidget w;
        QDateEdit* picker = TwipsBuilder(&w).datePicker("DTFDate", {0, 0, 1575, 375});
        picker->setDate(QDate(2026, 12, 18));
        QCalendarWidget* calendar = picker->calendarWidget();
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(calendar->locale().monthName(12), QStringLiteral("12月"));
        // Found by the object name Qt gives its inner button; a null result must stop the test
        // before the dereference.
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("12月"));
        // The header row of the month: Sunday first, in Japanese.
        auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        const QAbstractItemModel* m = view->model();
        // When week numbers are shown they take column 0 and Sunday moves to column 1. Saturday is
        // six columns on, so 6 or 7.
        const int first =
            calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
        QCOMPARE(m->data(m->index(0, first)).toString(), QStringLiteral("日"));
        QCOMPARE(m->data(m->index(0, first + 6)).toString(), QStringLiteral("土"));
        // The picker's own text stays as the windows write dates.
        QCOMPARE(picker->text(), QStringLiteral("2026/12/18"));
    }
};

QTEST_MAIN(UiLanguageTest)
#include "tst_UiLanguage.moc"
