/*
 * Drives the detail window of a PO with simulated clicks and keys and checks what it shows, what
 * it locks, which checks stop a print, and what printing, previewing and opening the folder leave
 * behind. One SQLite database, one message log and one fake printing are shared by the tests,
 * while the window is a single default instance made on first use. Typically a test stores a
 * header and lines, calls GetPOContents, acts and compares. cleanup then unloads the window and
 * puts settings back, but stored POs stay, which is why newPO hands out fresh numbers.
 */
#include "PrintTestSupport.h"
#include "TestDb.h"
#include "UiTestSupport.h"
#include "app/ToolPrinting.h"
#include "data/DemoDatabase.h"
#include "detail/LineGrid.h"
#include "detail/LineStore.h"
#include "detail/POFrm.h"
#include "detail/PreviewFrm.h"
#include "detail/Today.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/ShownValue.h"
#include "shell/ui/Twips.h"
#include "shell/ui/UiFont.h"
#include "shell/ui/ValueLabel.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Takes the place of the message boxes: a call is noted and returns at once, so a test does not
// block on a dialog. A failure is kept twice, as the full text and as its lead alone, in the same
// order. browseForFolder answers with a null string, openFolder with success whatever the folder.
class SeamLog : public MessageSeam {
public:
    void inform(QWidget*, const QString& text) override { informs << text; }
    void failure(QWidget*, const QString& lead, const Error& error) override {
        failures << FailureText(lead, error);
        leads << lead;
    }
    QString browseForFolder(const QString&, QWidget*) override { return QString(); }
    bool openFolder(const QString& folder) override {
        opened << folder;
        return true;
    }
    void clear() {
        informs.clear();
        failures.clear();
        leads.clear();
        opened.clear();
    }
    QStringList informs;
    QStringList failures;
    QStringList leads;
    QStringList opened; // the folders handed to the file manager
};

// Header column → the control that shows it as plain text.
const QList<QPair<const char*, const char*>> kTextBoxes = {
    {"txtTKICD", "得意先CD"},
    {"txtTokui", "得意先名"},
    {"txtTanTouCD", "発注元担当者CD"},
    {"txtTanTou", "発注元担当者名"},
    {"txtNouhinE", "納品先名"},
    {"txtNouHinC", "納品先名中文"},
    {"txtNouhinADE", "納品先住所1"},
    {"txtNouhinADE1", "納品先住所2"},
    {"txtNouhinADC", "納品先住所1中文"},
    {"txtNouhinADC1", "納品先住所2中文"},
    {"txtNouhinTel", "納品先TEL番号"},
    {"txtNouhinFAX", "納品先FAX番号"},
    {"txtNouhinTantou", "納品先担当者名"},
    {"txtNouhinCD", "納品先CD"},
    {"txtSeikyu", "請求先名"},
    {"txtSeikyuBN", "請求先部門"},
    {"txtSeikyuCD", "請求先CD"},
    {"txtSeikyuAD", "請求先住所1"},
    {"txtSeikyuAD1", "請求先住所2"},
    {"txtSeikyuTEL", "請求先TEL番号"},
    {"txtSeikyuFax", "請求先FAX番号"},
    {"txtSeikyuTantou", "請求先担当者名"},
    {"txtKP", "KP番号"},
    {"txtKKNO", "客先契約番号"},
    {"txtBikou(0)", "備考1"},
    {"txtBikou(1)", "備考2"},
    {"txtBikou(2)", "備考3"},
    {"txtBikou(3)", "備考4"},
    {"txtBikou(4)", "備考5"},
    {"txtCM1", "ケースマーク"},
    {"txtKK1", "決済経路1"},
    {"txtKK2", "決済経路2"},
    {"txtKK3", "決済経路3"},
    {"txtKK4", "決済経路4"},
    {"txtKK5", "決済経路5"},
};
// The lists that show their column as stored. ComUS and ComRSS are left out because they show
// words for codes; the tests handle them by name.
const QList<QPair<const char*, const char*>> kComboBoxes = {
    {"ComNKT", "納品形態"}, {"ComNHH", "出荷方法"}, {"ComU", "運賃形態"},     {"ComTN", "建値区分"},
    {"ComTK", "通貨区分"},  {"ComHKT", "販売形態"}, {"ComSST", "商品集積地"},
};

// For the literals with Japanese captions, column names and values, which are UTF-8.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// A line with every value the print check asks for. The texts are built from the code, so "P1"
// gives "P1名", "P1名2" and "P1客", and a test can tell lines and columns apart. A null qty makes a
// line without a quantity.
QVariantMap lineValues(const QString& code, const QVariant& qty = 10) {
    return {{u("商品CD"), code},
            {u("品名1"), code + u("名")},
            {u("品名2"), code + u("名2")},
            {u("客先商品CD"), code + u("客")},
            {u("数量"), qty},
            {u("下代"), 1.25},
            {u("上代"), 300}};
}

} // namespace

class tst_POFrm : public QObject {
    Q_OBJECT
private:
    // Made once in initTestCase and kept to the end, so rows stored by one test are still there in
    // the next.
    std::unique_ptr<TestDb> m_db;
    SeamLog m_seam;
    // What "PO印刷" prints through, unless a test asks for the tool's own printing.
    std::unique_ptr<FakePrinting> m_printing;
    // Counts on through all tests and is not reset, so no two POs from newPO() collide in the
    // shared database.
    int m_serial = 0;

