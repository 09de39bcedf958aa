/*
 * Exercises InputLock on a text box, an editable list, a date picker and a check box: while locked
 * they must refuse changes yet stay enabled, readable, copyable and reachable by Tab, and
 * unlocking must restore them. Each test builds its own Inputs window, waits until it is exposed
 * or active, and only then locks it and sends events. The data-driven test runs one change on an
 * open window and again on a locked one, and judges both by the text from state() and by
 * popupShown().
 */
#include "UiTestSupport.h"
#include "shell/ui/InputLock.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

const QString kValue = QStringLiteral("KP-2026-0001 銀座");

// A window with one input of each kind, in the tool's font, shown and active.
struct Inputs {
    // The starting values matter to the tests: index 0 is the text the copy test expects and
    // leaves an item below for the Down key and the wheel to reach, and state() compares these
    // values before and after a change.
    Inputs() : w(std::make_unique<QWidget>()) {
        ApplyUiFont(w.get());
        w->setObjectName(QStringLiteral("window"));
        w->resize(TwipsSize(4000, 2000));
        const TwipsBuilder on(w.get());
        box = on.textBox("txtBox", {120, 120, 1800, 270});
        combo = on.comboBox("ComList", {120, 480, 1800, 300});
        combo->addItems({QStringLiteral("有り"), QStringLiteral("無し"), QStringLiteral("可能")});
        picker = on.datePicker("DTPicker", {120, 900, 1800, 300});
        check = on.checkBox("ChkTick", QStringLiteral("日付"), {120, 1320, 1800, 255});
        box->setText(kValue);
        combo->setCurrentIndex(0);
        picker->setDate(QDate(2026, 12, 15));
        w->show();
        w->activateWindow();
    }
    QList<QWidget*> all() const { return {box, combo, picker, check}; }
    // Const although it changes the widgets, because constness does not reach through the
    // pointers. The change functions take a const Inputs& for the same reason.
    void lock(bool locked) const {
        for (QWidget* i : all())
            InputLock::set(i, locked);
    }
    // What the inputs hold, in one text.
    QString state() const {
        // The first arg() fills %1 to %3 in one pass and the second fills %4 with 0 or 1. A fresh
        // window gives "KP-2026-0001 銀座|有り|2026-12-15|0".
        return QStringLiteral("%1|%2|%3|%4")
            .arg(box->text(), combo->currentText(), picker->date().toString(Qt::ISODate))
            .arg(check->isChecked());
    }
    // Opening a popup leaves state() as it was, so this is the second sign that a change had an
    // effect. It needs the picker's calendar popup switched on, since Qt gives no calendar widget
    // otherwise.
    bool popupShown() const {
        return combo->view()->isVisible() || picker->calendarWidget()->isVisible();
    }
    // The calendar sits inside a popup window of its own, so that window is hidden; hiding just
    // the calendar would leave its frame open.
    void closePopups() const {
        combo->hidePopup();
        picker->calendarWidget()->window()->hide();
    }
    // Makes Inputs impossible to copy, so it is passed by reference. The plain pointers below own
    // nothing.
    std::unique_ptr<QWidget> w;
    QLineEdit* box;
    QComboBox* combo;
    QDateEdit* picker;
    QCheckBox* check;
};

// Where a list's or picker's arrow is.
QPoint arrowOf(QWidget* w) {
    // Six pixels in from the right edge, at half height: a 120 by 20 widget gives (114, 10).
    return QPoint(w->width() - 6, w->height() / 2);
}

// Where a check box's tick is.
QPoint tickOf(QWidget* w) {
    // A check box takes clicks on its tick and caption only, so the middle of a widget wider than
    // its caption could miss.
    return QPoint(6, w->height() / 2);
}

// One notch of a wheel is 120 units, so -1 step sends -120, which moves a list to its next item,
// and 1 step sends 120, which raises a date. The event goes straight to the widget, wherever the
// real pointer is.
void wheel(QWidget* w, int steps) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// The widget that draws an input's text.
QWidget* textOf(QWidget* input) {
    // lineEdit() is null for a list that is not editable, so callers rely on the lists being
    // editable.
    if (auto* c = qobject_cast<QComboBox*>(input))
        return c->lineEdit();
    // The date edit's own accessor for its editor is protected, so the editor is looked up among
    // the children.
    if (qobject_cast<QDateEdit*>(input))
        return input->findChild<QLineEdit*>();
    return input;
}

} // namespace

class InputLockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallUiFont(); }

    void lockedInputsStayEnabledAndReadable() {
        Inputs in;
        QVERIFY(QTest::qWaitForWindowExposed(in.w.get()));
        in.lock(true);
        for (QWidget* i : in.all()) {
            const char* name = qPrintable(i->objectName());
            QVERIFY2(i->isEnabled(), name);
            QVERIFY2(InputLock::isLocked(i), name);
            // Dark text on the read-only background, as readable as an open field.
            const QPalette p = textOf(i)->palette();
            // A check box draws its caption with WindowText, the other inputs draw theirs with
            // Text. Lightness runs from 0 to 255, so the limit of 64 below keeps to the darkest
            // quarter.
            const QColor text =
                p.color(QPalette::Active, i == in.check ? QPalette::WindowText : QPalette::Text);
            const QColor base = p.color(QPalette::Active, QPalette::Base);
            QVERIFY2(text.lightness() < 64, name);
            QVERIFY2(
                ContrastRatio(text, base) >= 4.5,
                qPrintable(
                    QStringLiteral("%1: %2 on %3").arg(i->objectName(), text.name(), base.name())));
        }
        QVERIFY(in.box->isReadOnly());
        QVERIFY(in.combo->lineEdit()->isReadOnly());
        QVERIFY(in.picker->isReadOnly());
        // The read-only background differs from an open field's.
        QCOMPARE(in.box->palette().color(QPalette::Base),
                 in.box->palette().color(QPalette::Window));
        // The application's palette for this kind of widget is untouched by what the lock sets on
        // the box, so it stands for an open field.
        QVERIFY(in.box->palette().color(QPalette::Base) !=
                QApplication::palette(in.box).color(QPalette::Base));
    }

    // Each way of changing an input, tried unlocked (where it works, so the test can
    // see it) and locked (where it must change nothing and open nothing).
    void lockedInputsTakeNoChange_data() {
        // The functions capture nothing and get their window as an argument, so one row can run on
        // two windows. QFETCH must name this same type.
        QTest::addColumn<std::function<void(const Inputs&)>>("change");
        using F = std::function<void(const Inputs&)>;
        QTest::newRow("typing into the box") << F([](const Inputs& in) {
            in.box->setFocus();
            // Moves the cursor to the end without selecting, so the typed letters are appended.
            in.box->end(false);
            QTest::keyClicks(in.box, QStringLiteral("zz"));
        });
        QTest::newRow("deleting in the box") << F([](const Inputs& in) {
            in.box->setFocus();
            // Without a selection, Delete at the end of the text would remove nothing and the
            // unlocked run would fail.
            in.box->selectAll();
            QTest::keyClick(in.box, Qt::Key_Delete);
        });
        QTest::newRow("pasting into the box") << F([](const Inputs& in) {
            QApplication::clipboard()->setText(QStringLiteral("pasted"));
            in.box->setFocus();
            QTest::keySequence(in.box, QKeySequence::Paste);
        });
        QTest::newRow("typing into the list") << F([](const Inputs& in) {
            in.combo->setFocus();
            QTest::keyClicks(in.combo, QStringLiteral("zz"));
        });
        QTest::newRow("the list's Down key")
            << F([](const Inputs& in) { QTest::keyClick(in.combo, Qt::Key_Down); });
        QTest::newRow("the list's wheel") << F([](const Inputs& in) { wheel(in.combo, -1); });
        // This click and the F4 and Alt+Down rows open the list without changing its value, so
        // popupShown() is what notices them.
        QTest::newRow("the list's arrow") << F([](const Inputs& in) {
            QTest::mouseClick(in.combo, Qt::LeftButton, {}, arrowOf(in.combo));
        });
        QTest::newRow("the list's F4")
            << F([](const Inputs& in) { QTest::keyClick(in.combo, Qt::Key_F4); });
        QTest::newRow("the list's Alt+Down") << F(
            [](const Inputs& in) { QTest::keyClick(in.combo, Qt::Key_Down, Qt::AltModifier); });
        QTest::newRow("the picker's Up key") << F([](const Inputs& in) {
            in.picker->setFocus();
            QTest::keyClick(in.picker, Qt::Key_Up);
        });
        QTest::newRow("typing a date") << F([](const Inputs& in) {
            in.picker->setFocus();
            // Typed digits go to the current section, so the year is chosen first for "2030" to
            // fit it.
            in.picker->setSelectedSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(in.picker, QStringLiteral("2030"));
        });
        QTest::newRow("the picker's wheel") << F([](const Inputs& in) { wheel(in.picker, 1); });
        // A press without a release is enough, since the calendar opens on the press.
        QTest::newRow("the picker's arrow") << F([](const Inputs& in) {
            QTest::mousePress(in.picker, Qt::LeftButton, {}, arrowOf(in.picker));
        });
        QTest::newRow("the picker's Alt+Down") << F([](const Inputs& in) {
            in.picker->setFocus();
            QTest::keyClick(in.picker, Qt::Key_Down, Qt::AltModifier);
        });
        QTest::newRow("a click on the check box") << F([](const Inputs& in) {
            QTest::mouseClick(in.check, Qt::LeftButton, {}, tickOf(in.check));
        });
        QTest::newRow("Space on the check box") << F([](const Inputs& in) {
            in.check->setFocus();
            QTest::keyClick(in.check, Qt::Key_Space);
        });
    }
    void lockedInputsTakeNoChange() {
        QFETCH(std::function<void(const Inputs&)>, change);
        Inputs in;
        QVERIFY(QTest::qWaitForWindowActive(in.w.get()));
        const QString before = in.state();

        change(in);
        QCoreApplication::processEvents();
        const bool works = in.state() != before || in.popupShown();
        // Closed before the check, because a failing QVERIFY returns at once and would leave the
        // popup open.
        in.closePopups();
        QVERIFY2(works, "the change does nothing even unlocked");

        Inputs locked;
        QVERIFY(QTest::qWaitForWindowActive(locked.w.get()));
        locked.lock(true);
        change(locked);
        QCoreApplication::processEvents();
        QVERIFY(!locked.popupShown());
        locked.closePopups();
        // The text comes from the first window, which is a fair measure because both windows are
        // built with the same values.
        QCOMPARE(locked.state(), before);
    }

    void lockedValuesCanBeSelectedAndCopied() {
        Inputs in;
        QVERIFY(QTest::qWaitForWindowActive(in.w.get()));
        in.lock(true);
        // Text left by an earlier test could otherwise pass for a successful copy.
        QApplication::clipboard()->clear();
        in.box->setFocus();
        in.box->selectAll();
        QTest::keySequence(in.box, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), kValue);

        in.combo->setFocus();
        in.combo->lineEdit()->selectAll();
        QTest::keySequence(in.combo, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("有り"));
    }

    void tabMovesThroughLockedInputs() {
        Inputs in;
        QVERIFY(QTest::qWaitForWindowActive(in.w.get()));
        in.lock(true);
        in.box->setFocus();
        // The casts give the list one element type, which the loop needs. Each Tab goes to
        // whatever has the focus by then, so the order box, list, picker, check box is followed
        // step by step.
        for (QWidget* next : {static_cast<QWidget*>(in.combo), static_cast<QWidget*>(in.picker),
                              static_cast<QWidget*>(in.check)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
        }
    }

    void unlockingGivesBackWhatLockingTook() {
        Inputs in;
        QVERIFY(QTest::qWaitForWindowActive(in.w.get()));
        // A box drawn on a colour of its own keeps that colour while locked.
        QPalette tinted = in.box->palette();
        tinted.setColor(QPalette::Base, tinted.color(QPalette::ToolTipBase));
        in.box->setPalette(tinted);
        const QPalette comboPalette = in.combo->palette();

        in.lock(true);
        QCOMPARE(in.box->palette().color(QPalette::Base), tinted.color(QPalette::Base));
        // A second lock that saved the state afresh would record the locked look and the read-only
        // flag as the originals, and the single unlock below could not bring the real ones back.
        in.lock(true); // twice is once
        in.lock(false);
        for (QWidget* i : in.all())
            QVERIFY2(!InputLock::isLocked(i), qPrintable(i->objectName()));
        QVERIFY(!in.box->isReadOnly());
        QVERIFY(!in.combo->lineEdit()->isReadOnly());
        QVERIFY(!in.picker->isReadOnly());
        QCOMPARE(in.box->palette().color(QPalette::Base), tinted.color(QPalette::Base));
        QCOMPARE(in.combo->palette().color(QPalette::Base), comboPalette.color(QPalette::Base));
        // Equal colours are not enough: with this attribute still set, the list would keep a
        // palette of its own instead of simply inheriting one.
        QVERIFY(!in.combo->testAttribute(Qt::WA_SetPalette));

        in.box->setFocus();
        in.box->end(false);
        QTest::keyClicks(in.box, QStringLiteral("!"));
        QCOMPARE(in.box->text(), kValue + QLatin1Char('!'));
        QTest::mouseClick(in.check, Qt::LeftButton, {}, tickOf(in.check));
        QVERIFY(in.check->isChecked());

        // A box read-only before the lock stays so after it.
        in.box->setReadOnly(true);
        InputLock::set(in.box, true);
        InputLock::set(in.box, false);
        QVERIFY(in.box->isReadOnly());
    }
};

// The .moc include below is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(InputLockTest)
#include "tst_InputLock.moc"
