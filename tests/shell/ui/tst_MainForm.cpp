/*
 * Checks the startup window: its captions and design measures, where the focus starts, what its
 * two buttons open, and that opening it reaches no database. The form is handed functions for its
 * buttons, so a test can count presses of the search button while the settings button opens the
 * real dialog. Form and dialog are single shared instances, and both are unloaded between tests
 * together with a fresh test environment.
 */
#include "UiTestSupport.h"
#include "shell/Common.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/PropertyFrm.h"
#include "shell/ui/Twips.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

class MainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

    // The startup window as the application wires it, but for the search dialog,
    // which lives in a library above this one.
    static MainForm& open(MainForm::Opener search = {}) {
        // Tests that pass no search opener never press that button.
        return DefaultInstance<MainForm>::show(
            MainForm::Openers{std::move(search), [] { DefaultInstance<PropertyFrm>::show(); }});
    }

private slots:
    void init() { m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-mainform")); }
    void cleanup() {
        // The windows go before the environment, so none of them is still open when m_env is
        // destroyed.
        DefaultInstance<PropertyFrm>::unload();
        DefaultInstance<MainForm>::unload();
        m_env.reset();
    }

    void opensWithCaptionsGeometryAndFocusOnSettings() {
        MainForm& w = open();
        // Until the window is active QApplication::focusWidget() is null, so being exposed would
        // not be enough here.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("海外生産管理ファイル"));
        QCOMPARE(w.size(), TwipsSize(4350, 2040));
        auto* search = w.findChild<QPushButton*>(QStringLiteral("CmdSearch"));
        auto* property = w.findChild<QPushButton*>(QStringLiteral("CmdProperty"));
        QVERIFY(search && property);
        QCOMPARE(search->text(), QStringLiteral("海外生産管理（PO）ファイル検索"));
        QCOMPARE(property->text(), QStringLiteral("環境設定"));
        VERIFY_TWIPS(search, 840, 240, 2775, 615);
        VERIFY_TWIPS(property, 840, 1080, 2775, 615);
        // The focus starts on the lower button although search stands above it; one Tab then wraps
        // round to search.
        QCOMPARE(QApplication::focusWidget(), property);
        QTest::keyClick(property, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), search);
        // QFontInfo tells the font really used, not the one asked for, so a substitute for a
        // missing font fails.
        QCOMPARE(QFontInfo(search->font()).family(), QString::fromLatin1(kUiFontFamily));
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
    }

    // The button that has the focus shows it from the start, as it does once Tab has
    // been pressed: a clerk sees where Enter goes.
    void theFocusShowsBeforeAnyKey() {
        MainForm& w = open();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* property = w.findChild<QPushButton*>(QStringLiteral("CmdProperty"));
        QVERIFY(property->hasFocus());
        // Many styles draw the focus frame only after a key has moved the focus. The picture from
        // before any key must equal the one after two Tabs, which lead to search and back.
        const QImage first = property->grab().toImage();
        QTest::keyClick(&w, Qt::Key_Tab);
        QTest::keyClick(&w, Qt::Key_Tab);
        QVERIFY(property->hasFocus());
        QCOMPARE(first, property->grab().toImage());
    }

    // Both buttons are designed 2775 twips wide: the longer caption widens both alike.
    void bothButtonsAreEquallyWideAndCentredAsDesigned() {
        MainForm& w = open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* search = w.findChild<QPushButton*>(QStringLiteral("CmdSearch"));
        auto* property = w.findChild<QPushButton*>(QStringLiteral("CmdProperty"));
        QCOMPARE(search->width(), property->width());
        QCOMPARE(search->x(), property->x());
        // 2775 twips, 185 pixels at 96 dpi, is the least width: a longer caption may widen the
        // buttons but nothing may narrow them.
        QVERIFY(search->width() >= Twips(2775));
        VERIFY_TWIPS(search, 840, 240, 2775, 615);
        VERIFY_TWIPS(property, 840, 1080, 2775, 615);
    }

    void searchButtonRunsTheOpenerItWasGiven() {
        int opened = 0;
        // The function refers to a local, while the form lives on until cleanup; the button must
        // not be pressed after this test returns.
        MainForm& w = open([&] { ++opened; });
        auto* search = w.findChild<QPushButton*>(QStringLiteral("CmdSearch"));
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(opened, 2);
        // Nothing of the settings dialog opened meanwhile.
        QVERIFY(!DefaultInstance<PropertyFrm>::isLoaded());
    }

    void settingsButtonTwiceOpensOneDialogWithoutReloading() {
        MainForm& w = open();
        auto* property = w.findChild<QPushButton*>(QStringLiteral("CmdProperty"));
        QTest::mouseClick(property, Qt::LeftButton);
        QVERIFY(DefaultInstance<PropertyFrm>::isLoaded());
        PropertyFrm* first = DefaultInstance<PropertyFrm>::ifLoaded();
        QVERIFY(first->isVisible());
        auto* server = first->findChild<QLineEdit*>(QStringLiteral("txtServerName"));
        // The text marks the dialog: loading the settings again on the second press would
        // overwrite it.
        server->setText(QStringLiteral("typed, not saved"));

        QTest::mouseClick(property, Qt::LeftButton);
        QCOMPARE(DefaultInstance<PropertyFrm>::ifLoaded(), first);
        QCOMPARE(server->text(), QStringLiteral("typed, not saved"));
        // Counts the dialogs among all top-level windows, so a second one made outside
        // DefaultInstance is found too.
        const QWidgetList tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget* t) { return qobject_cast<PropertyFrm*>(t) != nullptr; }),
                 1);
    }

    void startingWithAnEmptyStoreTouchesNoDatabase() {
        // The store points at a file that does not exist: any open would fail.
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/none.db"));
        // In place before the form opens, so that a message box shown during startup would be
        // recorded in it.
        RecordingSeam seam;
        MainForm& w = open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(seam.boxes.isEmpty());
    }
};

QTEST_MAIN(MainFormTest)
#include "tst_MainForm.moc"