    // Gives the window the fake printing. A test that wants other parts makes the window itself
    // first, through toolWindow() or DefaultInstance, and then reaches the same instance with
    // child().
    POFrm& window() { return DefaultInstance<POFrm>::show(m_printing->parts()); }
    // The window as loaded, not brought to the front.
    POFrm& loaded() { return DefaultInstance<POFrm>::get(m_printing->parts()); }
    // The window printing with the real sheet generation, office and settings.
    POFrm& toolWindow() { return DefaultInstance<POFrm>::show(ToolPrinting().parts); }
    template <class T> T* child(const char* name) {
        T* w = loaded().findChild<T*>(u(name));
        // A misspelt or missing name ends the run here, through qFatal, instead of a null pointer
        // failing later. Asking for a child also loads the window if none is there.
        if (!w) {
            qFatal("no control %s", name);
        }
        return w;
    }
    // The next widget the Tab key reaches, skipping the inner parts of compound controls.
    static QWidget* nextTab(QWidget* from) {
        QWidget* w = from->nextInFocusChain();
        // The focus chain is a ring, so the walk ends at from at the latest. Skipped are widgets
        // that Tab does not reach, those that hand their focus to another, and the line edits
        // inside combo boxes and spin boxes; a date picker is a spin box too.
        while (w != from && (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
                             w->parentWidget()->inherits("QComboBox") ||
                             w->parentWidget()->inherits("QAbstractSpinBox"))) {
            w = w->nextInFocusChain();
        }
        return w;
    }
    // The inputs that show the PO's values: every text box but the caption boxes, the
    // combo boxes and the date pickers.
    static QList<QWidget*> valueInputs(QWidget& w) {
        QList<QWidget*> inputs;
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // A combo box and a date picker each contain a line edit of their own; without this
            // test their values would be listed twice.
            const bool part = c->parentWidget()->inherits("QComboBox") ||
                              c->parentWidget()->inherits("QAbstractSpinBox");
            const bool caption = c->objectName().startsWith(QStringLiteral("txtLab("));
            if ((qobject_cast<QLineEdit*>(c) && !part && !caption) || qobject_cast<QComboBox*>(c) ||
                qobject_cast<QDateEdit*>(c)) {
                inputs << c;
            }
        }
        return inputs;
    }
    static bool isReadOnly(QWidget* input) {
        if (auto* c = qobject_cast<QComboBox*>(input)) {
            // lineEdit() is null for a combo box that is not editable, so this relies on the
            // window's lists being editable. The last cast below likewise expects an input that
            // came out of valueInputs().
            return c->lineEdit()->isReadOnly();
        }
        if (auto* d = qobject_cast<QDateEdit*>(input)) {
            return d->isReadOnly();
        }
        return qobject_cast<QLineEdit*>(input)->isReadOnly();
    }
    // The widget that draws an input's text.
    static QWidget* textOf(QWidget* input) {
        if (auto* c = qobject_cast<QComboBox*>(input)) {
            return c->lineEdit();
        }
        if (qobject_cast<QDateEdit*>(input)) {
            return input->findChild<QLineEdit*>();
        }
        return input;
    }
    // Everything the window shows as values, in one text.
    static QString shownValues(QWidget& w) {
        QStringList all;
        // A date is written in ISO form and the values are joined with '|' in the order
        // valueInputs() finds them, so the state before and after an action can be compared as one
        // string.
        for (QWidget* i : valueInputs(w)) {
            if (auto* c = qobject_cast<QComboBox*>(i)) {
                all << c->currentText();
            } else if (auto* d = qobject_cast<QDateEdit*>(i)) {
                all << d->date().toString(Qt::ISODate);
            } else {
                all << qobject_cast<QLineEdit*>(i)->text();
            }
        }
        return all.join(QLatin1Char('|'));
    }
    // Fails, naming the widget, unless its text is dark and reads well on its ground.
    static bool readable(QWidget* w, const QColor& text, const QColor& ground) {
        // Two conditions, because contrast alone would also let light text on a dark ground
        // through: white has lightness 255 and fails the limit of 80 whatever its ratio. The
        // measured figures go into the warning, as the QVERIFY around the call only says that it
        // failed.
        const double ratio = ContrastRatio(text, ground);
        if (text.lightness() < 80 && ratio >= 4.5) {
            return true;
        }
        qWarning("%s: %s on %s, contrast %.1f", qPrintable(w->objectName()),
                 qPrintable(text.name()), qPrintable(ground.name()), ratio);
        return false;
    }
    // child() ends the run unless the named control is of the kind asked for, so text() is for
    // line edits and combo() for lists.
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    QString combo(const char* name) { return child<QComboBox>(name)->currentText(); }
    LineStore& store() { return loaded().lineStore(); }
    LineGrid* grid() { return child<LineGrid>("TDBGrid1"); }
    // Padded to five digits: the first number is T00001, the twelfth T00012.
    QString newPO() { return QStringLiteral("T%1").arg(++m_serial, 5, 10, QLatin1Char('0')); }
    // A PO that passes every entry check, with the given number of complete lines.
    QString completePO(int lines = 1) {
        const QString po = newPO();
        m_db->header(CompleteHeader(po));
        for (int i = 1; i <= lines; ++i) {
            m_db->line(po, i, lineValues(QStringLiteral("P%1").arg(i)));
        }
        return po;
    }
    void clickAndSettle(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        // A window closed by the click may be deleted through deleteLater(). processEvents() does
        // not carry out such deletes at this level, so they are sent by hand; otherwise isLoaded()
        // could still see the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        // The offscreen platform cannot raise windows; that is no fault of the window.
        static QtMessageHandler previous = nullptr;
        // static, because a plain function pointer is wanted and a lambda with a capture does not
        // convert to one. The handler finds the earlier one here and passes every other message on
        // to it.
        previous =
            qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
                if (!m.contains(QStringLiteral("does not support raise()"))) {
                    previous(t, c, m);
                }
            });
        m_db = std::make_unique<TestDb>(QStringLiteral("tst_POFrm"));
        m_db->useSqlite();
        // After the database, because the fake printing works in its directory.
        m_printing = std::make_unique<FakePrinting>(m_db->dir());
        SetMessageSeam(&m_seam);
        SetTodayForTesting(QDate(2004, 12, 28));
    }
    void init() {
        m_seam.clear();
        m_printing->clear();
    }
    void cleanup() {
        // The windows go first, so gConnected is read when neither of them is left. It must be
        // back at 0 after a test, also after one that made a load or a print fail. It is a qint16
        // and QCOMPARE wants equal types, hence the cast.
        DefaultInstance<POFrm>::unload();
        DefaultInstance<InProcessFrm>::unload();
        QCOMPARE(gConnected, qint16(0));
        // What a test pointed elsewhere.
        m_db->useSqlite();
        QVERIFY(WriteSetting(SettingKey::Printer, QString()));
    }
    // m_seam is a member and ends with the test object; the global pointer must not outlast it.
    void cleanupTestCase() { SetMessageSeam(nullptr); }

    void windowHasItsCaptionsAndArrangement() {
        POFrm& w = window();
        QCOMPARE(w.windowTitle(), u("POと海外生産管理ファイル"));
        // As wide as designed; taller where the font needs more than the twips give.
        QCOMPARE(w.width(), Twips(9225));
        QVERIFY(w.height() >= Twips(9810));
        QCOMPARE(child<QLabel>("LabDNum")->text(), u("PO番号"));
        QCOMPARE(child<QLabel>("Label2")->text(), u("発注先"));
        QCOMPARE(child<QLabel>("Label18")->text(), u("発注元"));
        QCOMPARE(child<QGroupBox>("Frame2")->title(), u("納品先"));
        QCOMPARE(child<QGroupBox>("Frame4")->title(), u("備考"));
        QCOMPARE(child<QGroupBox>("Frame5")->title(), u("ケースマック"));
        QCOMPARE(child<QPushButton>("CmdCancel")->text(), u("取り消し"));
        QCOMPARE(child<QPushButton>("CmdPrint")->text(), u("PO印刷"));
        const char* captions[14] = {
            "客先希望納期", "納品形態", "出荷方法指定", "客先への運賃請求", "運賃",
            "建値",         "決済通貨", "ロス率：",     "ロス分請求",       "販売形態",
            "商品の集積地", "",         "KP番号",       "客先契約番号"};
        // captions[i] belongs to txtLab(i), and number 11 is expected to be empty. The name built
        // by arg() is a temporary that lives to the end of the whole expression, long enough for
        // child() to use it.
        for (int i = 0; i < 14; ++i) {
            QCOMPARE(child<QLineEdit>(qPrintable(QStringLiteral("txtLab(%1)").arg(i)))->text(),
                     u(captions[i]));
        }
        // Positions relative to their frames, in twips, as fitted to the font. The boxes
        // on the 240-twip rows are designed one row high; the left inputs of the terms
        // are wider, to show a whole date.
        VERIFY_TWIPS(child<QLineEdit>("txtTokui"), 2400, 120, 2895, 270);
        // The position above is relative to the parent, so it means something only together with
        // the frame.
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
            QCOMPARE(child<QDateEdit>(p)->minimumDate(), QDate(1601, 1, 1));
            QCOMPARE(child<QDateEdit>(p)->maximumDate(), QDate(9999, 12, 31));
        }
        // The grid: captions, widths, the hidden second name, numbers on the right.
        QAbstractItemModelTester tester(&store(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // In twips, turned into pixels for the comparison. The 0 of column 2 only fills the place:
        // that column must be hidden, and its width is not compared.
        const int widths[7] = {1200, 2000, 0, 2000, 1000, 1000, 1000};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(grid()->isColumnHidden(c), c == 2);
            if (c != 2) {
                QCOMPARE(grid()->columnWidth(c), Twips(widths[c]));
            }
        }
        QCOMPARE(store().headerData(3, Qt::Horizontal).toString(), u("発注書NO"));
        QCOMPARE(store().headerData(6, Qt::Horizontal).toString(), u("本社上代"));
        // Tab order follows the reading order.
        QCOMPARE(nextTab(child<QDateEdit>("DTPicker1")), child<QLineEdit>("txtTKICD"));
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
        // Starts at the label and moves on button by button, so each is compared with its left
        // neighbour: it must begin right of the neighbour's last pixel, and its caption plus 6
        // pixels must fit into its width. After the loop it is CmdPrint, whose right edge must lie
        // inside the window.
        QWidget* previous = child<QLabel>("LabOrderS");
        for (const char* name : {"CmdOpenFolder", "CmdCancel", "CmdPreview", "CmdPrint"}) {
            auto* b = child<QPushButton>(name);
            QVERIFY2(b->geometry().left() > previous->geometry().right(), name);
            QVERIFY2(ui.horizontalAdvance(b->text()) + 6 <= b->width(), name);
            previous = b;
        }
        QVERIFY(previous->geometry().right() < loaded().width());
        // Room for the ordering party's name of a usual PO.
        QVERIFY(child<QLabel>("LabOrderS")->width() >=
                ui.horizontalAdvance(u("タブロ海外生産株式会社")));
    }

    void freshWindowIsAnEmptyEntryForm() {
        window();
        for (const auto& [box, column] : kTextBoxes) {
            Q_UNUSED(column);
            // txtCM1 is not asked to be empty, only to be enabled and writable like the rest.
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
        // The two coded lists differ on a blank form: freight starts with 有り, the loss claim with
        // nothing.
        QCOMPARE(combo("ComUS"), u("有り"));
        QCOMPARE(combo("ComRSS"), QString());
        // Today plus seven across the year end.
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), QDate(2004, 12, 28));
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2005, 1, 4));
        QVERIFY(child<QDateEdit>("DTPicker1")->isEnabled());
        QVERIFY(!child<QDateEdit>("DTPicker1")->isReadOnly());
        QCOMPARE(child<QLabel>("LabPONum")->text(), QString());
        for (int i = 0; i < 14; ++i) {
            QVERIFY(
                !child<QLineEdit>(qPrintable(QStringLiteral("txtLab(%1)").arg(i)))->isEnabled());
        }
        // An empty form has one line of seven empty cells, the line a user types into.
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
        // 2004-02-25 plus four days is 29 February, and three more make 3 March; in a year without
        // the leap day it would be 4 March.
        QTest::newRow("leap February") << QDate(2004, 2, 25) << QDate(2004, 3, 3);
        QTest::newRow("year end") << QDate(2004, 12, 31) << QDate(2005, 1, 7);
    }
    void todayPlusSevenCrossesMonthAndLeapDay() {
        QFETCH(QDate, today);
        QFETCH(QDate, week);
        // Set before window(), since the dates are filled in when the window is made. The fixed
        // day goes back in at the end, because initTestCase sets it only once for all tests.
        SetTodayForTesting(today);
        window();
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), today);
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), week);
        SetTodayForTesting(QDate(2004, 12, 28));
    }

    void loadingShowsEveryHeaderField() {
        const QString po = completePO();
        window().GetPOContents(po);
        QVERIFY(m_seam.failures.isEmpty());
        QCOMPARE(child<QLabel>("LabDNum")->text(), u("発注番号"));
        QCOMPARE(child<QLabel>("LabPONum")->text(), po);
        // CompleteHeader fills a text column with its own name, a hyphen and the PO number, so a
        // value in the wrong control shows at once: for T00001, txtKP must read "KP番号-T00001".
        QCOMPARE(child<QLabel>("LabOrderD")->text(), u("発注先名-") + po);
        QCOMPARE(child<QLabel>("LabOrderS")->text(), u("発注元名-") + po);
        for (const auto& [box, column] : kTextBoxes) {
            // Exactly the stored text: no blank in front of any name.
            QCOMPARE(text(box), u(column) + QLatin1Char('-') + po);
        }
        for (const auto& [box, column] : kComboBoxes) {
            QCOMPARE(combo(box), u(column) + QLatin1Char('-') + po);
        }
        // Neither date is today or today plus seven, so a default left standing would be noticed.
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), QDate(2004, 11, 3));
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2005, 1, 20));
        // The codes shown nowhere.
        const QString all = [&] {
            QString s;
            // All line edits are searched, those inside combo boxes and date pickers too, so a
            // code cannot hide in a part that valueInputs() skips.
            for (QLineEdit* e : window().findChildren<QLineEdit*>()) {
                s += e->text() + QLatin1Char('|');
            }
            return s;
        }();
        QVERIFY(!all.contains(u("発注元CD-")));
        QVERIFY(!all.contains(u("発注先CD-")));
    }

    void nullTextColumnsGiveEmptyBoxes() {
        const QString po = newPO();
        // Only the number and the issue date are given; the other columns are left NULL.
        m_db->header({{u("PO番号"), po}, {u("PO発行日"), QStringLiteral("2004-10-01")}});
        window().GetPOContents(po);
        QVERIFY(m_seam.failures.isEmpty());
        for (const auto& [box, column] : kTextBoxes) {
            Q_UNUSED(column);
            QVERIFY2(text(box).isEmpty(), box);
        }
        QCOMPARE(combo("ComUS"), u("有り"));
        QCOMPARE(text("txtRS"), QString());
        // Loaded from a header with NULL the loss claim reads 可能, where the blank form has it
        // empty.
        QCOMPARE(combo("ComRSS"), u("可能"));
        // Nothing stored: the requested date is today, not today plus seven.
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2004, 12, 28));
    }

    void codedColumnsShowTheirWords_data() {
        QTest::addColumn<QVariant>("freight");
        QTest::addColumn<QVariant>("loss");
        QTest::addColumn<QVariant>("claim");
        QTest::addColumn<QString>("freightWord");
        QTest::addColumn<QString>("lossText");
        QTest::addColumn<QString>("claimWord");
        // Freight: 0 gives 無し, another number or NULL gives 有り. Loss rate: 1 gives 込み, another
        // number is shown itself, and NULL stays empty. Loss claim: 0 gives 不可, another number or
        // NULL gives 可能. So 5, 3 and 7 read 有り, 3 and 可能.
        QTest::newRow("0 1 0") << QVariant(0) << QVariant(1) << QVariant(0) << u("無し")
                               << u("込み") << u("不可");
        QTest::newRow("1 2.5 1") << QVariant(1) << QVariant(2.5) << QVariant(1) << u("有り")
                                 << u("2.5") << u("可能");
        QTest::newRow("5 3 7") << QVariant(5) << QVariant(3) << QVariant(7) << u("有り") << u("3")
                               << u("可能");
        QTest::newRow("NULLs") << QVariant() << QVariant() << QVariant() << u("有り") << QString()
                               << u("可能");
        // The same codes stored as text must be read as numbers and give the words of the first
        // row.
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
        // These three replace whatever CompleteHeader gave, while the other columns stay complete.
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

    void codeThatIsNoNumberIsShownAsStoredAndReported() {
        const QString po = newPO();
        QVariantMap h = CompleteHeader(po);
        h[u("運賃請求")] = u("abc");
        m_db->header(h);
        window().GetPOContents(po);
        // A code that cannot be read does not stop the load: it is shown as stored, the rest of
        // the header is filled in, one failure is raised, and the form is locked like that of any
        // loaded PO.
        QCOMPARE(combo("ComUS"), u("abc"));
        QCOMPARE(text("txtTKICD"), u("得意先CD-") + po); // the rest is shown
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY(m_seam.failures.first().contains(QString::number(ErrorCode::CodeNotNumeric)));
        QVERIFY(child<QLineEdit>("txtTKICD")->isReadOnly());
    }

    void requestedDeliveryDateRule_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("shown");
        const QDate today(2004, 12, 28);
        QTest::newRow("NULL") << QVariant() << today;
        QTest::newRow("empty") << QVariant(QString()) << today;
        QTest::newRow("not a date") << QVariant(u("未定")) << today;
        // 30 February has the right form but is no day, so it falls back to today just as text
        // that is no date. Stored dates may be written with hyphens or slashes.
        QTest::newRow("impossible day") << QVariant(u("2005-02-30")) << today;
        QTest::newRow("valid") << QVariant(u("2005-03-31")) << QDate(2005, 3, 31);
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
        // Falling back is silent: an unusable date is no failure.
        QVERIFY(m_seam.failures.isEmpty());
    }

    void linesShowInLineOrderWithTheSecondNameHidden() {
        const QString po = newPO();
        m_db->header(CompleteHeader(po));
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
        // The hidden second name keeps its place at index 2 in the data; only the view leaves it
        // out.
        QCOMPARE(store().lines().at(1), (QStringList{u("B"), u("B名"), u("B名2"), u("B客"), u("20"),
                                                     u("1.25"), u("300")}));
        QCOMPARE(store().cell(0, 4), QString()); // NULL quantity
        QVERIFY(grid()->isColumnHidden(2));
        const auto align =
            store().data(store().index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>();
        QVERIFY(align & Qt::AlignRight);
    }

    void viewModeLocksEveryInputAndTheGrid() {
        const QString po = completePO(2);
        POFrm& w = window();
        w.GetPOContents(po);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QAbstractItemModelTester tester(&store(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Locked, not disabled: only the caption boxes, which never take input, are.
        const QList<QWidget*> inputs = valueInputs(w);
        // The boxes and lists of the tables above, txtRS, ComUS, ComRSS and the pickers.
        QCOMPARE(inputs.size(), int(kTextBoxes.size() + kComboBoxes.size()) + 5);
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
        // Taken after 無し was added to ComUS, so that Down has an entry it could wrongly move to.
        const QString before = shownValues(w);
        // An input gets letters, Backspace and Down, then Alt+Down and F4, the keys that open a
        // list or a calendar. Lists and pickers are also clicked 6 pixels from the right edge at
        // half height, where their arrow sits.
        for (QWidget* i : inputs) {
            i->setFocus();
            QTest::keyClicks(i, QStringLiteral("zz"));
            QTest::keyClick(i, Qt::Key_Backspace);
            QTest::keyClick(i, Qt::Key_Down);
            QTest::keyClick(i, Qt::Key_Down, Qt::AltModifier);
            QTest::keyClick(i, Qt::Key_F4);
            if (!qobject_cast<QLineEdit*>(i)) {
                QTest::mousePress(i, Qt::LeftButton, {}, QPoint(i->width() - 6, i->height() / 2));
                QTest::mouseRelease(i, Qt::LeftButton, {}, QPoint(i->width() - 6, i->height() / 2));
            }
            // Gives a popup opened by the keys or the click the chance to appear before it is
            // looked for.
            QCoreApplication::processEvents();
            if (auto* c = qobject_cast<QComboBox*>(i)) {
                QVERIFY2(!c->view()->isVisible(), qPrintable(i->objectName()));
            } else if (auto* d = qobject_cast<QDateEdit*>(i)) {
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
        // allowArrows is off, so Down must leave the current row at 0.
        QTest::keyClick(grid()->viewport(), Qt::Key_Down);
        QCOMPARE(grid()->currentIndex().row(), 0);
        QTest::keyClicks(grid()->viewport(), QStringLiteral("X"));
        QTest::keyClick(grid()->viewport(), Qt::Key_Return);
        // visualRect gives the place of row 1, column 1 in viewport coordinates, which is why the
        // mouse event goes to the viewport and not to the grid itself.
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {},
                           grid()->visualRect(store().index(1, 1)).center());
        QCoreApplication::processEvents();
        QVERIFY(!grid()->isEditing());
        grid()->selectRow(1);
        QVERIFY(grid()->selectionModel()->isRowSelected(1, QModelIndex()));
        QTest::keyClick(grid()->viewport(), Qt::Key_Delete);
        // The store refuses as well, not just the grid, so the lock also holds for code that goes
        // past the view.
        QVERIFY(!store().insertRows(0, 1));
        QCOMPARE(store().lines(), lines);

        // The two buttons still work.
        QVERIFY(child<QPushButton>("CmdCancel")->isEnabled());
        QVERIFY(child<QPushButton>("CmdPrint")->isEnabled());
        // A finished print closes the window, so window() below makes a new one to try the cancel
        // button on.
        clickAndSettle("CmdPrint");
        QCOMPARE(m_printing->recordedPOs(), QStringList{po});
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());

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
            // A palette keeps separate colours for disabled widgets; asking for the active ones
            // throughout would pass a field that is drawn grey.
            return w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        };
        for (QWidget* i : valueInputs(w)) {
            // The colours are read from the widget that paints the text, which for a list or a
            // picker is the inner line edit, while the warning names the outer input.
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
            // Alpha 0 makes the box see-through, so its text is measured against the parent's
            // window colour and not against its own base.
            QCOMPARE(p.color(QPalette::Disabled, QPalette::Base).alpha(), 0);
            QVERIFY(readable(caption, p.color(QPalette::Disabled, QPalette::Text),
                             caption->parentWidget()->palette().color(QPalette::Window)));
        }
        // The lines, and the labels that show values.
        const QPalette g = grid()->viewport()->palette();
        QVERIFY(readable(grid(), g.color(drawn(grid()), QPalette::Text),
                         g.color(drawn(grid()), QPalette::Base)));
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
        // Sets the focus by name and presses Tab once for each expected stop, sending the key to
        // whatever has the focus at that moment. An empty result means the path matched; otherwise
        // the names really reached come back for the message.
        const auto tabFrom = [&w](const char* from, QStringList to) {
            w.findChild<QWidget*>(u(from))->setFocus();
            QStringList reached;
            for (qsizetype i = 0; i < to.size(); ++i) {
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
        // The clipboard was emptied first, so the text found below can only come from this copy.
        child<QLineEdit>("txtKP")->setFocus();
        child<QLineEdit>("txtKP")->selectAll();
        QTest::keySequence(child<QLineEdit>("txtKP"), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), u("KP番号-") + po);
    }

    void longValuesShowTheirStartAndAreTheirTooltips() {
        // The number is the tail of the texts CompleteHeader makes, so one long number is enough
        // to overflow many boxes at once.
        const QString po = u("KP-VERY-LONG-NUMBER-0000000001");
        QVariantMap h = CompleteHeader(po);
        h[u("発注先名")] = u("上海華興服装有限公司 浦東新区第二工場 海外生産部 第三課");
        h[u("発注元名")] = u("タブロ海外生産株式会社 東京本社 海外生産管理部 第一グループ");
        m_db->header(h);
        m_db->line(po, 1, lineValues(u("P1")));
        POFrm& w = window();
        w.GetPOContents(po);
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Every box shows its value from the start; one too long is its own tooltip.
        int tooLong = 0;
        for (QWidget* i : valueInputs(w)) {
            auto* box = qobject_cast<QLineEdit*>(textOf(i));
            // Position 0 keeps the start of a long text in view; after setText() a line edit has
            // its cursor at the end.
            QVERIFY2(box->cursorPosition() == 0, qPrintable(i->objectName()));
            if (!ShownValue::fits(box)) {
                // Counted so that the loop cannot pass with nothing too long: more than ten boxes
                // must have taken this branch.
                ++tooLong;
                QCOMPARE(box->toolTip(), box->text());
                // Locked in view mode: its start and "…" unless the cursor is in it.
                if (!box->hasFocus())
                    QVERIFY2(ShownValue::shownText(box).endsWith(QChar(0x2026)),
                             qPrintable(i->objectName()));
            }
        }
        QVERIFY(tooLong > 10);
        QVERIFY(!ShownValue::fits(child<QLineEdit>("txtKP")));
        QCOMPARE(child<QLineEdit>("txtKP")->toolTip(), u("KP番号-") + po);

        // The labels show the start of theirs and hold the whole: printing reads it.
        for (const char* name : {"LabPONum", "LabOrderD", "LabOrderS"}) {
            auto* l = child<ValueLabel>(name);
            // text() still gives the full value while shownText() is the shortened one; the first
            // eight characters must agree.
            QVERIFY2(l->isElided(), name);
            QVERIFY2(l->shownText().startsWith(l->text().left(8)), name);
            QCOMPARE(l->toolTip(), l->text());
        }
        QCOMPARE(child<ValueLabel>("LabPONum")->text(), po);
        QVERIFY(!child<ValueLabel>("LabDNum")->isElided());
        VERIFY_LAYOUT(&w);
        // A grid cell too narrow for its text shows the whole of it when hovered.
        store().setLines({{u("P1"), u("綿ブラウス 長袖 フリル襟 くるみボタン 裏地付き"), QString(),
                           u("K-1"), u("10"), u("1.5"), u("300")}});
        // Only a cell whose text is wider than its column has a tip: the long name does, the code
        // P1 gives an empty string.
        QCOMPARE(grid()->cellTip(store().index(0, 1)),
                 u("綿ブラウス 長袖 フリル襟 くるみボタン 裏地付き"));
        QCOMPARE(grid()->cellTip(store().index(0, 0)), QString());

        // A short PO next in the same window takes the tooltips away again.
        const QString shortPO = completePO(1);
        // Loaded into the same window without closing it, since tooltips, shortening and cursor
        // must follow the new values.
        w.GetPOContents(shortPO);
        QCOMPARE(child<ValueLabel>("LabPONum")->toolTip(), QString());
        QVERIFY(!child<ValueLabel>("LabPONum")->isElided());
        QCOMPARE(child<QLineEdit>("txtRS")->toolTip(), QString());
        QCOMPARE(child<QLineEdit>("txtKP")->cursorPosition(), 0);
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
        if (po.startsWith(u("PO-2026"))) {
            if (!QFileInfo::exists(demo)) {
                QVERIFY(DemoDatabase::create(demo));
            }
            // The demo database is needed only for GetPOContents; useSqlite() below puts the usual
            // one back before anything is checked.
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
                // Date pickers are left out, since this text is no date. A list gets it in its
                // inner line edit, which textOf() returns.
                if (auto* box = qobject_cast<QLineEdit*>(textOf(i));
                    box && !qobject_cast<QDateEdit*>(i)) {
                    box->setText(u("とても長い値-") + i->objectName() + u("-0000000001"));
                }
            }
        }
        m_db->useSqlite();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(m_seam.failures.isEmpty());
        // 45 lines in the demo PO, the single empty line of an entry form, and the 30 stored
        // above.
        QCOMPARE(store().lineCount(), po == u("PO-2026-0001") ? 45 : po.isEmpty() ? 1 : 30);
        VERIFY_LAYOUT(&w);
        QCOMPARE(w.width(), Twips(9225));
    }

    void cancelClosesAnEntryForm() {
        window();
        clickAndSettle("CmdCancel");
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        QVERIFY(m_seam.informs.isEmpty());
    }

    void poWithoutHeaderOrLinesShowsNothingOfThePreviousPO() {
        const QString first = completePO(3);
        window().GetPOContents(first);
        // Three lines are on show first, so that leftovers would be noticed after the second load.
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
        QCOMPARE(combo("ComRSS"), QString());
        // With no header at all the dates are those of a fresh form, today and today plus seven. A
        // header whose requested date is NULL gives today for it instead.
        QCOMPARE(child<QDateEdit>("DTPicker1")->date(), QDate(2004, 12, 28));
        QCOMPARE(child<QDateEdit>("DTPicker2")->date(), QDate(2005, 1, 4));
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});
        // Still view mode: a PO that is not found does not turn the window into an entry form.
        QVERIFY(child<QLineEdit>("txtTKICD")->isReadOnly());
        QVERIFY(!grid()->allowUpdate());
    }

    void poWithHeaderButNoLinesDropsThePreviousLines() {
        const QString first = completePO(2);
        window().GetPOContents(first);
        const QString second = newPO();
        m_db->header(CompleteHeader(second));
        window().GetPOContents(second);
        // Missing lines must neither keep the new header from being shown nor leave the old lines
        // standing under it.
        QCOMPARE(text("txtTKICD"), u("得意先CD-") + second);
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});
    }

    void failingDatabaseIsReportedAndTheWindowStaysUsable() {
        const QString po = completePO();
        window().GetPOContents(po);
        // There is no database behind this name, so the next load fails at connecting, with a
        // loaded PO still in the window.
        QVERIFY(WriteSetting(u("SERVER"), u("NAME"), u("sqlite:") + m_db->dir() + u("/none.db")));
        window().GetPOContents(QStringLiteral("X1"));
        QCOMPARE(m_seam.leads, QStringList{u("データベースに接続できません。")});
        QVERIFY(m_seam.failures.first().contains(u("エラー番号")));
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        QVERIFY(window().isEnabled());
        // The number asked for is shown although nothing could be read, and the values of the
        // earlier PO must be gone, or they would seem to belong to the new number.
        QCOMPARE(child<QLabel>("LabPONum")->text(), u("X1"));
        QCOMPARE(text("txtTKICD"), QString()); // nothing of the earlier PO
        QCOMPARE(store().lines(), QVector<QStringList>{QStringList(7, QString())});

        // With the setting mended the next load works in the same process.
        m_db->useSqlite();
        window().GetPOContents(po);
        QCOMPARE(text("txtTKICD"), u("得意先CD-") + po);
        // Still the one failure of the load before: this one added none.
        QCOMPARE(m_seam.failures.size(), 1);
    }

    void missingColumnIsReported() {
        // A database whose line table lacks a column the window shows.
        const QString path = m_db->dir() + u("/narrow.db");
        // A file of its own, so the other tests keep the full table. It is prepared through a
        // separate connection, closed again before the window reads the same file.
        QVERIFY(DemoDatabase::createSchema(path));
        Connection c;
        c.setProvider(gProvider);
        c.setProperty(u("Data Source"), u("sqlite:") + path);
        QVERIFY(c.open());
        QVERIFY(c.execute(u("ALTER TABLE TBL_PO_M DROP COLUMN 上代")));
        QVERIFY(c.execute(u("INSERT INTO TBL_PO_M (PO番号, PO行, 商品CD) VALUES ('N1', 1, 'A')")));
        c.close();
        QVERIFY(WriteSetting(u("SERVER"), u("NAME"), u("sqlite:") + path));
        window().GetPOContents(u("N1"));
        m_db->useSqlite();
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY(m_seam.failures.first().contains(u("上代")));
        QVERIFY(window().isEnabled());
    }

    void setPOPublishSetsTheThreeCaptions_data() {
        QTest::addColumn<QString>("destName");
        QTest::addColumn<QString>("orderName");
        QTest::addColumn<QString>("methodCode");
        QTest::addColumn<QString>("numberCaption");
        // The number's caption is the method code followed by 番号, so an empty code leaves 番号
        // alone.
        QTest::newRow("PO") << u("発注先A") << u("発注元B") << u("PO") << u("PO番号");
        QTest::newRow("empty") << QString() << QString() << QString() << u("番号");
    }
    void setPOPublishSetsTheThreeCaptions() {
        QFETCH(QString, destName);
        QFETCH(QString, orderName);
        QFETCH(QString, methodCode);
        QFETCH(QString, numberCaption);
        const QString po = completePO();
        window().GetPOContents(po);
        // Called after the load, so the two names read from the header are replaced by those given
        // here, while the PO number stays.
        window().SetPOPublish(u("D1"), destName, u("O1"), orderName, methodCode, u("名"));
        QCOMPARE(child<QLabel>("LabOrderD")->text(), destName);
        QCOMPARE(child<QLabel>("LabOrderS")->text(), orderName);
        QCOMPARE(child<QLabel>("LabDNum")->text(), numberCaption);
        QCOMPARE(child<QLabel>("LabPONum")->text(), po);
    }

    // In view mode nothing can be typed: the message says what the PO's data lacks,
    // and the field that shows it is tinted and focused.
    void printStopsAtTheFirstFailingCheck_data() {
        QTest::addColumn<QStringList>("nulled");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("field");
        // cols are set to NULL together, what is the word the message must name, and field is the
        // control that must be marked.
        auto row = [](const char* tag, QStringList cols, const char* what, const char* field) {
            QTest::newRow(tag) << cols << u(what) << u(field);
        };
        row("customer code", {u("得意先CD")}, "得意先CD", "txtTKICD");
        row("customer name", {u("得意先名")}, "得意先名", "txtTokui");
        row("person code", {u("発注元担当者CD")}, "担当者CD", "txtTanTouCD");
        row("person", {u("発注元担当者名")}, "担当者", "txtTanTou");
        // One of the two names is enough for the check, so both must be NULL to fail it. The four
        // addresses and the five routes work the same way:
        // entryFormTypedByHandIsCheckedButNotPrinted gets through with one of each.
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
        // The rest of the header stays complete and one good line is stored, so no other check can
        // be the one that stops the print.
        for (const QString& c : nulled) {
            h[c] = QVariant();
        }
        m_db->header(h);
        m_db->line(po, 1, lineValues(u("A")));
        window().GetPOContents(po);
        clickAndSettle("CmdPrint");
        QCOMPARE(m_seam.informs,
                 QStringList{u("このPO（PO番号「%1」）のデータに「%2」が入っていないため、印刷"
                               "できません。POを作成したシステムで「%2」を入れてから、もう一度"
                               "表示してください。")
                                 .arg(po, what)});
        QWidget* shown = loaded().findChild<QWidget*>(field);
        QVERIFY(shown);
        QCOMPARE(shown->palette().color(QPalette::Base), FailedCheckBackground());
        // In a list the focus may sit in the inner line edit, so being an ancestor of the focus
        // widget counts too.
        QCOMPARE(loaded().focusWidget() == shown || shown->isAncestorOf(loaded().focusWidget()),
                 true);
        QVERIFY(m_printing->reports.empty());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        QVERIFY(window().isEnabled());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        // The next PO shown has its fields as usual again.
        window().GetPOContents(completePO());
        // shown is still valid here: the stopped print left the window open, and the new PO was
        // loaded into that same window.
        QVERIFY(shown->palette().color(QPalette::Base) != FailedCheckBackground());
    }

    void printChecksTheLines_data() {
        QTest::addColumn<QList<QVariantMap>>("lines");
        QTest::addColumn<bool>("passes");
        // A complete line with one column replaced, by NULL unless a value is given.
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
        // One complete line is enough: the first lacks a price, the second carries the PO.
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
            // Line numbers start at 1 and follow the order of the list.
            m_db->line(po, ++n, l);
        }
        window().GetPOContents(po);
        clickAndSettle("CmdPrint");
        if (passes) {
            // The one word of success, as the batch gives it.
            QCOMPARE(m_seam.informs.size(), 1);
            // Only the start is compared; what follows depends on where the sheet was saved and on
            // the printing.
            QVERIFY2(m_seam.informs[0].startsWith(u("PO番号「%1」のシートを").arg(po)),
                     qPrintable(m_seam.informs[0]));
            QCOMPARE(m_printing->recordedPOs(), QStringList{po});
        } else {
            QCOMPARE(m_seam.informs,
                     QStringList{u("このPO（PO番号「%1」）には印刷できる明細がありません。商品"
                                   "コード・商品名・数量・本社下代・本社上代のそろった明細が1行"
                                   "以上必要です。")
                                     .arg(po)});
            // No header field is at fault here, so it is the grid that gets the tint.
            QCOMPARE(grid()->viewport()->palette().color(QPalette::Base), FailedCheckBackground());
            QVERIFY(m_printing->reports.empty());
        }
    }

    void entryFormTypedByHandIsCheckedButNotPrinted() {
        POFrm& w = window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Of the delivery names, the addresses and the routes one box each is filled, and not the
        // first one, so the checks must look at the whole group.
        for (const char* box : {"txtTKICD", "txtTokui", "txtTanTouCD", "txtTanTou", "txtNouHinC",
                                "txtNouhinADC1", "txtSeikyuCD", "txtSeikyu", "txtKK3"}) {
            // Key events and not setText(), which also works on a read-only box, so this shows
            // that the form really takes typing.
            QTest::keyClicks(child<QLineEdit>(box), QStringLiteral("v"));
        }
        for (const auto& [box, column] : kComboBoxes) {
            Q_UNUSED(column);
            QTest::keyClicks(child<QComboBox>(box), QStringLiteral("w"));
        }
        // ComUS starts as 有り, so it has to be emptied before its check can fail.
        child<QComboBox>("ComUS")->setEditText(QString());
        clickAndSettle("CmdPrint");
        // In an entry form the message asks for the value to be typed in, where for a loaded PO it
        // says that the PO's data lacks it.
        QCOMPARE(m_seam.informs, QStringList{u("客先への運賃請求を入れてください.")});

        // Freight typed back; the only line is still empty.
        m_seam.clear();
        QTest::keyClicks(child<QComboBox>("ComUS"), QStringLiteral("y"));
        clickAndSettle("CmdPrint");
        QCOMPARE(m_seam.informs, QStringList{u("海外生産管理ファイルの明細内容がありません")});

        // A complete line typed into the grid: the checks pass, but with no PO number
        // nothing is printed and nothing is said.
        m_seam.clear();
        // The second name and the 発注書NO column may stay empty; product code, name, quantity and
        // both prices may not.
        const char* cells[7] = {"P9", "品", "", "", "2", "3.5", "7"};
        for (int c = 0; c < 7; ++c) {
            // setData() must accept edits in entry mode. The seven calls fill row 0, the one empty
            // line the form starts with.
            QVERIFY(store().setData(store().index(0, c), u(cells[c])));
        }
        clickAndSettle("CmdPrint");
        QVERIFY(m_seam.informs.isEmpty());
        QVERIFY(m_printing->reports.empty());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
    }

    void printRunsUnderTheBusyWindowThenClosesBoth() {
        const QString po = completePO();
        window().GetPOContents(po);
        bool busyShown = false;
        bool detailDisabled = false;
        // Called from inside the print, while the busy window is up. What it sees goes into flags,
        // since a check failing in a lambda would return only from the lambda.
        m_printing->onReport = [&](const PrintReport&) {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            // A window that is not loaded counts as not shown. It must stand without a parent, and
            // the detail window must be disabled, so that it takes no clicks while its print runs.
            busyShown = busy && busy->isVisible() && !busy->parentWidget();
            detailDisabled = !loaded().isEnabled();
        };
        clickAndSettle("CmdPrint");
        QCOMPARE(m_printing->savedPOs(), QStringList{po});
        QVERIFY(busyShown);
        QVERIFY(detailDisabled);
        QVERIFY(m_seam.failures.isEmpty());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    void printWritesTheSheetFileAndLeavesTheFlag() {
        // The real sheet generation with the real office; no printer, so only the file.
        const QString templ =
            QCoreApplication::applicationDirPath() + QStringLiteral("/XLSDEF/MST_PO.xls");
        // The template is built apart from the test, so its absence skips the test and does not
        // fail it.
        if (!QFileInfo::exists(templ)) {
            QSKIP("the sheet template is not built beside the test");
        }
        const QString folder = m_db->dir() + QStringLiteral("/sheets");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteSetting(u("DIRSET"), u("POPATH"), folder));
        QVERIFY(WriteSetting(u("PRINTER"), u("Defprinter"), QString()));
        const QString po = completePO(2);
        // toolWindow() has to make the window before child() or clickAndSettle() is used, as those
        // would make one with the fake parts.
        toolWindow().GetPOContents(po);
        clickAndSettle("CmdPrint");
        // The joined failure texts go into the report, so that a failing office shows its own
        // error there.
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + po + QStringLiteral(".xls")));
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        // Printing from this window never marks the PO as extracted.
        Connection c;
        // Read through a separate connection, as the window is already closed by now.
        c.setProvider(gProvider);
        c.setProperty(u("Data Source"), u("sqlite:") + m_db->dbPath());
        QVERIFY(c.open());
        Recordset rs;
        QVERIFY(rs.open(u("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), c, {po}));
        QVERIFY(!rs.eof());
        QCOMPARE(rs.field(u("伝票抽出"))->toInt(), 0);
        rs.close();
        c.close();
    }

    // "フォルダを開く" hands the sheet folder to the desktop's file manager; a folder
    // that is not set or not there is said instead.
    void openFolderShowsTheSheetFolder() {
        const QString folder = m_db->dir() + QStringLiteral("/open-me");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteSetting(SettingKey::SheetFolder, folder));
        window().GetPOContents(completePO());
        clickAndSettle("CmdOpenFolder");
        QCOMPARE(m_seam.opened, QStringList{QFileInfo(folder).absoluteFilePath()});
        QVERIFY(m_seam.informs.isEmpty());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());

        QVERIFY(WriteSetting(SettingKey::SheetFolder, folder + QStringLiteral("/gone")));
        clickAndSettle("CmdOpenFolder");
        // Still one: the folder that is not there was not handed on, but told in a box.
        QCOMPARE(m_seam.opened.size(), 1);
        QCOMPARE(m_seam.informs.size(), 1);
        QVERIFY2(m_seam.informs[0].contains(QStringLiteral("がありません")),
                 qPrintable(m_seam.informs[0]));
        // The third case, no folder set at all, has its own wording.
        QVERIFY(WriteSetting(SettingKey::SheetFolder, QString()));
        clickAndSettle("CmdOpenFolder");
        QCOMPARE(m_seam.informs.size(), 2);
        QVERIFY2(m_seam.informs[1].contains(QStringLiteral("設定されていません")),
                 qPrintable(m_seam.informs[1]));
    }

    // "プレビュー" over a demo PO, with the real office: its pages drawn in the
    // preview, and nothing else done — no file in the sheet folder, no mark, no
    // history line. Its "印刷" is "PO印刷": one print, one history line, the windows
    // closed.
    void previewShowsThePagesAndSavesNothingUntilItsPrint() {
        const QString templ =
            QCoreApplication::applicationDirPath() + QStringLiteral("/XLSDEF/MST_PO.xls");
        if (!QFileInfo::exists(templ)) {
            QSKIP("the sheet template is not built beside the test");
        }
        const QString demo = m_db->dir() + QStringLiteral("/demo.db");
        // layoutHoldsInBothModes uses the same file name in this directory; a new file gives known
        // contents.
        QFile::remove(demo);
        QVERIFY(DemoDatabase::create(demo));
        m_db->setServer(u("sqlite:") + demo);
        const QString folder = m_db->dir() + QStringLiteral("/preview-sheets");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteSetting(SettingKey::SheetFolder, folder));
        QVERIFY(WriteSetting(SettingKey::Printer, u("TavloPDF ON cups-pdf:/")));
        const QString history = m_db->dir() + QStringLiteral("/state/tavlo/history.jsonl");
        // Removed so that its absence after the preview and its single line after the print can
        // both be checked.
        QFile::remove(history);
        // Reads the whole database file, so that a row changed by the preview would show, in
        // whatever table.
        const auto dbBytes = [&] {
            QFile f(demo);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = dbBytes();
        int prints = 0;
        // The tool's own parts with only the last step replaced: sheet and PDF are really made,
        // while printPdf counts its calls and returns the count as the job number, which gives the
        // 1 in the message expected below. It answers with an error if no PDF has been made.
        PrintPass::Parts parts = ToolPrinting().parts;
        parts.printPdf = [&](const QString&, const QString& pdf, const QString&) -> Result<int> {
            ++prints;
            return QFileInfo(pdf).isFile() ? Result<int>(prints) : Error{1, u("no PDF")};
        };
        const QString po = u("PO-2026-0002");

        // Shown with these parts directly, as window() would hand over the fake ones.
        POFrm& w = DefaultInstance<POFrm>::show(parts);
        w.GetPOContents(po);
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        clickAndSettle("CmdPreview");
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        PreviewFrm* preview = w.preview();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!preview->parentWidget());
        QVERIFY(w.isEnabled());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        // Its 21 lines on two pages, each a pair of sheets.
        QCOMPARE(preview->pageCount(), 4);
        // Named as the sheet numbers its pages, "頁 1/2", with the sheet of the pair.
        auto* pageName = preview->findChild<QLabel*>(u("LabPage"));
        QCOMPARE(pageName->text(), u("頁 1/2（発注書）"));
        QStringList names;
        // Three steps from the first page visit the others: the second sheet of 1/2, then both
        // sheets of 2/2.
        for (int i = 1; i < 4; ++i) {
            preview->nextPage();
            names << pageName->text();
        }
        QCOMPARE(names, (QStringList{u("頁 1/2（発注書(金額)）"), u("頁 2/2（発注書）"),
                                     u("頁 2/2（発注書(金額)）")}));
        preview->showPage(0);
        QVERIFY(!preview->pageImage().isNull());
        QVERIFY(preview->windowTitle().contains(po));
        // Hidden files are listed too, so a lock file left by the office would be found.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(prints, 0);
        QVERIFY(!QFile::exists(history));
        QCOMPARE(dbBytes(), before);

        // A second look reuses the one preview.
        clickAndSettle("CmdPreview");
        QCOMPARE(w.preview(), preview);

        // The preview has a CmdPrint of its own. clickAndSettle() looks in the detail window and
        // cannot be used, so its two settling steps are repeated here.
        preview->findChild<QPushButton*>(u("CmdPrint"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        // The preview's print says what it did, as "PO印刷" does.
        QCOMPARE(
            m_seam.informs,
            QStringList{u("PO番号「%1」のシートを「%2」に保存して印刷しました（印刷ジョブ 1）。")
                            .arg(po, QDir(folder).filePath(po + u(".xls")))});
        QCOMPARE(prints, 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{po + u(".xls")});
        QFile lines(history);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        // The history gets one line for a print, so one newline means one entry.
        QCOMPARE(lines.readAll().count('\n'), 1);
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    // A preview of a PO that is gone says why in a box, shows no window, saves nothing.
    void previewOfAPOThatIsGoneSaysSo() {
        const QString po = completePO();
        window().GetPOContents(po);
        // Deleted after the load, so the window still shows the PO and only the preview finds it
        // gone.
        m_db->exec(u("DELETE FROM TBL_PO_H WHERE PO番号 = ?"), {po});
        clickAndSettle("CmdPreview");
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY2(m_seam.failures[0].contains(QString::number(ErrorCode::PONotFound)),
                 qPrintable(m_seam.failures[0]));
        QVERIFY(!loaded().preview());
        QVERIFY(m_printing->reports.empty());
        QVERIFY(window().isEnabled());
    }

    void failedSheetIsReportedAndTheWindowKept() {
        // The real sheet generation, refused by an empty sheet folder setting.
        QVERIFY(WriteSetting(u("DIRSET"), u("POPATH"), QString()));
        const QString po = completePO();
        toolWindow().GetPOContents(po);
        clickAndSettle("CmdPrint");
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY(m_seam.leads.first().contains(po));
        QVERIFY(m_seam.failures.first().contains(u("エラー番号")));
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        // The window is disabled while a print runs, and a failure has to undo that as well.
        QVERIFY(window().isEnabled());
        QCOMPARE(child<QLabel>("LabPONum")->text(), po);
        QCOMPARE(gConnected, qint16(0));
    }
};

// The test slots run in the order they are declared, in one process and on one object; that is why
// m_db and m_serial carry over from test to test.
QTEST_MAIN(tst_POFrm)
#include "tst_POFrm.moc"
