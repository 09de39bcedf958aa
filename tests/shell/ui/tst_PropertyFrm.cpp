/*
 * Exercises the settings dialog PropertyFrm through its named controls and compares the outcome
 * with the settings store, the CUPS printer list, the message boxes and the folder picker. A test
 * typically seeds the store with store() or provideDefaults(), opens the dialog, edits or clicks,
 * waits until it has unloaded and reads back with stored(). init() gives each test a fresh
 * environment, and cleanup() drops the trace hook, the dialog and that environment, in this order.
 * The home folder and its default printer are shared by the whole run. Tests with a RecordingSeam
 * create it before opening the dialog, so that what the dialog raises is recorded.
 */
#include "UiTestSupport.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/PrinterList.h"
#include "shell/ui/PropertyFrm.h"
#include "shell/ui/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QString kQueue = QStringLiteral("TavloPDF");
// The form in which a printer is shown and stored: queue name, " ON ", then its port. The queue
// has to exist in CUPS under this name and port.
const QString kQueueText = QStringLiteral("TavloPDF ON cups-pdf:/");

// Reads through ReadSetting, so the result is the value in force: the user's own or, failing that,
// a system-wide default. A failed read gives a marker text instead of an empty string, so a
// comparison with QString() cannot pass by accident.
QString stored(const char* section, const char* key) {
    const Result<QString> r = ReadSetting(QString::fromLatin1(section), QString::fromLatin1(key));
    return r ? r.value() : QStringLiteral("<unreadable>");
}

// QVERIFY returns from this helper alone: when a write fails the test is marked as failed, but its
// remaining lines still run. The same holds for the checks in provideDefaults() and
// pressAndWaitClosed().
void store(const char* section, const char* key, const QString& value) {
    QVERIFY(WriteSetting(QString::fromLatin1(section), QString::fromLatin1(key), value));
}

// Searches the whole widget tree by object name and type. A missing control aborts the run through
// qFatal, so callers use the pointer without a null check.
template <class T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The name of the control that has the focus (a combo box's line edit counts as the box).
QString focusName() {
    // Climbs from the focused widget to the nearest one with an object name. With no focus, or no
    // named ancestor, the result is an empty string.
    QWidget* f = QApplication::focusWidget();
    while (f && f->objectName().isEmpty())
        f = f->parentWidget();
    return f ? f->objectName() : QString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each one and around each data row.
class PropertyFrmTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // Lives as long as the test object, unlike m_env, because HOME points into it for the whole
    // run.
    QTemporaryDir m_home;

    // The reference is good until the dialog is unloaded. After pressAndWaitClosed() call open()
    // again instead of using the old one.
    PropertyFrm& open() { return DefaultInstance<PropertyFrm>::show(); }
    // Where this test's system-wide defaults go (the only folder of XDG_CONFIG_DIRS).
    QString defaultsFile() const {
        // The file name repeats the name that init() passes to TestEnv; change the two together.
        return m_env->dir() + QStringLiteral("/xdg/tavlo/tavlo-test-propertyfrm.ini");
    }
    // Can be called again in mid-test to play an administrator changing the defaults. The file is
    // truncated, so entries missing from the new bytes are gone, not kept from the earlier call.
    void provideDefaults(const QByteArray& bytes) {
        QVERIFY(QDir().mkpath(QFileInfo(defaultsFile()).absolutePath()));
        QFile out(defaultsFile());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes), bytes.size());
        qputenv("XDG_CONFIG_DIRS", (m_env->dir() + QStringLiteral("/xdg")).toUtf8());
    }
    // The dialog unloads some time after the click, so the check is repeated while events are
    // processed until it holds or times out. It suits clicks that are expected to close the
    // dialog; tests where it must stay open click the button directly.
    void pressAndWaitClosed(PropertyFrm& w, const char* button) {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
        QTRY_VERIFY(!DefaultInstance<PropertyFrm>::isLoaded());
    }

