/*
 * Drives the PO search dialog through its own widgets and checks which POs end up in the result
 * list. Every test starts from the rows that init writes to a fresh database. It opens the dialog,
 * sets a customer and perhaps dates, clicks CmdOK and reads the list window back with
 * listedPONumbers. Dialog and list are reached through DefaultInstance, so they outlive a test
 * unless cleanup unloads them. Message boxes go to a recording seam, where a test can count and
 * read them.
 */
#include "UiTestSupport.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "search/RowStore.h"
#include "shell/Common.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/Twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Finds a control by its object name. A wrong name or type ends the whole run through qFatal
// instead of failing one test, so callers use the pointer without a null check.
template <class T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Reads the PO number column from top to bottom, so a comparison also checks the order. A list
// that was never opened gives the marker "<no list>", which differs from a search that found
// nothing: that leaves one blank row and gives one empty string.
QStringList listedPONumbers() {
    QStringList out;
    POListFrm* list = DefaultInstance<POListFrm>::ifLoaded();
    if (!list)
        return {QStringLiteral("<no list>")};
    for (int r = 0; r < list->rowStore()->rowCount(); ++r)
        out << list->rowStore()->text(r, RowStore::ColPONumber);
    return out;
}

} // namespace

class POSearchFrmTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // Answers the boxes of the list a search fills (one that found nothing says so).
    std::unique_ptr<RecordingSeam> m_seam;
    // Nothing here prints: the dialog and the list get no parts, only the office's
    // start, counted.
    int m_prestarts = 0;

    // Adds one PO header row. Name and flag are variants so that a test can store a null, an empty
    // text or a number, which the dialog has to tell apart. Call it before open(), because the
    // dialog reads its customers while it opens.
    void po(const char* number, const char* code, const QVariant& name, const char* date,
            const QVariant& flag) {
        m_env->header({{"PO番号", number},
                       {"得意先CD", code},
                       {"得意先名", name},
                       {"PO発行日", date},
                       {"伝票抽出", flag}});
    }

    // Shows the dialog with no printing parts and a start callback that only counts. The count
    // lets a test prove that a refused search never got as far as that start.
    POSearchFrm& open() {
        return DefaultInstance<POSearchFrm>::show(WindowPrinting{{}, [this] { ++m_prestarts; }});
    }
    // Sets the text as if typed, without picking an entry, so the dialog itself must work out the
    // customer. The click is handled before this returns and the list can be read at once. The
    // dialog goes only when events run again, so its controls may still be read until then.
    void search(POSearchFrm& w, const QString& text) {
        child<QComboBox>(w, "ComTKI")->setEditText(text);
        QTest::mouseClick(child<QPushButton>(w, "CmdOK"), Qt::LeftButton);
    }

