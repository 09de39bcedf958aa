// The detail window as it opens and as it shows a PO: its captions and arrangement,
// every stored value in its field, the lines in their grid, and what it shows when
// the PO, the database or a column is not there.

#include "POFrmTestFixture.h"
#include "data/DemoDatabase.h"
#include "shell/Database.h"
#include "shell/ui/ShownValue.h"
#include "shell/ui/Twips.h"
#include "shell/ui/UiFont.h"
#include "shell/ui/ValueLabel.h"

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QLabel>

// Each test stores rows through m_db, has the window load a PO number with GetPOContents, and
// reads the result back from widgets looked up by object name. Reported errors collect in m_seam,
// so most tests check that its failures are empty or hold exactly the one expected. Stored values
// are mostly built from their column name and the PO number, which lets a test tell which column a
// field took its text from. The window, database, settings and recorded messages are shared
// through the fixture, so init and cleanup bracket every test, and some tests load twice into one
// window to see that nothing of the first PO stays.
class tst_POFrmView : public QObject, private POFrmTestFixture {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, and init before every test function and every
    // data row, so rows of one table do not inherit each other's state.
    void initTestCase() { start(QStringLiteral("tst_POFrmView")); }
    void init() { reset(); }
    // Runs after a failed test too: a failing QCOMPARE returns from the test at once, so closing
    // windows at the end of a test body would be skipped.
    void cleanup() { closeWindows(); }
    void cleanupTestCase() { stop(); }

