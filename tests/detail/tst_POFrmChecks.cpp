// The detail window's two modes, the entry form and the PO shown locked, and the
// checks "PO印刷" makes before it prints: what each says and where it points.

#include "POFrmTestFixture.h"
#include "data/DemoDatabase.h"
#include "shell/ui/Twips.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>

// Drives the detail window through its named widgets and compares what it shows, says and prints.
// A slot opens the window with window(), which gives an entry form; calling GetPOContents with a
// PO number turns that form into the locked view. Rows for a PO therefore have to be in the
// database before that call. Messages are read back from m_seam.informs and print output from
// m_printing, while DefaultInstance tells whether the window is still open. Slots ending in _data
// feed the rows of the test they are named after.
class tst_POFrmChecks : public QObject, private POFrmTestFixture {
    Q_OBJECT
private slots:
    void initTestCase() { start(QStringLiteral("tst_POFrmChecks")); }
    // Qt Test runs init and cleanup around each data row, not just around each test, so a row
    // never works on the window the row before it left open.
    void init() { reset(); }
    void cleanup() { closeWindows(); }
    void cleanupTestCase() { stop(); }

    void freshWindowIsAnEmptyEntryForm() {
        window();
        for (const auto& [box, column] : kTextBoxes) {
            Q_UNUSED(column);
            // txtCM1 is left out of the emptiness check alone; it must still be enabled and
            // writable like the other boxes.
            if (QByteArray(box) != "txtCM1") {
                QVERIFY2(text(box).isEmpty(), box);
            }
            QVERIFY2(child<QLineEdit>(box)->isEnabled(), box);
            QVERIFY2(!child<QLineEdit>(box)->isReadOnly(), box);
        }
        QCOMPARE(text("txtRS"), QString());
        for (const auto& [box, column] : kComboBoxes) {
            Q_UNUSED(column);
            QVERIFY2(combo(box).isEmpty(), box);
            QVERIFY2(child<QComboBox>(box)->isEnabled(), box);
            QVERIFY2(!child<QComboBox>(box)->lineEdit()->isReadOnly(), box);
        }
        // ComUS is the one list that starts with a value. It is not among kComboBoxes, which the
        // loop above requires to be empty, so it needs its own check.
        QCOMPARE(combo("ComUS"), u("有り"));
        QCOMPARE(combo("ComRSS"), QString());
        // Today plus seven across the year end.
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), QDate(2004, 12, 28));
        // From 28 December three days remain to the 31st, and the other four lead to 4 January.
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2005, 1, 4));
        QVERIFY(child<QDateEdit>("DTPicker1")->isEnabled());
        QVERIFY(!child<QDateEdit>("DTPicker1")->isReadOnly());
        QCOMPARE(child<QLabel>("LabPONum")->text(), QString());
        for (int i = 0; i < 14; ++i) {
            QVERIFY(
                !child<QLineEdit>(qPrintable(QStringLiteral("txtLab(%1)").arg(i)))->isEnabled());
        }
        // An entry form holds one line of seven empty strings rather than no line at all, so there
        // is a row to type into.
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});
        QVERIFY(grid()->allowAddNew() && grid()->allowDelete() && grid()->allowArrows() &&
                grid()->allowUpdate());
        // Typing works in entry mode.
        QTest::keyClicks(child<QLineEdit>("txtTKICD"), QStringLiteral("K1"));
        QCOMPARE(text("txtTKICD"), QStringLiteral("K1"));
    }

    void todayPlusSevenCrossesMonthAndLeapDay_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("week");
        QTest::newRow("month end") << QDate(2005, 1, 28) << QDate(2005, 2, 4);
        // From 25 February 2004 four days remain to the 29th, and the other three give 3 March.
        // Arithmetic that missed the leap day would give 4 March.
        QTest::newRow("leap February") << QDate(2004, 2, 25) << QDate(2004, 3, 3);
        QTest::newRow("year end") << QDate(2004, 12, 31) << QDate(2005, 1, 7);
    }
    void todayPlusSevenCrossesMonthAndLeapDay() {
        QFETCH(QDate, today);
        QFETCH(QDate, week);
        // The day has to be set before the window opens, since the pickers are compared straight
        // after opening and nothing refreshes them in between.
        SetTodayForTesting(today);
        window();
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), today);
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), week);
        // This is the day freshWindowIsAnEmptyEntryForm expects in the first picker.
        SetTodayForTesting(QDate(2004, 12, 28));
    }

    void viewModeLocksEveryInputAndTheGrid() {
        const QString po = completePO(2);
        POFrm& w = window();
        w.GetPOContents(po);
        // Setting focus and sending keys mean little until the window is active, so the test waits
        // for that first.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QAbstractItemModelTester tester(&store(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Locked, not disabled: only the caption boxes, which never take input, are.
        const QList<QWidget*> inputs = valueInputs(w);
        // The boxes and lists of the tables above, txtRS, ComUS, ComRSS and the pickers.
        QCOMPARE(inputs.size(), int(kTextBoxes.size() + kComboBoxes.size()) + 5);
        // The count above guards this loop: if valueInputs missed a field, the field would go
        // unchecked here and the test would still pass.
        for (QWidget* i : inputs) {
            QVERIFY2(i->isEnabled(), qPrintable(i->objectName()));
            QVERIFY2(isReadOnly(i), qPrintable(i->objectName()));
        }
        for (int i = 0; i < 14; ++i) {
            QVERIFY(
                !child<QLineEdit>(qPrintable(QStringLiteral("txtLab(%1)").arg(i)))->isEnabled());
        }

        // Typing, deleting, stepping and picking change nothing and open no popup, in
        // a list that has an entry to pick too.
        child<QComboBox>("ComUS")->addItem(u("無し"));
        // Taken after the extra entry is added, so that the entry itself does not count as a
        // change. One comparison after the loop also catches a key sent to one field that alters
        // another.
        const QString before = shownValues(w);
        for (QWidget* i : inputs) {
            i->setFocus();
            QTest::keyClicks(i, QStringLiteral("zz"));
            QTest::keyClick(i, Qt::Key_Backspace);
            QTest::keyClick(i, Qt::Key_Down);
            // Alt+Down and F4 are the usual keys for opening a list, while plain Down steps to the
            // next entry or changes part of a date. A locked field has to ignore both kinds.
            QTest::keyClick(i, Qt::Key_Down, Qt::AltModifier);
            QTest::keyClick(i, Qt::Key_F4);
            if (!qobject_cast<QLineEdit*>(i)) {
                // Six pixels in from the right edge at half height is where the drop-down arrow
                // sits. Plain line edits have no arrow and skip this.
                QTest::mousePress(i, Qt::LeftButton, {}, QPoint(i->width() - 6, i->height() / 2));
                QTest::mouseRelease(i, Qt::LeftButton, {}, QPoint(i->width() - 6, i->height() / 2));
            }
            // A popup may be shown through a queued event, so events run before its visibility is
            // checked.
            QCoreApplication::processEvents();
            if (auto* c = qobject_cast<QComboBox*>(i)) {
                QVERIFY2(!c->view()->isVisible(), qPrintable(i->objectName()));
            } else if (auto* d = qobject_cast<QDateEdit*>(i)) {
                // Qt returns a calendar here only for a date edit with its calendar popup switched
                // on, so this line relies on the pickers keeping that setting.
                QVERIFY2(!d->calendarWidget()->isVisible(), qPrintable(i->objectName()));
            }
        }
        QCOMPARE(shownValues(w), before);

        // The grid: no adding, deleting, editing or arrow moves; scrolling and selecting stay.
        QVERIFY(grid()->isEnabled());
        QVERIFY(!grid()->allowAddNew() && !grid()->allowDelete() && !grid()->allowArrows() &&
                !grid()->allowUpdate());
        const QVector<QStringList> lines = store().lines();
        grid()->setFocus();
        grid()->setCurrentIndex(store().index(0, 0));
        QTest::keyClick(grid()->viewport(), Qt::Key_Down);
        // There is a second line, used further down as row 1, so Down had somewhere to go and
        // staying on row 0 shows that the key was refused.
        QCOMPARE(grid()->currentIndex().row(), 0);
        // A typed character, Return and a double click are separate ways to start an edit. The
        // double click lands on cell (1, 1), away from the current cell, so it tests another cell
        // as well.
        QTest::keyClicks(grid()->viewport(), QStringLiteral("X"));
        QTest::keyClick(grid()->viewport(), Qt::Key_Return);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {},
                           grid()->visualRect(store().index(1, 1)).center());
        QCoreApplication::processEvents();
        QVERIFY(!grid()->isEditing());
        // Selecting a row first gives Delete something to act on; without a selection an unchanged
        // grid would prove little.
        grid()->selectRow(1);
        QVERIFY(grid()->selectionModel()->isRowSelected(1, QModelIndex()));
        QTest::keyClick(grid()->viewport(), Qt::Key_Delete);
        // Calls the model directly, past the grid and its allow flags, so the store itself has to
        // refuse a new row.
        QVERIFY(!store().insertRows(0, 1));
        QCOMPARE(store().lines(), lines);

        // The two buttons still work.
        QVERIFY(child<QPushButton>("CmdCancel")->isEnabled());
        QVERIFY(child<QPushButton>("CmdPrint")->isEnabled());
        clickAndSettle("CmdPrint");
        QCOMPARE(m_printing->recordedPOs(), QStringList{po});
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());

        // Printing closed the window, so window() opens another and the PO has to be loaded again.
        // The reference w belongs to the earlier window and must not be used from here on.
        window().GetPOContents(po);
        clickAndSettle("CmdCancel");
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    void viewModeShowsEveryValueDarkOnItsGround() {
        POFrm& w = window();
        w.GetPOContents(completePO(2));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // In the colours the field is drawn with: a disabled one's are greyed.
        const auto drawn = [](QWidget* w) {
            // A palette holds separate colours for each state. Reading the Active group of a
            // disabled field would compare colours that are not on screen.
            return w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        };
        for (QWidget* i : valueInputs(w)) {
            const QPalette p = textOf(i)->palette();
            QVERIFY(
                readable(i, p.color(drawn(i), QPalette::Text), p.color(drawn(i), QPalette::Base)));
        }
        // Fields on the usual background take the read-only one; the remarks and the
        // case mark keep their tooltip colour.
        QCOMPARE(child<QLineEdit>("txtTKICD")->palette().color(QPalette::Base),
                 w.palette().color(QPalette::Window));
        QCOMPARE(child<QLineEdit>("txtBikou(0)")->palette().color(QPalette::Base),
                 w.palette().color(QPalette::ToolTipBase));
        // The caption boxes read as labels: no box, dark text straight on the frame.
        for (int i = 0; i < 14; ++i) {
            auto* caption = child<QLineEdit>(qPrintable(QStringLiteral("txtLab(%1)").arg(i)));
            QVERIFY(!caption->hasFrame());
            const QPalette p = caption->palette();
            // With an alpha of 0 the box paints no ground of its own, so the text is next compared
            // with the Window colour of the parent, which is what shows through.
            QCOMPARE(p.color(QPalette::Disabled, QPalette::Base).alpha(), 0);
            QVERIFY(readable(caption, p.color(QPalette::Disabled, QPalette::Text),
                             caption->parentWidget()->palette().color(QPalette::Window)));
        }
        // The lines, and the labels that show values.
        const QPalette g = grid()->viewport()->palette();
        QVERIFY(readable(grid(), g.color(drawn(grid()), QPalette::Text),
                         g.color(drawn(grid()), QPalette::Base)));
        // Labels draw with the WindowText and Window roles, not with Text and Base as the input
        // fields do.
        for (const char* name : {"LabPONum", "LabDNum"}) {
            auto* l = child<QLabel>(name);
            QVERIFY(readable(l, l->palette().color(drawn(l), QPalette::WindowText),
                             l->palette().color(drawn(l), QPalette::Window)));
        }
    }

    void viewModeTabsThroughTheFieldsAndCopiesAValue() {
        const QString po = completePO(2);
        POFrm& w = window();
        w.GetPOContents(po);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Presses Tab once for each expected name and notes where focus lands. It returns an empty
        // string when the path matches and otherwise the path taken, which the caller puts in the
        // failure message.
        const auto tabFrom = [&w](const char* from, QStringList to) {
            w.findChild<QWidget*>(u(from))->setFocus();
            QStringList reached;
            for (qsizetype i = 0; i < to.size(); ++i) {
                // The key goes to whichever widget has focus at that moment, because each Tab
                // moves it on. With no active window focusWidget() would be null, hence the wait
                // above.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                reached << QApplication::focusWidget()->objectName();
            }
            return reached == to ? QString() : reached.join(u(" "));
        };
        // One Tab leaves a date picker and the grid, as any field.
        for (const auto& [from, to] : QList<QPair<const char*, QStringList>>{
                 {"DTPicker1", {u("txtTKICD"), u("txtTokui"), u("txtTanTouCD")}},
                 {"txtSeikyuTantou", {u("DTPicker2"), u("ComNKT"), u("ComNHH")}},
                 {"txtCM1", {u("TDBGrid1"), u("CmdOpenFolder"), u("CmdCancel")}}}) {
            const QString wrong = tabFrom(from, to);
            QVERIFY2(wrong.isEmpty(), qPrintable(u(from) + u(" → ") + wrong));
        }

        // A clerk copies a value out of a locked box.
        QApplication::clipboard()->clear();
        // The clipboard was emptied just before, so the text compared below can only come from
        // this copy.
        child<QLineEdit>("txtKP")->setFocus();
        child<QLineEdit>("txtKP")->selectAll();
        QTest::keySequence(child<QLineEdit>("txtKP"), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), u("KP番号-") + po);
    }

    // Nothing clipped, overlapping, outside its frame or painted as a patch, in either
    // mode, with short and long values, with the tool's CJK font.
    void layoutHoldsInBothModes_data() {
        QTest::addColumn<QString>("po"); // empty: the entry form
        QTest::addColumn<bool>("longValues");
        QTest::newRow("entry form") << QString() << false;
        QTest::newRow("entry form, long values typed") << QString() << true;
        QTest::newRow("demo PO") << u("PO-2026-0001") << false;
        QTest::newRow("PO with long values") << u("KP-VERY-LONG-NUMBER-0000000002") << true;
    }
    void layoutHoldsInBothModes() {
        QFETCH(QString, po);
        QFETCH(bool, longValues);
        const QString demo = m_db->dir() + u("/demo.db");
        // The PO number picks the data: the PO-2026 prefix reads from a demo database, another
        // number gets a header and 30 lines written here, and an empty one writes nothing. The
        // server setting must change before GetPOContents runs, as that call reads the PO.
        if (po.startsWith(u("PO-2026"))) {
            if (!QFileInfo::exists(demo)) {
                QVERIFY(DemoDatabase::create(demo));
            }
            QVERIFY(WriteSetting(u("SERVER"), u("NAME"), u("sqlite:") + demo));
        } else if (!po.isEmpty()) {
            m_db->header(CompleteHeader(po));
            for (int i = 1; i <= 30; ++i) {
                m_db->line(po, i, lineValues(u("商品コード-とても長い-%1").arg(i)));
            }
        }
        POFrm& w = window();
        if (!po.isEmpty()) {
            w.GetPOContents(po);
        } else if (longValues) {
            for (QWidget* i : valueInputs(w)) {
                // textOf gives the inner editor of a list, so lists are filled here too. Date
                // pickers are left out because their editor accepts dates, not free text.
                if (auto* box = qobject_cast<QLineEdit*>(textOf(i));
                    box && !qobject_cast<QDateEdit*>(i)) {
                    box->setText(u("とても長い値-") + i->objectName() + u("-0000000001"));
                }
            }
        }
        // Comes after GetPOContents, so the demo PO is read while the setting still names the demo
        // file.
        m_db->useSqlite();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(m_seam.failures.isEmpty());
        // The demo PO has 45 lines, the entry form its single blank one, and the PO written above
        // 30.
        QCOMPARE(store().lineCount(), po == u("PO-2026-0001") ? 45 : po.isEmpty() ? 1 : 30);
        VERIFY_LAYOUT(&w);
        // The width is the same for each row, so long values may not widen the window.
        QCOMPARE(w.width(), Twips(9225));
    }

    void cancelClosesAnEntryForm() {
        window();
        clickAndSettle("CmdCancel");
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        QVERIFY(m_seam.informs.isEmpty());
    }

    // In view mode nothing can be typed: the message says what the PO's data lacks,
    // and the field that shows it is tinted and focused.
    void printStopsAtTheFirstFailingCheck_data() {
        QTest::addColumn<QStringList>("nulled");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("field");
        // The third value is the wording expected inside the message and the fourth the object
        // name of the field that should be tinted and focused.
        auto row = [](const char* tag, QStringList cols, const char* what, const char* field) {
            QTest::newRow(tag) << cols << u(what) << u(field);
        };
        row("customer code", {u("得意先CD")}, "得意先CD", "txtTKICD");
        row("customer name", {u("得意先名")}, "得意先名", "txtTokui");
        row("person code", {u("発注元担当者CD")}, "担当者CD", "txtTanTouCD");
        row("person", {u("発注元担当者名")}, "担当者", "txtTanTou");
        // Both names are emptied because one is enough to pass: the entry form typed by hand below
        // gets past this check with txtNouHinC filled and txtNouhinE left empty.
        row("delivery", {u("納品先名"), u("納品先名中文")}, "納品先", "txtNouhinE");
        row("delivery address",
            {u("納品先住所1"), u("納品先住所2"), u("納品先住所1中文"), u("納品先住所2中文")},
            "納品先住所", "txtNouhinADE");
        row("billing code", {u("請求先CD")}, "請求先CD", "txtSeikyuCD");
        row("billing", {u("請求先名")}, "請求先", "txtSeikyu");
        row("delivery form", {u("納品形態")}, "納品形態", "ComNKT");
        row("shipping", {u("出荷方法")}, "出荷方法指定", "ComNHH");
        row("freight terms", {u("運賃形態")}, "運賃", "ComU");
        row("price basis", {u("建値区分")}, "建値", "ComTN");
        row("currency", {u("通貨区分")}, "決済通貨", "ComTK");
        row("sales form", {u("販売形態")}, "販売形態", "ComHKT");
        row("consolidation", {u("商品集積地")}, "商品の集積地", "ComSST");
        // One route out of the five is enough, as the hand-typed form shows by filling txtKK3
        // alone. When none is there, the message points at the first box.
        row("route",
            {u("決済経路1"), u("決済経路2"), u("決済経路3"), u("決済経路4"), u("決済経路5")},
            "決済経路", "txtKK1");
    }
    void printStopsAtTheFirstFailingCheck() {
        QFETCH(QStringList, nulled);
        QFETCH(QString, what);
        QFETCH(QString, field);
        const QString po = newPO();
        QVariantMap h = CompleteHeader(po);
        for (const QString& c : nulled) {
            h[c] = QVariant();
        }
        m_db->header(h);
        // One complete line, and a header complete but for the emptied columns, leave a single
        // reason for the print to stop.
        m_db->line(po, 1, lineValues(u("A")));
        window().GetPOContents(po);
        clickAndSettle("CmdPrint");
        // Comparing the whole list also proves that no second message follows. Passing both values
        // to one arg() call fills each %2 and does not rescan the inserted text for place markers.
        QCOMPARE(m_seam.informs,
                 QStringList{u("このPO（PO番号「%1」）のデータに「%2」が入っていないため、印刷"
                               "できません。POを作成したシステムで「%2」を入れてから、もう一度"
                               "表示してください。")
                                 .arg(po, what)});
        QWidget* shown = loaded().findChild<QWidget*>(field);
        QVERIFY(shown);
        QCOMPARE(shown->palette().color(QPalette::Base), FailedCheckBackground());
        // An editable list has a line edit inside it, so focus on a child of the field counts as
        // focus on the field.
        QCOMPARE(loaded().focusWidget() == shown || shown->isAncestorOf(loaded().focusWidget()),
                 true);
        QVERIFY(m_printing->reports.empty());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        QVERIFY(window().isEnabled());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        // The next PO shown has its fields as usual again.
        window().GetPOContents(completePO());
        // The window stayed open after the failed check, so window() returned the same one and
        // shown still points at its field.
        QVERIFY(shown->palette().color(QPalette::Base) != FailedCheckBackground());
    }

    void printChecksTheLines_data() {
        QTest::addColumn<QList<QVariantMap>>("lines");
        QTest::addColumn<bool>("passes");
        // Starts from a complete line and overrides a single column, so a row fails for that
        // column alone. Left out, v empties the column; the price row passes "abc" instead.
        auto without = [](const char* column, const QVariant& v = QVariant()) {
            QVariantMap m = lineValues(u("A"));
            m[u(column)] = v;
            return m;
        };
        QTest::newRow("no lines") << QList<QVariantMap>{} << false;
        QTest::newRow("every line lacks a name")
            << QList<QVariantMap>{without("品名1"), without("品名1")} << false;
        QTest::newRow("no quantity") << QList<QVariantMap>{without("数量")} << false;
        QTest::newRow("price not a number")
            << QList<QVariantMap>{without("下代", u("abc"))} << false;
        // The first line lacks 上代 and the second is complete. One printable line is enough, so an
        // incomplete line beside it does not stop the print.
        QTest::newRow("incomplete then complete")
            << QList<QVariantMap>{without("上代"), lineValues(u("B"))} << true;
    }
    void printChecksTheLines() {
        QFETCH(QList<QVariantMap>, lines);
        QFETCH(bool, passes);
        const QString po = newPO();
        m_db->header(CompleteHeader(po));
        int n = 0;
        for (const QVariantMap& l : lines) {
            m_db->line(po, ++n, l);
        }
        window().GetPOContents(po);
        clickAndSettle("CmdPrint");
        if (passes) {
            // The one word of success, as the batch gives it.
            QCOMPARE(m_seam.informs.size(), 1);
            // Only the start of the message is fixed here; the rest is printed if the comparison
            // fails.
            QVERIFY2(m_seam.informs[0].startsWith(u("PO番号「%1」のシートを").arg(po)),
                     qPrintable(m_seam.informs[0]));
            QCOMPARE(m_printing->recordedPOs(), QStringList{po});
        } else {
            QCOMPARE(m_seam.informs,
                     QStringList{u("このPO（PO番号「%1」）には印刷できる明細がありません。商品"
                                   "コード・商品名・数量・本社下代・本社上代のそろった明細が1行"
                                   "以上必要です。")
                                     .arg(po)});
            // No single field is to blame when the lines are at fault, so the tint goes on the
            // grid.
            QCOMPARE(grid()->viewport()->palette().color(QPalette::Base), FailedCheckBackground());
            QVERIFY(m_printing->reports.empty());
        }
    }

    void entryFormTypedByHandIsCheckedButNotPrinted() {
        POFrm& w = window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Where one of several boxes is enough, just one is typed, such as txtKK3 for the routes.
        // Together with the lists below this satisfies the header checks that come before freight.
        for (const char* box : {"txtTKICD", "txtTokui", "txtTanTouCD", "txtTanTou", "txtNouHinC",
                                "txtNouhinADC1", "txtSeikyuCD", "txtSeikyu", "txtKK3"}) {
            QTest::keyClicks(child<QLineEdit>(box), QStringLiteral("v"));
        }
        for (const auto& [box, column] : kComboBoxes) {
            Q_UNUSED(column);
            QTest::keyClicks(child<QComboBox>(box), QStringLiteral("w"));
        }
        // ComUS opens with 有り, so it has to be cleared before its check can fail.
        child<QComboBox>("ComUS")->setEditText(QString());
        clickAndSettle("CmdPrint");
        QCOMPARE(m_seam.informs, QStringList{u("客先への運賃請求を入れてください.")});

        // Freight typed back; the only line is still empty.
        m_seam.clear();
        QTest::keyClicks(child<QComboBox>("ComUS"), QStringLiteral("y"));
        clickAndSettle("CmdPrint");
        QCOMPARE(m_seam.informs, QStringList{u("海外生産管理ファイルの明細内容がありません")});

        // A complete line typed into the grid: the checks pass, but with no PO number
        // nothing is printed and nothing is said.
        m_seam.clear();
        // Columns 2 and 3 stay empty to show that they are not required; code, name, quantity and
        // the two prices are.
        const char* cells[7] = {"P9", "品", "", "", "2", "3.5", "7"};
        for (int c = 0; c < 7; ++c) {
            // Fills the blank line already in the form at row 0, so no row has to be added.
            QVERIFY(store().setData(store().index(0, c), u(cells[c])));
        }
        clickAndSettle("CmdPrint");
        QVERIFY(m_seam.informs.isEmpty());
        QVERIFY(m_printing->reports.empty());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_POFrmChecks)
#include "tst_POFrmChecks.moc"