private slots:
    // Runs before each test function and again for each data row, so rows added by one test are
    // gone in the next.
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-posearchfrm"));
        m_seam = std::make_unique<RecordingSeam>();
        m_prestarts = 0;
        // C01's POs go in out of number order, so a sorted result cannot come from insertion
        // order. Their flags cover 0, null and 1, and their dates run from 2026-11-01 to
        // 2026-12-20.
        po("P103", "C01", "ABC", "2026-12-10", 0);
        po("P101", "C01", "ABC", "2026-12-01", QVariant());
        po("P102", "C01", "ABC", "2026-11-01", 1);
        po("P104", "C01", "ABC", "2026-12-20", 0);
        // Code and name run together to the same text "C10X".
        po("P201", "C1", "0X", "2026-12-01", 0);
        po("P301", "C10", "X", "2026-12-01", 0);
        // Everything extracted: not offered.
        po("P401", "C40", "済み社", "2026-12-01", 1);
        // Flag 2 counts as extracted just as 1 does: C40 must be missing from the entries.
        po("P402", "C40", "済み社", "2026-12-02", 2);
        po("P501", "C50", "日本商事", "2026-12-03", 0);
    }
    // The windows go first, while the seam can still answer a box and the database still exists.
    // Either window may already be unloaded, or never have been opened.
    void cleanup() {
        DefaultInstance<POSearchFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        m_seam.reset();
        m_env.reset();
    }

    void loadOffersCustomersWithPOsLeftAndResetsTheDates() {
        POSearchFrm& w = open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* com = child<QComboBox>(w, "ComTKI");
        QStringList entries;
        for (int i = 0; i < com->count(); ++i)
            entries << com->itemText(i);
        // In the order the database gives them (SQLite's grouping sorts).
        QCOMPARE(entries, (QStringList{"C01ABC", "C10X", "C10X", "C50日本商事"}));
        // No customer is chosen beforehand, so a click on CmdOK straight after opening searches
        // nothing.
        QCOMPARE(com->currentText(), QString());
        QCOMPARE(com->currentIndex(), -1);
        QVERIFY(com->isEditable());

        QVERIFY(!child<QCheckBox>(w, "ChkDate")->isChecked());
        QVERIFY(!child<QFrame>(w, "FrameDate")->isVisible());
        auto* from = child<QDateEdit>(w, "DTFDate");
        auto* to = child<QDateEdit>(w, "DTTDate");
        // The range starts out as the last 31 days up to today. Opened on 2026-12-31, it would run
        // from 2026-11-30 to 2026-12-31.
        QCOMPARE(from->date(), QDate::currentDate().addDays(-31));
        QCOMPARE(to->date(), QDate::currentDate());
        for (QDateEdit* d : {from, to}) {
            QVERIFY(d->calendarPopup());
            // QDateEdit's own earliest date is in 1752, so the dialog has to set this minimum
            // itself.
            QCOMPARE(d->minimumDate(), QDate(1601, 1, 1));
            QCOMPARE(d->maximumDate(), QDate(9999, 12, 31));
        }
        QCOMPARE(gConnected, qint16(0));
    }

    void aLongCustomerShowsFromItsCodeAndFitsTheList() {
        po("P601", "C60", "とても長い名前の国際アパレル貿易株式会社 東京本社", "2026-12-03", 0);
        POSearchFrm& w = open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* com = child<QComboBox>(w, "ComTKI");
        const int i = com->findText("C60とても長い名前の国際アパレル貿易株式会社 東京本社");
        QVERIFY(i >= 0);
        com->setCurrentIndex(i);
        // A line edit normally leaves its cursor at the end of a new text and scrolls there, which
        // would hide the code. Position 0 keeps the start in view.
        QCOMPARE(com->lineEdit()->cursorPosition(), 0);
        // What the box cannot show is its tooltip.
        QCOMPARE(com->lineEdit()->toolTip(), com->itemText(i));
        // The popup must be wide enough for the longest entry even though the box is narrower.
        QVERIFY(com->view()->minimumWidth() >=
                com->view()->fontMetrics().horizontalAdvance(com->itemText(i)));
    }

    void layoutFollowsTheDesign() {
        POSearchFrm& w = open();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // As wide as designed; taller where the font needs more than the twips give.
        QCOMPARE(w.width(), Twips(2925));
        QVERIFY(w.height() >= Twips(2940));
        QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QStringLiteral("得意先"));
        QCOMPARE(child<QCheckBox>(w, "ChkDate")->text(), QStringLiteral("日付"));
        QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("から"));
        QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("まで"));
        QCOMPARE(child<QPushButton>(w, "CmdOK")->text(), QStringLiteral("検索"));
        // The four numbers are left, top, width and height, measured from the control's parent:
        // ComTKI's are inside Frame2, those of the dates and their labels inside FrameDate.
        VERIFY_TWIPS(child<QWidget>(w, "Frame2"), 120, 120, 2655, 735);
        VERIFY_TWIPS(child<QWidget>(w, "ComTKI"), 120, 240, 2415, 300);
        VERIFY_TWIPS(child<QWidget>(w, "ChkDate"), 120, 960, 735, 255);
        VERIFY_TWIPS(child<QWidget>(w, "FrameDate"), 120, 1320, 2175, 855);
        VERIFY_TWIPS(child<QWidget>(w, "DTFDate"), 0, 120, 1575, 375);
        VERIFY_TWIPS(child<QWidget>(w, "Label1"), 1680, 240, 375, 255);
        VERIFY_TWIPS(child<QWidget>(w, "DTTDate"), 0, 480, 1575, 375);
        VERIFY_TWIPS(child<QWidget>(w, "Label2"), 1680, 480, 375, 255);
        VERIFY_TWIPS(child<QWidget>(w, "CmdOK"), 120, 2280, 2175, 495);
        // Keyboard focus is only reported for an active window, hence the wait for activation
        // above.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "CmdOK"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "ChkDate"));
        // Ticking the box brings the date range into view, so the two layout checks below cover it
        // as well.
        QTest::mouseClick(child<QCheckBox>(w, "ChkDate"), Qt::LeftButton);
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
    }

    void dateCheckBoxShowsAndHidesTheRange() {
        POSearchFrm& w = open();
        auto* chk = child<QCheckBox>(w, "ChkDate");
        auto* frame = child<QFrame>(w, "FrameDate");
        QTest::mouseClick(chk, Qt::LeftButton);
        QVERIFY(frame->isVisible());
        QTest::mouseClick(chk, Qt::LeftButton);
        QVERIFY(!frame->isVisible());
    }

    void emptyTextDoesNothing() {
        POSearchFrm& w = open();
        QTest::mouseClick(child<QPushButton>(w, "CmdOK"), Qt::LeftButton);
        // Lets events run, so that a dialog wrongly set to close later would be gone before the
        // next check.
        QTest::qWait(10);
        QVERIFY(DefaultInstance<POSearchFrm>::isLoaded());
        QVERIFY(w.isVisible());
        QVERIFY(!DefaultInstance<POListFrm>::isLoaded());
        QCOMPARE(m_prestarts, 0);
    }

    // A code or a name typed in full that one customer has selects that customer, as
    // if picked from the list, and searches it.
    void aCodeOrANameTypedInFullSearchesThatCustomer_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("a code") << "C50"
                                << "C50日本商事" << QStringList{"P501"};
        QTest::newRow("a name") << "日本商事"
                                << "C50日本商事" << QStringList{"P501"};
        // With an empty name the entry is the bare code, so what is typed already equals the
        // entry.
        QTest::newRow("a code whose name is empty") << "C90"
                                                    << "C90" << QStringList{"P901"};
        // The listed entry comes before a code that happens to read the same.
        QTest::newRow("an entry before a code") << "C10X"
                                                << "C10X" << QStringList{"P201"};
    }
    void aCodeOrANameTypedInFullSearchesThatCustomer() {
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QFETCH(QStringList, listed);
        po("P901", "C90", "", "2026-12-01", 0);
        POSearchFrm& w = open();
        auto* com = child<QComboBox>(w, "ComTKI");
        search(w, typed);
        // Both the text and the selected index must have moved to the entry; replacing the text
        // alone would not select the customer.
        QCOMPARE(com->currentText(), entry);
        QCOMPARE(com->itemText(com->currentIndex()), entry);
        QCOMPARE(listedPONumbers(), listed);
        QCOMPARE(m_seam->boxes.size(), size_t(0));
        // The dialog closes through the event loop, so the combo box must not be touched from here
        // on.
        QTRY_VERIFY(!DefaultInstance<POSearchFrm>::isLoaded());
    }

    // A text that names no customer, or a code or name that several have, gets a
    // message and no search: the dialog stays with the text selected to correct, and
    // a list already open keeps its search, ticks and all, untouched.
    void aTextNamingNoSingleCustomerIsSaidAndSearchesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("says");
        // One letter short of the entry C01ABC: neither a partial match nor completion may turn it
        // into that customer.
        QTest::newRow("unknown") << "C01AB"
                                 << "「C01AB」という得意先は";
        QTest::newRow("a code's start") << "C5"
                                        << "「C5」という得意先は";
        QTest::newRow("a code with two names") << "C70"
                                               << "得意先CD「C70」の得意先は 2 件";
        QTest::newRow("a name with two codes") << "同名社"
                                               << "得意先名「同名社」の得意先は 2 件";
    }
    void aTextNamingNoSingleCustomerIsSaidAndSearchesNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, says);
        // C70 has two names, and one name belongs to both C80 and C81, which gives the count of 2
        // in either message.
        po("P701", "C70", "甲", "2026-12-01", 0);
        po("P702", "C70", "乙", "2026-12-01", 0);
        po("P801", "C80", "同名社", "2026-12-01", 0);
        po("P802", "C81", "同名社", "2026-12-01", 0);
        {
            // Unknown before any list: none is opened.
            POSearchFrm& w = open();
            search(w, typed);
            QCOMPARE(m_seam->boxes.size(), size_t(1));
            QCOMPARE(m_seam->boxes[0].kind, QStringLiteral("inform"));
            QVERIFY2(m_seam->boxes[0].text.contains(says), qPrintable(m_seam->boxes[0].text));
            QVERIFY(!DefaultInstance<POListFrm>::isLoaded());
            QCOMPARE(m_prestarts, 0);
            QVERIFY(DefaultInstance<POSearchFrm>::isLoaded() && w.isVisible());
            auto* com = child<QComboBox>(w, "ComTKI");
            QCOMPARE(com->currentText(), typed);
            // The whole text is selected, so the next key typed replaces it.
            QCOMPARE(com->lineEdit()->selectedText(), typed);
        }
        // A list from an earlier search, one row ticked.
        DefaultInstance<POSearchFrm>::unload();
        search(open(), QStringLiteral("C50日本商事"));
        POListFrm* list = DefaultInstance<POListFrm>::ifLoaded();
        QVERIFY(list);
        list->rowStore()->setTicked(0, RowStore::ColPrint, true);
        const QString title = list->windowTitle();
        // Forgets the first message, so the count of 1 below belongs to the second refused search
        // alone.
        m_seam->boxes.clear();
        search(open(), typed);
        QCOMPARE(m_seam->boxes.size(), size_t(1));
        QCOMPARE(listedPONumbers(), QStringList{"P501"});
        QVERIFY(list->rowStore()->isTicked(0, RowStore::ColPrint));
        QCOMPARE(list->windowTitle(), title);
    }

    void withoutDatesEveryPOOfTheCustomerIsListed() {
        POSearchFrm& w = open();
        search(w, QStringLiteral("C01ABC"));
        // Sorted here because this test leaves the order of a search without dates open.
        QStringList got = listedPONumbers();
        got.sort();
        QCOMPARE(got, (QStringList{"P101", "P102", "P103", "P104"}));
        POListFrm* list = DefaultInstance<POListFrm>::ifLoaded();
        // P102 is listed although its flag is 1, and even its done tick starts off.
        for (int r = 0; r < list->rowStore()->rowCount(); ++r)
            QVERIFY(!list->rowStore()->isTicked(r, RowStore::ColDone));
    }

    void withDatesOnlyPOsLeftInTheRangeByPONumber() {
        POSearchFrm& w = open();
        QTest::mouseClick(child<QCheckBox>(w, "ChkDate"), Qt::LeftButton);
        child<QDateEdit>(w, "DTFDate")->setDate(QDate(2026, 11, 1));
        child<QDateEdit>(w, "DTTDate")->setDate(QDate(2026, 12, 10));
        search(w, QStringLiteral("C01ABC"));
        // P103, dated on the last day, is in. P102, dated on the first day, drops out by its flag
        // 1, and P104 of 2026-12-20 is too late. P101 has a null flag and counts as left.
        QCOMPARE(listedPONumbers(), (QStringList{"P101", "P103"}));
    }

    // Dates typed in full with the cursor in the day part, as a clerk types them after
    // a click there: the range searched is the one typed, the year included.
    void typedDatesAreTheRangeSearched() {
        POSearchFrm& w = open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(child<QCheckBox>(w, "ChkDate"), Qt::LeftButton);
        for (const auto& [name, typed] :
             {std::pair{"DTFDate", "2026/12/20"}, std::pair{"DTTDate", "2026/12/31"}}) {
            auto* box = child<QDateEdit>(w, name);
            // A year other than the one typed.
            box->setDate(QDate(2024, 5, 5));
            box->setFocus();
            // Set after the focus, which may select a section of its own. Typing must still begin
            // with the year: "2026" must not end up in the day.
            box->setSelectedSection(QDateTimeEdit::DaySection);
            QTest::keyClicks(box, QString::fromLatin1(typed));
            QCOMPARE(box->text(), QString::fromLatin1(typed));
        }
        search(w, QStringLiteral("C01ABC"));
        // P104 is dated 2026-12-20, the very first day of the range, so the lower bound is
        // included.
        QCOMPARE(listedPONumbers(), QStringList{"P104"});
    }

    // As another program may store them: an empty flag leaves a PO to extract, so its
    // customer is offered and its PO listed; a date written as the sheet prints it is
    // found up to that very day, and an empty date is in no range.
    void emptyFlagsAndSlashedDatesAreReadAsTheListShowsThem() {
        po("P601", "C60", "空欄社", "2026/12/10", "");
        po("P602", "C60", "空欄社", "", "");
        po("P603", "C60", "空欄社", "2026/12/11", "");
        POSearchFrm& w = open();
        auto* com = child<QComboBox>(w, "ComTKI");
        QVERIFY(com->findText(QStringLiteral("C60空欄社")) >= 0);
        QTest::mouseClick(child<QCheckBox>(w, "ChkDate"), Qt::LeftButton);
        child<QDateEdit>(w, "DTFDate")->setDate(QDate(2026, 12, 1));
        child<QDateEdit>(w, "DTTDate")->setDate(QDate(2026, 12, 10));
        search(w, QStringLiteral("C60空欄社"));
        // Compared as plain text, "2026/12/10" sorts after "2026-12-10", because a slash comes
        // after a hyphen, and P601 would be lost on the last day. P603 is one day later and stays
        // out.
        QCOMPARE(listedPONumbers(), QStringList{"P601"});
    }

    void unticksDateIgnoresTheKeptDates() {
        POSearchFrm& w = open();
        auto* chk = child<QCheckBox>(w, "ChkDate");
        QTest::mouseClick(chk, Qt::LeftButton);
        // With this start date in force none of the customer's POs could match, so finding all
        // four proves that the hidden range is ignored.
        child<QDateEdit>(w, "DTFDate")->setDate(QDate(2030, 1, 1));
        QTest::mouseClick(chk, Qt::LeftButton);
        search(w, QStringLiteral("C01ABC"));
        QCOMPARE(listedPONumbers().size(), 4);
    }

    void runTogetherEntriesUseTheOneListedFirst() {
        POSearchFrm& w = open();
        // The search must use the code and name behind the entry. Matching on the joined text
        // would bring in P301 of "C10" + "X" too.
        search(w, QStringLiteral("C10X"));
        // "C1" + "0X" comes first in the list.
        QCOMPARE(listedPONumbers(), QStringList{"P201"});
    }

    void pickingFromTheListSearchesThatCustomer() {
        POSearchFrm& w = open();
        auto* com = child<QComboBox>(w, "ComTKI");
        // Entries count from 0: C01ABC, C10X and C10X come first, so 3 is C50日本商事.
        com->setCurrentIndex(3);
        QTest::mouseClick(child<QPushButton>(w, "CmdOK"), Qt::LeftButton);
        QCOMPARE(listedPONumbers(), QStringList{"P501"});
    }

    void fromDateAfterToDateFindsNothing() {
        POSearchFrm& w = open();
        QTest::mouseClick(child<QCheckBox>(w, "ChkDate"), Qt::LeftButton);
        child<QDateEdit>(w, "DTFDate")->setDate(QDate(2026, 12, 31));
        child<QDateEdit>(w, "DTTDate")->setDate(QDate(2026, 11, 1));
        search(w, QStringLiteral("C01ABC"));
        // The dates are not swapped: the range turned round would have found P101, P103 and P104.
        // The list still opens, with its one blank row.
        QCOMPARE(listedPONumbers(), QStringList{QString()});
    }

    void failingDatabaseShowsTheErrorAndTheDialogGoes() {
        // No such file exists. SQLite by default creates a missing database, so the connection has
        // to refuse that for this to count as a failure.
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/missing.db"));
        // Records the boxes of both openings below; its count staying at 1 shows that the second
        // one succeeded without a message.
        RecordingSeam seam;
        open();
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("failure"));
        QCOMPARE(seam.boxes[0].text, QStringLiteral("データベースに接続できません。"));
        QVERIFY(seam.boxes[0].error.number != 0);
        QVERIFY(!seam.boxes[0].error.description.isEmpty());
        // Wait until the failed dialog is really gone, so that the next open() builds a new one
        // and reads the customers again.
        QTRY_VERIFY(!DefaultInstance<POSearchFrm>::isLoaded());
        QCOMPARE(gConnected, qint16(0));
        // The next opening tries again and works once the database is reachable.
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dbPath());
        POSearchFrm& again = open();
        QVERIFY(child<QComboBox>(again, "ComTKI")->count() > 0);
        QCOMPARE(seam.boxes.size(), 1);
    }

    void noCustomerLeftGivesAnEmptyList() {
        // Must come before open(), which reads the customers. With every PO extracted there is no
        // entry and no text, so the click leaves the dialog open.
        m_env->exec(QStringLiteral("UPDATE TBL_PO_H SET 伝票抽出 = 1"));
        POSearchFrm& w = open();
        QCOMPARE(child<QComboBox>(w, "ComTKI")->count(), 0);
        QTest::mouseClick(child<QPushButton>(w, "CmdOK"), Qt::LeftButton);
        QVERIFY(DefaultInstance<POSearchFrm>::isLoaded());
    }
};

// The test class is declared in a .cpp, so moc's output for it has to be included below.
QTEST_MAIN(POSearchFrmTest)
#include "tst_POSearchFrm.moc"