    // Looks at the window before any PO is loaded, so the captions here are the initial ones. A
    // load changes at least one of them, LabDNum.
    void windowHasItsCaptionsAndArrangement() {
        POFrm& w = window();
        QCOMPARE(w.windowTitle(), u("POと海外生産管理ファイル"));
        // As wide as designed; taller where the font needs more than the twips give.
        QCOMPARE(w.width(), Twips(9225));
        QVERIFY(w.height() >= Twips(9810));
        // Before a load the caption is "PO番号"; loadingShowsEveryHeaderField expects "発注番号" in the
        // same label after GetPOContents.
        QCOMPARE(child<QLabel>("LabDNum")->text(), u("PO番号"));
        QCOMPARE(child<QLabel>("Label2")->text(), u("発注先"));
        QCOMPARE(child<QLabel>("Label18")->text(), u("発注元"));
        QCOMPARE(child<QGroupBox>("Frame2")->title(), u("納品先"));
        QCOMPARE(child<QGroupBox>("Frame4")->title(), u("備考"));
        QCOMPARE(child<QGroupBox>("Frame5")->title(), u("ケースマック"));
        QCOMPARE(child<QPushButton>("CmdCancel")->text(), u("取り消し"));
        QCOMPARE(child<QPushButton>("CmdPrint")->text(), u("PO印刷"));
        // The position in this array is the number in the object name: entry 7, "ロス率：", belongs to
        // "txtLab(7)". Entry 11 is empty on purpose of the comparison, so that box has to exist
        // and be blank; taking the entry out would shift the two after it.
        const char* captions[14] = {
            "客先希望納期", "納品形態", "出荷方法指定", "客先への運賃請求", "運賃",
            "建値",         "決済通貨", "ロス率：",     "ロス分請求",       "販売形態",
            "商品の集積地", "",         "KP番号",       "客先契約番号"};
        for (int i = 0; i < 14; ++i) {
            QCOMPARE(child<QLineEdit>(qPrintable(QStringLiteral("txtLab(%1)").arg(i)))->text(),
                     u(captions[i]));
        }
        // Positions relative to their frames, in twips, as fitted to the font. The boxes
        // on the 240-twip rows are designed one row high; the left inputs of the terms
        // are wider, to show a whole date.
        VERIFY_TWIPS(child<QLineEdit>("txtTokui"), 2400, 120, 2895, 270);
        // Positions count from the parent's corner, so the numbers above mean the intended place
        // only while the box sits in this frame.
        QCOMPARE(child<QLineEdit>("txtTokui")->parentWidget()->objectName(), u("Frame1"));
        VERIFY_TWIPS(child<QLineEdit>("txtNouhinADC1"), 5520, 840, 3255, 240);
        QCOMPARE(child<QLineEdit>("txtNouhinADC1")->parentWidget()->objectName(), u("Frame2"));
        VERIFY_TWIPS(child<QGroupBox>("Frame3"), 0, 1680, 8775, 855);
        VERIFY_TWIPS(child<QComboBox>("ComSST"), 4440, 3240, 1455, 240);
        VERIFY_TWIPS(child<QDateEdit>("DTPicker2"), 1680, 2520, 1415, 240);
        VERIFY_TWIPS(child<QLineEdit>("txtLab(13)"), 3080, 3960, 1375, 240);
        VERIFY_TWIPS(grid(), 120, 6240, 8775, 3255);
        VERIFY_TWIPS(child<QPushButton>("CmdPrint"), 6720, 9480, 1575, 255);
        // The date pickers show their date in the window's font.
        for (const char* p : {"DTPicker1", "DTPicker2"}) {
            QCOMPARE(child<QDateEdit>(p)->font().pointSize(), w.font().pointSize());
        }
        // Date pickers pop up a calendar over the full range.
        for (const char* p : {"DTPicker1", "DTPicker2"}) {
            QVERIFY(child<QDateEdit>(p)->calendarPopup());
            // QDateEdit's own default minimum is in 1752, so the window has to set this lower
            // bound itself.
            QCOMPARE(child<QDateEdit>(p)->minimumDate(), QDate(1601, 1, 1));
            QCOMPARE(child<QDateEdit>(p)->maximumDate(), QDate(9999, 12, 31));
        }
        // The grid: captions, widths, the hidden second name, numbers on the right.
        QAbstractItemModelTester tester(&store(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Widths in twips by column number. Column 2 is the hidden one; its 0 is a filler that
        // keeps the later columns at their index and is not compared. The visible widths add up to
        // 8200, within the grid's 8775.
        const int widths[7] = {1200, 2000, 0, 2000, 1000, 1000, 1000};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(grid()->isColumnHidden(c), c == 2);
            if (c != 2) {
                QCOMPARE(grid()->columnWidth(c), Twips(widths[c]));
            }
        }
        // Sections are counted with the hidden column included, so 3 is the third caption the user
        // sees.
        QCOMPARE(store().headerData(3, Qt::Horizontal).toString(), u("発注書NO"));
        QCOMPARE(store().headerData(6, Qt::Horizontal).toString(), u("本社上代"));
        // Tab order follows the reading order.
        QCOMPARE(nextTab(child<QDateEdit>("DTPicker1")), child<QLineEdit>("txtTKICD"));
        // Single links of the tab chain are checked, not the whole of it. A new field put between
        // two widgets named here breaks a comparison; one put elsewhere in the chain goes
        // unnoticed.
        QCOMPARE(nextTab(child<QLineEdit>("txtTKICD")), child<QLineEdit>("txtTokui"));
        QCOMPARE(nextTab(child<QLineEdit>("txtSeikyuTantou")), child<QDateEdit>("DTPicker2"));
        QCOMPARE(nextTab(child<QLineEdit>("txtKK5")), child<QLineEdit>("txtBikou(0)"));
        QCOMPARE(nextTab(child<QLineEdit>("txtCM1")), grid());
        QCOMPARE(nextTab(child<QPushButton>("CmdOpenFolder")), child<QPushButton>("CmdCancel"));
        QCOMPARE(nextTab(child<QPushButton>("CmdCancel")), child<QPushButton>("CmdPreview"));
        QCOMPARE(nextTab(child<QPushButton>("CmdPreview")), child<QPushButton>("CmdPrint"));
        // The foot: the ordering party, then the buttons side by side, "プレビュー" beside
        // "PO印刷", each showing its whole caption and none over another.
        QCOMPARE(child<QPushButton>("CmdPreview")->text(), u("プレビュー"));
        QCOMPARE(child<QPushButton>("CmdOpenFolder")->text(), u("フォルダを開く"));
        // In the font the tool draws its windows in.
        const QFontMetrics ui(UiFont());
        // Starting from the label makes the first pass check that the first button clears it; each
        // later pass measures against the button before. Geometries compare this way only while
        // label and buttons share a parent.
        QWidget* previous = child<QLabel>("LabOrderS");
        for (const char* name : {"CmdOpenFolder", "CmdCancel", "CmdPreview", "CmdPrint"}) {
            auto* b = child<QPushButton>(name);
            QVERIFY2(b->geometry().left() > previous->geometry().right(), name);
            // The 6 pixels are slack for the button's edges beside the bare text width.
            QVERIFY2(ui.horizontalAdvance(b->text()) + 6 <= b->width(), name);
            previous = b;
        }
        QVERIFY(previous->geometry().right() < loaded().width());
        // Room for the ordering party's name of a usual PO.
        QVERIFY(child<QLabel>("LabOrderS")->width() >=
                ui.horizontalAdvance(u("タブロ海外生産株式会社")));
    }

    // A value such as "得意先CD-" plus the PO number names its own column, so a box wired to a wrong
    // column fails with a text that shows which column it was given.
    void loadingShowsEveryHeaderField() {
        const QString po = completePO();
        window().GetPOContents(po);
        QVERIFY(m_seam.failures.isEmpty());
        QCOMPARE(child<QLabel>("LabDNum")->text(), u("発注番号"));
        QCOMPARE(child<QLabel>("LabPONum")->text(), po);
        QCOMPARE(child<QLabel>("LabOrderD")->text(), u("発注先名-") + po);
        QCOMPARE(child<QLabel>("LabOrderS")->text(), u("発注元名-") + po);
        for (const auto& [box, column] : kTextBoxes) {
            // Exactly the stored text: no blank in front of any name.
            QCOMPARE(text(box), u(column) + QLatin1Char('-') + po);
        }
        // ComUS is not in this table, because its column holds a code that is shown as a word;
        // codedColumnsShowTheirWords covers it.
        for (const auto& [box, column] : kComboBoxes) {
            QCOMPARE(combo(box), u(column) + QLatin1Char('-') + po);
        }
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), QDate(2004, 11, 3));
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2005, 1, 20));
        // The codes shown nowhere.
        const QString all = [&] {
            // The search is recursive, so it also reaches line edits nested inside other inputs.
            // The separator keeps the end of one text and the start of the next from joining into
            // a false match.
            QString s;
            for (QLineEdit* e : window().findChildren<QLineEdit*>()) {
                s += e->text() + QLatin1Char('|');
            }
            return s;
        }();
        // Searching for the column name with its dash finds the value whatever the PO number after
        // it.
        QVERIFY(!all.contains(u("発注元CD-")));
        QVERIFY(!all.contains(u("発注先CD-")));
    }

    // Gives only the number and the issue date, so the header row exists but its other columns
    // have no value. That is a different case from a PO without a header row, which has other
    // defaults for the date and for ComRSS.
    void nullTextColumnsGiveEmptyBoxes() {
        const QString po = newPO();
        m_db->header({{u("PO番号"), po}, {u("PO発行日"), QStringLiteral("2004-10-01")}});
        window().GetPOContents(po);
        QVERIFY(m_seam.failures.isEmpty());
        for (const auto& [box, column] : kTextBoxes) {
            Q_UNUSED(column);
            QVERIFY2(text(box).isEmpty(), box);
        }
        // NULL does not count as 0: the freight and claim words are those of a nonzero code, while
        // the loss rate stays empty.
        QCOMPARE(combo("ComUS"), u("有り"));
        QCOMPARE(text("txtRS"), QString());
        QCOMPARE(combo("ComRSS"), u("可能"));
        // Nothing stored: the requested date is today, not today plus seven.
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2004, 12, 28));
    }

    // Freight and claim are yes-or-no codes where 0 is the negative word and other numbers the
    // positive one. For the loss rate the value 1 is shown as the word "込み" and other numbers as
    // they are.
    void codedColumnsShowTheirWords_data() {
        QTest::addColumn<QVariant>("freight");
        QTest::addColumn<QVariant>("loss");
        QTest::addColumn<QVariant>("claim");
        QTest::addColumn<QString>("freightWord");
        QTest::addColumn<QString>("lossText");
        QTest::addColumn<QString>("claimWord");
        QTest::newRow("0 1 0") << QVariant(0) << QVariant(1) << QVariant(0) << u("無し")
                               << u("込み") << u("不可");
        QTest::newRow("1 2.5 1") << QVariant(1) << QVariant(2.5) << QVariant(1) << u("有り")
                                 << u("2.5") << u("可能");
        // Codes other than 0 and 1 still give the positive word, so a test for equality with 1 in
        // the window would fail here. The rate 3 is shown without decimals.
        QTest::newRow("5 3 7") << QVariant(5) << QVariant(3) << QVariant(7) << u("有り") << u("3")
                               << u("可能");
        QTest::newRow("NULLs") << QVariant() << QVariant() << QVariant() << u("有り") << QString()
                               << u("可能");
        // The same codes stored as text have to be read as numbers; a text "0" taken for merely
        // not empty would give the positive words.
        QTest::newRow("zero as text") << QVariant(u("0")) << QVariant(u("1")) << QVariant(u("0"))
                                      << u("無し") << u("込み") << u("不可");
    }
    void codedColumnsShowTheirWords() {
        QFETCH(QVariant, freight);
        QFETCH(QVariant, loss);
        QFETCH(QVariant, claim);
        QFETCH(QString, freightWord);
        QFETCH(QString, lossText);
        QFETCH(QString, claimWord);
        const QString po = newPO();
        QVariantMap h = CompleteHeader(po);
        // Replaces entries of an otherwise complete header, so only the three coded columns differ
        // between the data rows.
        h[u("運賃請求")] = freight;
        h[u("ロス率")] = loss;
        h[u("ロス請求の有無")] = claim;
        m_db->header(h);
        window().GetPOContents(po);
        QVERIFY(m_seam.failures.isEmpty());
        QCOMPARE(combo("ComUS"), freightWord);
        QCOMPARE(text("txtRS"), lossText);
        QCOMPARE(combo("ComRSS"), claimWord);
    }

    // One bad code must not stop the load halfway: the raw text is shown, the other fields are
    // filled, the window ends up locked as after a good load, and exactly one failure is reported.
    void codeThatIsNoNumberIsShownAsStoredAndReported() {
        const QString po = newPO();
        QVariantMap h = CompleteHeader(po);
        h[u("運賃請求")] = u("abc");
        m_db->header(h);
        window().GetPOContents(po);
        QCOMPARE(combo("ComUS"), u("abc"));
        QCOMPARE(text("txtTKICD"), u("得意先CD-") + po); // the rest is shown
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY(m_seam.failures.first().contains(QString::number(ErrorCode::CodeNotNumeric)));
        QVERIFY(child<QLineEdit>("txtTKICD")->isReadOnly());
    }

    // A stored text that is no real date falls back to today. The date here has to agree with what
    // the window takes for today during the tests, which is this fixed day and not the machine's.
    void requestedDeliveryDateRule_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("shown");
        const QDate today(2004, 12, 28);
        QTest::newRow("NULL") << QVariant() << today;
        QTest::newRow("empty") << QVariant(QString()) << today;
        QTest::newRow("not a date") << QVariant(u("未定")) << today;
        // Well formed, but February 2005 has 28 days. It falls back to today and is not carried
        // over into March.
        QTest::newRow("impossible day") << QVariant(u("2005-02-30")) << today;
        QTest::newRow("valid") << QVariant(u("2005-03-31")) << QDate(2005, 3, 31);
        // Read as year, month, day: 8 July. Month and day differ, so swapping them would show.
        QTest::newRow("slashes") << QVariant(u("2006/07/08")) << QDate(2006, 7, 8);
    }
    void requestedDeliveryDateRule() {
        QFETCH(QVariant, stored);
        QFETCH(QDate, shown);
        const QString po = newPO();
        QVariantMap h = CompleteHeader(po);
        h[u("希望納期")] = stored;
        m_db->header(h);
        window().GetPOContents(po);
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), shown);
        // An unreadable date is replaced without a report, unlike an unreadable freight code.
        QVERIFY(m_seam.failures.isEmpty());
    }

    void linesShowInLineOrderWithTheSecondNameHidden() {
        const QString po = newPO();
        m_db->header(CompleteHeader(po));
        // Stored in the order 2, 3, 1, so the expected A, B, C can come only from sorting by line
        // number and not from the order of insertion.
        m_db->line(po, 2, lineValues(u("B"), 20));
        m_db->line(po, 3, lineValues(u("C"), 30));
        m_db->line(po, 1, lineValues(u("A"), QVariant()));
        window().GetPOContents(po);
        QAbstractItemModelTester tester(&store(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QCOMPARE(store().lineCount(), 3);
        QCOMPARE(store().rowCount(), 3); // no add-new row in view mode
        QCOMPARE(store().cell(0, 0), u("A"));
        QCOMPARE(store().cell(1, 0), u("B"));
        QCOMPARE(store().cell(2, 0), u("C"));
        // The second name is hidden in the grid but kept in the store at index 2, so code that
        // reads a line by position must count it. Numbers are held as text, 20 as "20".
        QCOMPARE(store().lines().at(1), (QStringList{u("B"), u("B名"), u("B名2"), u("B客"), u("20"),
                                                     u("1.25"), u("300")}));
        QCOMPARE(store().cell(0, 4), QString()); // NULL quantity
        QVERIFY(grid()->isColumnHidden(2));
        const auto align =
            store().data(store().index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Tested as a flag because the alignment value may carry a vertical part as well.
        QVERIFY(align & Qt::AlignRight);
    }

    void longValuesShowTheirStartAndAreTheirTooltips() {
        // Header values contain the PO number, so this long one makes many boxes overflow at once,
        // which the count further down relies on.
        const QString po = u("KP-VERY-LONG-NUMBER-0000000001");
        QVariantMap h = CompleteHeader(po);
        h[u("発注先名")] = u("上海華興服装有限公司 浦東新区第二工場 海外生産部 第三課");
        h[u("発注元名")] = u("タブロ海外生産株式会社 東京本社 海外生産管理部 第一グループ");
        m_db->header(h);
        m_db->line(po, 1, lineValues(u("P1")));
        POFrm& w = window();
        w.GetPOContents(po);
        // Whether a text fits depends on the final size of its box, so the window has to be on
        // screen before measuring.
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Every box shows its value from the start; one too long is its own tooltip.
        int tooLong = 0;
        for (QWidget* i : valueInputs(w)) {
            auto* box = qobject_cast<QLineEdit*>(textOf(i));
            QVERIFY2(box->cursorPosition() == 0, qPrintable(i->objectName()));
            if (!ShownValue::fits(box)) {
                ++tooLong;
                QCOMPARE(box->toolTip(), box->text());
                // Locked in view mode: its start and "…" unless the cursor is in it.
                if (!box->hasFocus())
                    QVERIFY2(ShownValue::shownText(box).endsWith(QChar(0x2026)),
                             qPrintable(i->objectName()));
            }
        }
        // Keeps the loop from passing without checking anything: if every text were said to fit,
        // no tooltip would have been compared.
        QVERIFY(tooLong > 10);
        QVERIFY(!ShownValue::fits(child<QLineEdit>("txtKP")));
        QCOMPARE(child<QLineEdit>("txtKP")->toolTip(), u("KP番号-") + po);

        // The labels show the start of theirs and hold the whole: printing reads it.
        for (const char* name : {"LabPONum", "LabOrderD", "LabOrderS"}) {
            auto* l = child<ValueLabel>(name);
            QVERIFY2(l->isElided(), name);
            // Eight characters are enough to prove that the start is kept, "KP-VERY-" for the
            // number, without fixing where the label cuts.
            QVERIFY2(l->shownText().startsWith(l->text().left(8)), name);
            QCOMPARE(l->toolTip(), l->text());
        }
        QCOMPARE(child<ValueLabel>("LabPONum")->text(), po);
        QVERIFY(!child<ValueLabel>("LabDNum")->isElided());
        VERIFY_LAYOUT(&w);
        // A grid cell too narrow for its text shows the whole of it when hovered.
        store().setLines({{u("P1"), u("綿ブラウス 長袖 フリル襟 くるみボタン 裏地付き"), QString(),
                           u("K-1"), u("10"), u("1.5"), u("300")}});
        QCOMPARE(grid()->cellTip(store().index(0, 1)),
                 u("綿ブラウス 長袖 フリル襟 くるみボタン 裏地付き"));
        // "P1" fits its column, and a cell that fits has an empty tip.
        QCOMPARE(grid()->cellTip(store().index(0, 0)), QString());

        // A short PO next in the same window takes the tooltips away again.
        const QString shortPO = completePO(1);
        // Loads into the same window, since tooltips and cut texts left over from the long PO
        // could not show in a fresh one.
        w.GetPOContents(shortPO);
        QCOMPARE(child<ValueLabel>("LabPONum")->toolTip(), QString());
        QVERIFY(!child<ValueLabel>("LabPONum")->isElided());
        QCOMPARE(child<QLineEdit>("txtRS")->toolTip(), QString());
        QCOMPARE(child<QLineEdit>("txtKP")->cursorPosition(), 0);
    }

    // A number without any rows is not an error: no failure is reported, the number is shown as it
    // was asked for, and the fields go back to blanks or defaults.
    void poWithoutHeaderOrLinesShowsNothingOfThePreviousPO() {
        const QString first = completePO(3);
        window().GetPOContents(first);
        // Proves that there were lines to clear, so the comparison at the end means something.
        QCOMPARE(store().lineCount(), 3);

        const QString missing = newPO();
        window().GetPOContents(missing);
        QVERIFY(m_seam.failures.isEmpty());
        QCOMPARE(child<QLabel>("LabPONum")->text(), missing);
        QCOMPARE(child<QLabel>("LabDNum")->text(), u("発注番号"));
        QCOMPARE(child<QLabel>("LabOrderD")->text(), QString());
        QCOMPARE(child<QLabel>("LabOrderS")->text(), QString());
        for (const auto& [box, column] : kTextBoxes) {
            Q_UNUSED(column);
            QVERIFY2(text(box).isEmpty(), box);
        }
        for (const auto& [box, column] : kComboBoxes) {
            Q_UNUSED(column);
            QVERIFY2(combo(box).isEmpty(), box);
        }
        QCOMPARE(text("txtRS"), QString());
        QCOMPARE(combo("ComUS"), u("有り"));
        // Empty here, while a header row with NULL in this column gives "可能": the word comes from
        // reading a row.
        QCOMPARE(combo("ComRSS"), QString());
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), QDate(2004, 12, 28));
        // Without a header row the requested date is today plus seven days: 28 December 2004 plus
        // 7 is 4 January 2005. With a row whose date is missing it is today itself.
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2005, 1, 4));
        // The cleared store holds one line of seven empty texts, not an empty list, so code that
        // goes through lines() meets a blank line.
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});
        QVERIFY(child<QLineEdit>("txtTKICD")->isReadOnly());
        QVERIFY(!grid()->allowUpdate());
    }

    // The header is found this time, so the old lines have to be dropped even when the line query
    // returns nothing to put in their place.
    void poWithHeaderButNoLinesDropsThePreviousLines() {
        const QString first = completePO(2);
        window().GetPOContents(first);
        const QString second = newPO();
        m_db->header(CompleteHeader(second));
        window().GetPOContents(second);
        QCOMPARE(text("txtTKICD"), u("得意先CD-") + second);
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});
    }

    void failingDatabaseIsReportedAndTheWindowStaysUsable() {
        const QString po = completePO();
        window().GetPOContents(po);
        // No such file exists. SQLite by default would create it on opening, and the load would
        // then fail later on a missing table; the lead checked below requires the connection
        // itself to be refused.
        QVERIFY(WriteSetting(u("SERVER"), u("NAME"), u("sqlite:") + m_db->dir() + u("/none.db")));
        window().GetPOContents(QStringLiteral("X1"));
        QCOMPARE(m_seam.leads, QStringList{u("データベースに接続できません。")});
        QVERIFY(m_seam.failures.first().contains(u("エラー番号")));
        // The count of connections must be back at zero after a failed attempt too.
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        QVERIFY(window().isEnabled());
        QCOMPARE(child<QLabel>("LabPONum")->text(), u("X1"));
        QCOMPARE(text("txtTKICD"), QString()); // nothing of the earlier PO
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});

        // With the setting mended the next load works in the same process.
        m_db->useSqlite();
        window().GetPOContents(po);
        QCOMPARE(text("txtTKICD"), u("得意先CD-") + po);
        // Failures add up over the whole test, so still one means that the second load reported
        // none.
        QCOMPARE(m_seam.failures.size(), 1);
    }

    void missingColumnIsReported() {
        // A database whose line table lacks a column the window shows.
        const QString path = m_db->dir() + u("/narrow.db");
        QVERIFY(DemoDatabase::createSchema(path));
        Connection c;
        c.setProvider(gProvider);
        c.setProperty(u("Data Source"), u("sqlite:") + path);
        QVERIFY(c.open());
        QVERIFY(c.execute(u("ALTER TABLE TBL_PO_M DROP COLUMN 上代")));
        // N1 gets a line but no header row. A missing header is not reported, so the single
        // failure expected below can come only from the dropped column.
        QVERIFY(c.execute(u("INSERT INTO TBL_PO_M (PO番号, PO行, 商品CD) VALUES ('N1', 1, 'A')")));
        c.close();
        QVERIFY(WriteSetting(u("SERVER"), u("NAME"), u("sqlite:") + path));
        window().GetPOContents(u("N1"));
        // Put back before the checks, because a failing check leaves the function at once and
        // would skip it, with the setting still naming the narrow database.
        m_db->useSqlite();
        QCOMPARE(m_seam.failures.size(), 1);
        // The message has to name the missing column, so that the report tells what the database
        // lacks.
        QVERIFY(m_seam.failures.first().contains(u("上代")));
        QVERIFY(window().isEnabled());
    }

    void setPOPublishSetsTheThreeCaptions_data() {
        QTest::addColumn<QString>("destName");
        QTest::addColumn<QString>("orderName");
        QTest::addColumn<QString>("methodCode");
        QTest::addColumn<QString>("numberCaption");
        // The number caption is the method code followed by "番号": "PO" gives "PO番号", and an empty
        // code leaves "番号" alone.
        QTest::newRow("PO") << u("発注先A") << u("発注元B") << u("PO") << u("PO番号");
        QTest::newRow("empty") << QString() << QString() << QString() << u("番号");
    }
    void setPOPublishSetsTheThreeCaptions() {
        QFETCH(QString, destName);
        QFETCH(QString, orderName);
        QFETCH(QString, methodCode);
        QFETCH(QString, numberCaption);
        const QString po = completePO();
        // The load sets all three captions first, with "発注番号" for the number, so both data rows
        // have to replace something, the empty one included.
        window().GetPOContents(po);
        window().SetPOPublish(u("D1"), destName, u("O1"), orderName, methodCode, u("名"));
        QCOMPARE(child<QLabel>("LabOrderD")->text(), destName);
        QCOMPARE(child<QLabel>("LabOrderS")->text(), orderName);
        QCOMPARE(child<QLabel>("LabDNum")->text(), numberCaption);
        // The number itself is no part of the call and must stay as loaded.
        QCOMPARE(child<QLabel>("LabPONum")->text(), po);
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_POFrmView)
#include "tst_POFrmView.moc"