private slots:
    void initTestCase() {
        // The default printer comes from the user's lpoptions; this user has its own.
        // libcups reads HOME once, so it is set before the first call.
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral(".cups")));
        QFile lp(m_home.path() + QStringLiteral("/.cups/lpoptions"));
        QVERIFY(lp.open(QIODevice::WriteOnly));
        // Makes the PDF queue this user's default, so the tests can expect kQueueText in an empty
        // printer box whatever the machine's own default is.
        lp.write("Default TavloPDF\n");
        lp.close();
        const std::vector<InstalledPrinter> printers = InstalledPrinters();
        const bool hasQueue = std::any_of(printers.begin(), printers.end(),
                                          [](const auto& p) { return p.name == kQueue; });
        // A skip in initTestCase() skips every test of the class, including those that do not look
        // at printers.
        if (!hasQueue)
            QSKIP("CUPS with the PDF queue TavloPDF is not running (scripts/start-cups.sh)");
    }
    void init() {
        // Has to come first, since the path set below is taken from the new environment's folder.
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-propertyfrm"),
                                          TestEnv::NoDatabase);
        // No system-wide defaults unless a test provides them.
        qputenv("XDG_CONFIG_DIRS", (m_env->dir() + QStringLiteral("/no-system")).toUtf8());
    }
    void cleanup() {
        // The hook set by the trace test refers to that test's local lists. If a check there
        // fails, the test returns before removing it, so it is removed here before anything else
        // can touch the settings.
        SetSettingsTraceForTesting({});
        // Some tests end with a dialog still open, such as the cancel test that opens it a second
        // time. It has to go while its environment still exists, or the next test would be handed
        // this dialog with old contents.
        DefaultInstance<PropertyFrm>::unload();
        m_env.reset();
    }

    void layoutHasCaptionsGeometryAndTabOrder() {
        PropertyFrm& w = open();
        // Focus and Tab keys work only in an active window, so the focus walk below depends on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The design in a client area set in by a margin all round, so that no label
        // touches the window's edge; as wide as designed, taller where the font needs
        // more than the twips give.
        QWidget* client = child<QWidget>(w, "ClientArea");
        // The margin is 120 twips on each side, which is why the window is compared with the
        // client area plus 240 in both directions. The height is a lower bound because the font
        // may stretch it.
        QCOMPARE(client->pos(), QPoint(Twips(120), Twips(120)));
        QCOMPARE(client->width(), Twips(6270));
        QVERIFY(client->height() >= Twips(3675));
        QCOMPARE(w.size(), client->size() + QSize(Twips(240), Twips(240)));
        VERIFY_LAYOUT(&w);
        // Positions are relative to the client area, in twips. A null text means that only the
        // geometry is checked. The lowest row, LabOrigin, ends at 3300 + 255 = 3555, within the
        // designed height of 3675.
        const struct {
            const char* name;
            const char* text;
            QRect twips;
        } controls[] = {
            {"Label1", "サーバ名", {0, 0, 735, 255}},
            {"txtServerName", nullptr, {840, 0, 1575, 270}},
            {"Label4", "ID", {480, 360, 255, 255}},
            {"txtID", nullptr, {840, 360, 1575, 270}},
            {"Label8", "データベース", {2640, 480, 1095, 255}},
            {"txtDBName", nullptr, {3960, 480, 975, 270}},
            {"Label5", "Password", {0, 720, 735, 255}},
            {"txtPassword", nullptr, {840, 720, 1575, 270}},
            {"Label2", "海外生産管理ファイルPATH", {0, 1080, 2295, 255}},
            {"txtPOPath", nullptr, {840, 1320, 4215, 270}},
            {"CmdPOPath", "...", {5040, 1320, 375, 255}},
            {"Label3", "プリンター設定", {0, 1680, 1215, 255}},
            {"ComPrinter", nullptr, {840, 2040, 4455, 300}},
            {"ChkPdfCopy", "PDFも保存する", {840, 2400, 2055, 255}},
            {"CmdCancel", "取り消し", {960, 2820, 975, 375}},
            {"CmdOK", "OK", {4200, 2820, 1215, 375}},
            {"LabOrigin", nullptr, {120, 3300, 6030, 255}},
        };
        for (const auto& c : controls) {
            QWidget* x = child<QWidget>(w, c.name);
            VERIFY_TWIPS(x, c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height());
            if (c.text) {
                // A row with a text must name a QLabel or a button. For any other type both casts
                // give null and the call on it would crash.
                const QString text = qobject_cast<QLabel*>(x)
                                         ? qobject_cast<QLabel*>(x)->text()
                                         : qobject_cast<QAbstractButton*>(x)->text();
                QCOMPARE(text, QString::fromUtf8(c.text));
            }
        }
        VERIFY_NOTHING_CUT_OFF(&w);

        // The first entry is taken before any key is pressed, so it checks the initial focus as
        // well. Ten Tabs over ten stops give eleven entries, and the last is CmdOK again, which
        // proves that the chain closes.
        QStringList visited{focusName()};
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focusName();
        }
        // The PDF switch comes after the printer it belongs to.
        QCOMPARE(visited, (QStringList{"CmdOK", "CmdCancel", "txtPOPath", "CmdPOPath", "txtDBName",
                                       "txtPassword", "txtID", "txtServerName", "ComPrinter",
                                       "ChkPdfCopy", "CmdOK"}));
        // Qt dialogs press a default or auto-default button when Enter is typed elsewhere. CmdOK
        // must be neither, so that Enter in a text box does not save.
        QVERIFY(!child<QPushButton>(w, "CmdOK")->isDefault());
        QVERIFY(!child<QPushButton>(w, "CmdOK")->autoDefault());
    }

    void emptyStoreShowsEmptyBoxesAndTheDefaultPrinterAndOkStoresThem() {
        PropertyFrm& w = open();
        for (const char* box : {"txtServerName", "txtID", "txtDBName", "txtPassword", "txtPOPath"})
            QCOMPARE(child<QLineEdit>(w, box)->text(), QString());
        auto* printer = child<QComboBox>(w, "ComPrinter");
        QCOMPARE(printer->currentText(), kQueueText);
        // The default printer is put in as edit text without selecting a list entry, hence index
        // -1 although the text matches an offered printer.
        QCOMPARE(printer->currentIndex(), -1);

        pressAndWaitClosed(w, "CmdOK");
        // The key is spelled Defprinter here and DefPrinter elsewhere. Both must reach the same
        // entry, as the lookup ignores case.
        QCOMPARE(stored("PRINTER", "Defprinter"), kQueueText);
        QCOMPARE(stored("DIRSET", "POPATH"), QString());
        QCOMPARE(stored("SERVER", "NAME"), QString());
        QCOMPARE(stored("SERVER", "USERID"), QString());
        QCOMPARE(stored("SERVER", "PASSWORD"), QString());
        QCOMPARE(stored("DATABASE", "DBNAME"), QString());
    }

    // Reading starts with the printer, whereas writing leaves it until after the connection
    // entries. The write order matters when a write fails, because the entries before it stay
    // written.
    void opensReadingAndOkWritesTheEntriesInTheirOrder() {
        QStringList reads, writes;
        // Captures the two lists by reference, so the hook must not outlive this function.
        SetSettingsTraceForTesting([&](bool write, const QString& section, const QString& key) {
            (write ? writes : reads) << section + QLatin1Char('/') + key;
        });
        PropertyFrm& w = open();
        QCOMPARE(reads,
                 (QStringList{"PRINTER/DefPrinter", "DIRSET/POPATH", "SERVER/NAME", "SERVER/USERID",
                              "SERVER/PASSWORD", "DATABASE/DBNAME", "DIRSET/PDFCOPY"}));
        QVERIFY(writes.isEmpty());
        // Cleared so that the last check covers the time of the OK click alone: saving must not
        // read the entries again.
        reads.clear();
        pressAndWaitClosed(w, "CmdOK");
        SetSettingsTraceForTesting({});
        // All seven writes are traced although six controls were left untouched and empty. Whether
        // such a write becomes a value of the user's own is a separate matter, tested in
        // untouchedEmptyBoxesLeaveRoomForLaterDefaults().
        QCOMPARE(writes,
                 (QStringList{"DIRSET/POPATH", "SERVER/NAME", "SERVER/USERID", "SERVER/PASSWORD",
                              "DATABASE/DBNAME", "PRINTER/DefPrinter", "DIRSET/PDFCOPY"}));
        QVERIFY(reads.isEmpty());
    }

    // The switch shows the stored value (on only for "1") and OK stores "1" or "0",
    // which the print reads as the same switch.
    void pdfSwitchShowsAndStoresDirsetPdfcopy_data() {
        QTest::addColumn<QString>("storedBefore"); // "<none>": never stored
        QTest::addColumn<bool>("shownChecked");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("never stored, left off") << "<none>" << false << false << "0";
        QTest::newRow("never stored, ticked") << "<none>" << false << true << "1";
        QTest::newRow("on, unticked") << "1" << true << true << "0";
        QTest::newRow("on, left on") << "1" << true << false << "1";
        QTest::newRow("empty is off") << "" << false << false << "0";
        QTest::newRow("a hand-typed yes is off") << "yes" << false << false << "0";
    }
    void pdfSwitchShowsAndStoresDirsetPdfcopy() {
        QFETCH(QString, storedBefore);
        QFETCH(bool, shownChecked);
        QFETCH(bool, click);
        QFETCH(QString, storedAfter);
        if (storedBefore != QLatin1String("<none>"))
            store("DIRSET", "PDFCOPY", storedBefore);
        PropertyFrm& w = open();
        auto* box = child<QCheckBox>(w, "ChkPdfCopy");
        QCOMPARE(box->text(), QStringLiteral("PDFも保存する"));
        QCOMPARE(box->isChecked(), shownChecked);
        // Clicks near the left edge, on the tick box itself. The centre, where mouseClick aims by
        // default, can lie to the right of the caption, and a click there does not toggle the box.
        if (click)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        // The inequality acts as an exclusive or: "on, unticked" has true and true, so the box
        // must now be off; "on, left on" has true and false, so it stays on.
        QCOMPARE(box->isChecked(), shownChecked != click);
        pressAndWaitClosed(w, "CmdOK");
        QCOMPARE(stored("DIRSET", "PDFCOPY"), storedAfter);
        // Section and key are in lower case on purpose, to check that this spelling finds the same
        // entry and gives the same switch.
        QCOMPARE(SettingIsOn(stored("dirset", "pdfcopy")), storedAfter == QLatin1String("1"));
    }

    // The values contain what careless storing would damage: leading and trailing spaces, a comma,
    // a semicolon, an equals sign, a quote and Japanese text. They must survive both the display
    // and the saving.
    void storedValuesAreShownAndWrittenBackUnchanged() {
        store("PRINTER", "DefPrinter", QStringLiteral("Removed ON ipp://gone/printers/x"));
        store("DIRSET", "POPATH", QStringLiteral(" /srv/シート "));
        store("SERVER", "NAME", QStringLiteral("db1,1433"));
        store("SERVER", "USERID", QStringLiteral("sa"));
        store("SERVER", "PASSWORD", QStringLiteral("p;w=d'日本"));
        store("DATABASE", "DBNAME", QStringLiteral("PO"));

        PropertyFrm& w = open();
        auto* printer = child<QComboBox>(w, "ComPrinter");
        // A printer that is gone stays in the box but is not offered.
        QCOMPARE(printer->currentText(), QStringLiteral("Removed ON ipp://gone/printers/x"));
        // The stored printer is just edit text, so findText() over the list entries gives -1,
        // while the existing queue is found.
        QCOMPARE(printer->findText(printer->currentText()), -1);
        QVERIFY(printer->findText(kQueueText) >= 0);
        QCOMPARE(child<QLineEdit>(w, "txtPOPath")->text(), QStringLiteral(" /srv/シート "));
        QCOMPARE(child<QLineEdit>(w, "txtServerName")->text(), QStringLiteral("db1,1433"));
        QCOMPARE(child<QLineEdit>(w, "txtID")->text(), QStringLiteral("sa"));
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QStringLiteral("p;w=d'日本"));
        QCOMPARE(child<QLineEdit>(w, "txtDBName")->text(), QStringLiteral("PO"));

        pressAndWaitClosed(w, "CmdOK");
        QCOMPARE(stored("PRINTER", "Defprinter"),
                 QStringLiteral("Removed ON ipp://gone/printers/x"));
        QCOMPARE(stored("DIRSET", "POPATH"), QStringLiteral(" /srv/シート "));
        QCOMPARE(stored("SERVER", "PASSWORD"), QStringLiteral("p;w=d'日本"));
    }

    void printerListComesFromCupsInItsOrder() {
        PropertyFrm& w = open();
        auto* printer = child<QComboBox>(w, "ComPrinter");
        QStringList listed;
        for (int i = 0; i < printer->count(); ++i)
            listed << printer->itemText(i);
        // CUPS is asked a second time here, so the comparison relies on the queues staying the
        // same since the dialog opened.
        QCOMPARE(listed, OfferedPrinterTexts(InstalledPrinters()));
        QVERIFY(listed.contains(kQueueText));
        QVERIFY(printer->isEditable());
    }

    // The name is skipped on an exact match only. Other case or a trailing space makes it an
    // ordinary printer; the trailing space then shows as two spaces before ON.
    void renderingSubsystemIsNotOffered_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("exact name skipped")
            << QStringList{"A", "Rendering Subsystem", "B"} << QStringList{"A ON p", "B ON p"};
        QTest::newRow("other case kept")
            << QStringList{"rendering subsystem", "Rendering Subsystem "}
            << QStringList{"rendering subsystem ON p", "Rendering Subsystem  ON p"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    // Tests the list function alone, without a dialog or CUPS. Each made-up printer gets the port
    // "p", so "A" becomes "A ON p".
    void renderingSubsystemIsNotOffered() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, offered);
        std::vector<InstalledPrinter> printers;
        for (const QString& n : names)
            printers.push_back({n, QStringLiteral("p")});
        QCOMPARE(OfferedPrinterTexts(printers), offered);
    }

    void typedPrinterTextIsStoredAsTyped() {
        PropertyFrm& w = open();
        auto* printer = child<QComboBox>(w, "ComPrinter");
        printer->setFocus();
        // The box opens with the default printer in it. Selecting everything lets the first key
        // replace that text; otherwise the typed text would be mixed with it.
        printer->lineEdit()->selectAll();
        QTest::keyClicks(printer->lineEdit(), QStringLiteral(" Typed ON lpt9 "));
        // Japanese text does not come from single key presses, so it is inserted at the cursor,
        // behind the typed part. The trailing space of that part therefore ends up inside the
        // stored text.
        printer->lineEdit()->insert(QStringLiteral("手入力"));
        pressAndWaitClosed(w, "CmdOK");
        QCOMPARE(stored("PRINTER", "DefPrinter"), QStringLiteral(" Typed ON lpt9 手入力"));
    }

    void cancelAfterEditingWritesNothing() {
        store("SERVER", "NAME", QStringLiteral("before"));
        PropertyFrm& w = open();
        child<QLineEdit>(w, "txtServerName")->setText(QStringLiteral("after"));
        child<QLineEdit>(w, "txtPOPath")->setText(QStringLiteral("/tmp/x"));
        pressAndWaitClosed(w, "CmdCancel");
        QCOMPARE(stored("SERVER", "NAME"), QStringLiteral("before"));
        QCOMPARE(stored("DIRSET", "POPATH"), QString());
        // The box showed the default printer when the dialog opened. That it is still unstored
        // shows that displaying it writes nothing.
        QCOMPARE(stored("PRINTER", "DefPrinter"), QString());
        // The next opening starts from the store again.
        QCOMPARE(child<QLineEdit>(open(), "txtServerName")->text(), QStringLiteral("before"));
    }

    // Closes the window without any button, which must discard the edit just as CmdCancel does.
    void closeBoxIsCancel() {
        PropertyFrm& w = open();
        child<QLineEdit>(w, "txtID")->setText(QStringLiteral("x"));
        w.close();
        QTRY_VERIFY(!DefaultInstance<PropertyFrm>::isLoaded());
        QCOMPARE(stored("SERVER", "USERID"), QString());
    }

    // The picker opens where the box points, not in the process's working folder.
    void folderPickerStartsAtTheBoxsFolderOrHome() {
        RecordingSeam seam;
        const QString sheets = m_home.path() + QStringLiteral("/海外生産管理/シート");
        const QString chosen = m_home.path() + QStringLiteral("/海外生産管理/2027");
        QVERIFY(QDir().mkpath(sheets));
        QVERIFY(QDir().mkpath(chosen));
        store("DIRSET", "POPATH", sheets);
        PropertyFrm& w = open();
        auto* path = child<QLineEdit>(w, "txtPOPath");
        auto* browse = child<QPushButton>(w, "CmdPOPath");
        // One answer is supplied for four clicks. The first click starts at the stored folder and
        // puts the chosen one into the box, which is where the second starts.
        seam.folderAnswers = {chosen};
        QTest::mouseClick(browse, Qt::LeftButton);
        // Next time from the folder just chosen.
        QTest::mouseClick(browse, Qt::LeftButton);
        path->setText(QString());
        QTest::mouseClick(browse, Qt::LeftButton);
        // This folder is never created. Like the empty box before it, a path that does not exist
        // must make the picker start at the home folder.
        path->setText(m_home.path() + QStringLiteral("/なし"));
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(seam.pickerStarts, (QStringList{sheets, chosen, m_home.path(), m_home.path()}));
        QVERIFY(!seam.pickerStarts.contains(QDir::currentPath()));
    }

    void folderPickerCancelledKeepsAndConfirmedReplaces() {
        RecordingSeam seam;
        store("DIRSET", "POPATH", QStringLiteral("/old"));
        PropertyFrm& w = open();
        auto* path = child<QLineEdit>(w, "txtPOPath");
        // The null string stands for a cancelled picker and must leave the box alone; the second
        // answer is taken over as it is.
        seam.folderAnswers = {QString(), QStringLiteral("/srv/po/シート")};
        QTest::mouseClick(child<QPushButton>(w, "CmdPOPath"), Qt::LeftButton);
        QCOMPARE(path->text(), QStringLiteral("/old"));
        QTest::mouseClick(child<QPushButton>(w, "CmdPOPath"), Qt::LeftButton);
        QCOMPARE(path->text(), QStringLiteral("/srv/po/シート"));
        QCOMPARE(seam.pickerTitles, (QStringList{"海外生産管理ファイル", "海外生産管理ファイル"}));
        QCOMPARE(seam.pickerOwners.value(0), &w);
        QVERIFY(seam.boxes.isEmpty());
    }

    void passwordIsMaskedWithStarsAndNoInputMethod() {
        store("SERVER", "PASSWORD", QStringLiteral("秘密pw1"));
        PropertyFrm& w = open();
        auto* pw = child<QLineEdit>(w, "txtPassword");
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        // The stored password has five characters, two Japanese and three Latin, so five stars are
        // shown. The mask character is checked because Qt's default depends on the style.
        QCOMPARE(pw->displayText(), QStringLiteral("*****"));
        QVERIFY(!pw->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(pw->inputMethodHints() & Qt::ImhHiddenText);
    }

    void unreadablePasswordShowsItsMessageAndLeavesTheBoxEmpty() {
        store("SERVER", "NAME", QStringLiteral("srv"));
        store("SERVER", "PASSWORD", QStringLiteral("secret"));
        store("DATABASE", "DBNAME", QStringLiteral("PO"));
        // The key that protects it is lost (a store copied from another account).
        qputenv("XDG_DATA_HOME", (m_env->dir() + QStringLiteral("/other-data")).toUtf8());
        // The message appears while the dialog is opening, so the recorder has to be in place
        // before open().
        RecordingSeam seam;
        PropertyFrm& w = open();
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("failure"));
        QCOMPARE(seam.boxes[0].error.number, ErrorCode::PasswordUnreadable);
        QVERIFY(!seam.boxes[0].error.description.isEmpty());
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QString());
        // The rest is read as usual, and the dialog stays usable.
        QCOMPARE(child<QLineEdit>(w, "txtServerName")->text(), QStringLiteral("srv"));
        QCOMPARE(child<QLineEdit>(w, "txtDBName")->text(), QStringLiteral("PO"));
        QVERIFY(w.isVisible() && child<QPushButton>(w, "CmdOK")->isEnabled());
    }

    void passwordNoConnectionCanCarryIsRefusedAndNothingIsWritten() {
        store("SERVER", "NAME", QStringLiteral("before"));
        store("SERVER", "PASSWORD", QStringLiteral("old-pw"));
        RecordingSeam seam;
        PropertyFrm& w = open();
        child<QLineEdit>(w, "txtPOPath")->setText(QStringLiteral("/po"));
        child<QLineEdit>(w, "txtServerName")->setText(QStringLiteral("after"));
        child<QLineEdit>(w, "txtPassword")->setText(QStringLiteral("pa}ss"));
        // A plain click, because the dialog is expected to stay open.
        QTest::mouseClick(child<QPushButton>(w, "CmdOK"), Qt::LeftButton);

        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("failure"));
        QCOMPARE(seam.boxes[0].text, QStringLiteral("パスワードを保存できません。"));
        QCOMPARE(seam.boxes[0].error.number, ErrorCode::ConnectionValue);
        // The message must name the character that is refused, but must not reveal the password
        // itself.
        QVERIFY(seam.boxes[0].error.description.contains(QStringLiteral("「}」")));
        QVERIFY(!seam.boxes[0].error.description.contains(QStringLiteral("pa}ss")));
        // Not one entry written, the password box's included.
        QCOMPARE(stored("SERVER", "PASSWORD"), QStringLiteral("old-pw"));
        // In the write order the folder and the server name come before the password. That neither
        // has changed shows that the password is checked before the first write, not when its turn
        // comes.
        QCOMPARE(stored("SERVER", "NAME"), QStringLiteral("before"));
        QCOMPARE(stored("DIRSET", "POPATH"), QString());
        // Unloading is deferred, so directly after the click the dialog would count as loaded even
        // if it were closing. The wait gives such a close time to happen.
        QTest::qWait(20);
        QVERIFY(DefaultInstance<PropertyFrm>::isLoaded());
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QStringLiteral("pa}ss"));

        // Mended, it saves.
        child<QLineEdit>(w, "txtPassword")->setText(QStringLiteral("new-pw"));
        pressAndWaitClosed(w, "CmdOK");
        QCOMPARE(stored("SERVER", "PASSWORD"), QStringLiteral("new-pw"));
        QCOMPARE(stored("SERVER", "NAME"), QStringLiteral("after"));
    }

    void systemDefaultsAreShownAndTheUsersOwnSavedOverThem() {
        const QString file = defaultsFile();
        provideDefaults("[SERVER]\nNAME=db-office\nUSERID=office-user\nPASSWORD=office-pw\n"
                        "[DATABASE]\nDBNAME=PO\n[DIRSET]\nPOPATH=/srv/po\n"
                        "[PRINTER]\nDefPrinter=Office ON ipp://office/printers/laser\n");
        // Stored before the dialog opens, so that one entry has both an office value and a user
        // value; the user's must win.
        store("SERVER", "USERID", QStringLiteral("tanaka"));

        PropertyFrm& w = open();
        QCOMPARE(child<QLineEdit>(w, "txtServerName")->text(), QStringLiteral("db-office"));
        QCOMPARE(child<QLineEdit>(w, "txtID")->text(), QStringLiteral("tanaka"));
        QCOMPARE(child<QLineEdit>(w, "txtDBName")->text(), QStringLiteral("PO"));
        QCOMPARE(child<QLineEdit>(w, "txtPOPath")->text(), QStringLiteral("/srv/po"));
        // The office's printer, not the machine's default one; never its password.
        QCOMPARE(child<QComboBox>(w, "ComPrinter")->currentText(),
                 QStringLiteral("Office ON ipp://office/printers/laser"));
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QString());
        // Which boxes show the office's values, and from where; the user's own is not
        // among them, nor a box that no longer shows the office's value.
        auto* origin = child<QLabel>(w, "LabOrigin");
        // The label lists captions, not keys. ID is absent because the user's own value is shown,
        // and the password because the office's is not used.
        QCOMPARE(origin->text(),
                 QStringLiteral("管理者の既定値: サーバ名、データベース、海外生産管理ファイルPATH、"
                                "プリンター設定（%1）")
                     .arg(file));

        child<QLineEdit>(w, "txtDBName")->setText(QStringLiteral("PO_TEST"));
        child<QLineEdit>(w, "txtPOPath")->clear();
        child<QLineEdit>(w, "txtPassword")->setText(QStringLiteral("own-pw"));
        // Follows the edits at once, before anything is saved: the changed database and the
        // cleared path drop out, and the two untouched entries remain.
        QCOMPARE(origin->text(),
                 QStringLiteral("管理者の既定値: サーバ名、プリンター設定（%1）").arg(file));
        pressAndWaitClosed(w, "CmdOK");
        QCOMPARE(stored("DATABASE", "DBNAME"), QStringLiteral("PO_TEST"));
        QCOMPARE(stored("SERVER", "USERID"), QStringLiteral("tanaka"));
        QCOMPARE(stored("SERVER", "PASSWORD"), QStringLiteral("own-pw"));
        // A cleared box is the user's own empty value: it wins over the office's.
        QCOMPARE(stored("DIRSET", "POPATH"), QString());

        // What the user left as the office had it follows the office; their own stays.
        provideDefaults("[SERVER]\nNAME=db-moved\n[DATABASE]\nDBNAME=PO2\n"
                        "[PRINTER]\nDefPrinter=New ON ipp://office/printers/new\n");
        // Had OK saved the untouched server name as the user's own, db-office would be read here
        // instead of the moved one.
        QCOMPARE(stored("SERVER", "NAME"), QStringLiteral("db-moved"));
        QCOMPARE(stored("PRINTER", "DefPrinter"),
                 QStringLiteral("New ON ipp://office/printers/new"));
        QCOMPARE(stored("DATABASE", "DBNAME"), QStringLiteral("PO_TEST"));
        QCOMPARE(stored("SERVER", "USERID"), QStringLiteral("tanaka"));
        QCOMPARE(stored("DIRSET", "POPATH"), QString());
        PropertyFrm& again = open();
        QCOMPARE(child<QLineEdit>(again, "txtServerName")->text(), QStringLiteral("db-moved"));
        QCOMPARE(child<QLineEdit>(again, "txtDBName")->text(), QStringLiteral("PO_TEST"));
        QCOMPARE(child<QLineEdit>(again, "txtPOPath")->text(), QString());
        QCOMPARE(child<QLabel>(again, "LabOrigin")->text(),
                 QStringLiteral("管理者の既定値: サーバ名、プリンター設定（%1）").arg(file));
    }

    // Where the office names a printer, a user who empties the printer box prints
    // nothing: the box stays empty at the next opening (neither the office's printer
    // nor the machine's default offered in its place) and OK keeps it so.
    void emptiedPrinterStaysEmptyOverTheOfficesPrinter() {
        provideDefaults("[PRINTER]\nDefPrinter=Office ON ipp://office/printers/laser\n");

        PropertyFrm& w = open();
        auto* printer = child<QComboBox>(w, "ComPrinter");
        QCOMPARE(printer->currentText(), QStringLiteral("Office ON ipp://office/printers/laser"));
        printer->setEditText(QString());
        // The printer was the one entry the office provided, so once it is emptied the label has
        // nothing left to list.
        QCOMPARE(child<QLabel>(w, "LabOrigin")->text(), QString());
        pressAndWaitClosed(w, "CmdOK");
        QCOMPARE(stored("PRINTER", "DefPrinter"), QString());
        // Confirms that the empty text is an entry of the user's own, not the absence of one.
        QCOMPARE(ReadSettingInForce(SettingKey::Printer).value().origin, SettingOrigin::User);

        // The first round shows that the empty box survives reopening. The second shows that
        // pressing OK on it untouched did not turn it back into a missing entry.
        for (int round = 0; round < 2; ++round) {
            PropertyFrm& again = open();
            QCOMPARE(child<QComboBox>(again, "ComPrinter")->currentText(), QString());
            pressAndWaitClosed(again, "CmdOK");
            QCOMPARE(stored("PRINTER", "DefPrinter"), QString());
        }
    }

    // OK on boxes left as they opened with nothing in them stores no value of the
    // user's own: a default the office provides later still reaches the user.
    void untouchedEmptyBoxesLeaveRoomForLaterDefaults() {
        PropertyFrm& w = open();
        QCOMPARE(child<QLabel>(w, "LabOrigin")->text(), QString());
        pressAndWaitClosed(w, "CmdOK");
        // The defaults appear only after OK, so any empty value saved as the user's own would now
        // hide them.
        provideDefaults("[SERVER]\nNAME=db-office\n[DATABASE]\nDBNAME=PO\n[DIRSET]\nPDFCOPY=1\n");
        QCOMPARE(stored("SERVER", "NAME"), QStringLiteral("db-office"));
        QCOMPARE(stored("DATABASE", "DBNAME"), QStringLiteral("PO"));
        // In pdfSwitchShowsAndStoresDirsetPdfcopy() the same untouched switch reads back as "0".
        // That the later "1" gets through here means the "0" must not count as the user's own
        // choice.
        QCOMPARE(stored("DIRSET", "PDFCOPY"), QStringLiteral("1"));
        // The printer box showed the machine's default printer: that was stored.
        QCOMPARE(stored("PRINTER", "DefPrinter"), kQueueText);
    }

    void failingWriteStopsAfterTheEntriesBeforeItAndKeepsTheDialog() {
        // No key can be created for the password: its write fails.
        QFile blocker(m_env->dir() + QStringLiteral("/not-a-dir"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", (blocker.fileName() + QStringLiteral("/data")).toUtf8());
        RecordingSeam seam;
        PropertyFrm& w = open();
        child<QLineEdit>(w, "txtPOPath")->setText(QStringLiteral("/po"));
        child<QLineEdit>(w, "txtServerName")->setText(QStringLiteral("srv"));
        child<QLineEdit>(w, "txtID")->setText(QStringLiteral("user"));
        child<QLineEdit>(w, "txtPassword")->setText(QStringLiteral("pw"));
        child<QLineEdit>(w, "txtDBName")->setText(QStringLiteral("PO"));
        QTest::mouseClick(child<QPushButton>(w, "CmdOK"), Qt::LeftButton);

        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].text, QStringLiteral("設定を保存できません。"));
        // Any nonzero number will do, since the exact error depends on how creating the key fails.
        QVERIFY(seam.boxes[0].error.number != 0);
        // Written in order up to the failing one; nothing after it.
        QCOMPARE(stored("DIRSET", "POPATH"), QStringLiteral("/po"));
        QCOMPARE(stored("SERVER", "NAME"), QStringLiteral("srv"));
        QCOMPARE(stored("SERVER", "USERID"), QStringLiteral("user"));
        QCOMPARE(stored("DATABASE", "DBNAME"), QString());
        QCOMPARE(stored("PRINTER", "DefPrinter"), QString());
        // What the user typed is still there to retry or cancel.
        QTest::qWait(20);
        QVERIFY(DefaultInstance<PropertyFrm>::isLoaded());
        QCOMPARE(child<QLineEdit>(w, "txtDBName")->text(), QStringLiteral("PO"));
    }
};

// Creates the QApplication that the widgets need and runs the class. Because the Q_OBJECT class is
// defined in a .cpp, moc's output has to be included after it.
QTEST_MAIN(PropertyFrmTest)
#include "tst_PropertyFrm.moc"
