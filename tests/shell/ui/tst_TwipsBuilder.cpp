/*
 * Checks how controls placed by a builder in twips behave once real text and a real font meet
 * them. The first tests set values in narrow boxes and expect the start of the text to stay
 * visible and the full value to appear as a tooltip just while it does not fit. The later ones let
 * FitToFont rearrange a window and use LayoutFaults to judge the result, and the last one tests
 * that judge itself with layouts broken on purpose. The font is installed once before all of them,
 * since every width and clipping check depends on it.
 */
#include "UiTestSupport.h"
#include "shell/ui/ShownValue.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// Much wider than the boxes it is put in, so it is certain not to fit.
const QString kLong = QStringLiteral("KP-VERY-LONG-NUMBER-0000000001");

// A window in the tool's font, with the builder placing on it.
struct Window {
    Window() : w(std::make_unique<QWidget>()), on(w.get()) {
        ApplyUiFont(w.get());
        w->setObjectName(QStringLiteral("window"));
    }
    // Declared before the builder because members are initialised in this order and the builder is
    // given the widget's pointer.
    std::unique_ptr<QWidget> w;
    TwipsBuilder on;
};

// The text a tooltip shows, markup or not.
QString shownTip(const QString& tip) {
    // Uses the same guess as Qt's tooltips to tell markup from plain text. Markup is rendered and
    // read back, so the result is what a person would read.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument d;
    d.setHtml(tip);
    return d.toPlainText();
}

} // namespace

class TwipsBuilderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallUiFont(); }

    void aLongValueShowsItsStartAndIsTheTooltip() {
        Window win;
        QLineEdit* box = win.on.textBox("txtKP", {0, 0, 1200, 270});
        win.w->resize(TwipsSize(3000, 600));
        win.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));

        box->setText(kLong);
        // A line edit normally leaves the cursor at the end after setText, which scrolls a long
        // value so that its start is hidden.
        QCOMPARE(box->cursorPosition(), 0);
        QVERIFY(!ShownValue::fits(box));
        QCOMPARE(box->toolTip(), kLong);

        box->setText(QStringLiteral("KP-1"));
        QCOMPARE(box->cursorPosition(), 0);
        QCOMPARE(box->toolTip(), QString());
    }

    void theTooltipFollowsTheBoxWidth() {
        Window win;
        QLineEdit* box = win.on.textBox("txtKP", {0, 0, 1200, 270});
        win.w->resize(TwipsSize(6000, 600));
        // The window is shown before the resizing below, because a hidden widget gets its resize
        // event later and the tooltip would not follow at once.
        win.w->show();
        box->setText(kLong);
        QCOMPARE(box->toolTip(), kLong);
        const int need = box->fontMetrics().horizontalAdvance(kLong);
        // The extra 40 pixels leave room for the frame and margins around the text. Half the
        // needed width further down is certainly too narrow.
        box->resize(need + 40, box->height());
        QCOMPARE(box->toolTip(), QString());
        box->resize(need / 2, box->height());
        QCOMPARE(box->toolTip(), kLong);
    }

    void typingIsLeftWhereTheUserIs() {
        Window win;
        QLineEdit* box = win.on.textBox("txtKP", {0, 0, 1200, 270});
        win.w->resize(TwipsSize(3000, 600));
        win.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        box->setText(kLong);
        box->setFocus();
        // Puts the cursor at the end without selecting, as a user about to add to the value would.
        // Keeping the start in view must not pull it back to 0 while typing.
        box->end(false);
        QTest::keyClicks(box, QStringLiteral("23"));
        QCOMPARE(box->text(), kLong + QStringLiteral("23"));
        QCOMPARE(box->cursorPosition(), int(box->text().size()));
        // Undo changes the text without setText and must not move the cursor to the start either.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->cursorPosition(), int(box->text().size()));
        // The tooltip keeps up with what was typed.
        QCOMPARE(box->toolTip(), box->text());
    }

    void aMaskedBoxNeverShowsItsText() {
        Window win;
        QLineEdit* box = win.on.textBox("txtPassword", {0, 0, 600, 270});
        box->setEchoMode(QLineEdit::Password);
        win.w->show();
        box->setText(kLong);
        QCOMPARE(box->toolTip(), QString());
        // Both ways of updating the tooltip are tried, a new text and a new width, since either
        // one could reveal the password.
        box->resize(box->width() / 2, box->height());
        QCOMPARE(box->toolTip(), QString());
    }

    void aValueLookingLikeMarkupIsShownAsTyped() {
        Window win;
        QLineEdit* box = win.on.textBox("txtBikou", {0, 0, 600, 270});
        win.w->show();
        // Holds tags and an ampersand. Used unescaped as a tooltip, the tags would turn into
        // formatting and vanish from the text.
        const QString value = QStringLiteral("<b>至急</b> <i>再発行</i> 検品後出荷 & 梱包");
        box->setText(value);
        // The box is too narrow for the value, so a tooltip is due. An empty one is reported here
        // as its own failure.
        QVERIFY(!box->toolTip().isEmpty());
        QCOMPARE(shownTip(box->toolTip()), value);
    }

    void aDropDownListsTextFieldDoesTheSame() {
        Window win;
        QComboBox* combo = win.on.comboBox("ComTKI", {0, 0, 1500, 300});
        combo->addItems({kLong + QStringLiteral("銀座アパレル株式会社"), QStringLiteral("C1")});
        win.w->resize(TwipsSize(3000, 600));
        win.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        combo->setCurrentIndex(0);
        QCOMPARE(combo->lineEdit()->cursorPosition(), 0);
        QCOMPARE(combo->lineEdit()->toolTip(), combo->itemText(0));
        combo->setCurrentIndex(1);
        QCOMPARE(combo->lineEdit()->toolTip(), QString());
    }

    // A caption, a label and a button whose texts the twips cannot hold, and boxes
    // designed a pixel into one another: the fitted window shows everything, keeps
    // the design's order and grows only as much as it must.
    void fittingToTheFontClearsClippingAndOverlaps() {
        Window win;
        win.w->setFixedSize(TwipsSize(4000, 1800));
        // Positions given to this second builder count from the frame's corner, not from the
        // window's.
        const TwipsBuilder inFrame(
            win.on.frame("Frame1", QStringLiteral("得意先"), {120, 120, 3600, 735}));
        inFrame.comboBox("ComTKI", {120, 120, 2415, 300});
        win.on.label("Label1", QStringLiteral("海外生産管理ファイルPATH"), {120, 960, 900, 255});
        QLineEdit* path = win.on.textBox("txtPath", {120, 1200, 2400, 270});
        QPushButton* dots = win.on.button("CmdPath", QStringLiteral("..."), {2505, 1200, 375, 255});
        // Starts at 1455 twips while the box above ends at 1200 + 270 = 1470, an overlap of 15.
        // The button likewise starts at 2505, and the box beside it ends at 120 + 2400 = 2520.
        QLineEdit* below = win.on.textBox("txtBelow", {120, 1455, 2400, 270});
        win.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        // The design as it stands is what a user saw.
        QVERIFY(!LayoutFaults(win.w.get()).isEmpty());

        FitToFont(win.w.get());
        VERIFY_LAYOUT(win.w.get());
        // Beside each other things stay beside each other, in the design's order.
        QCOMPARE(dots->y(), path->y());
        QVERIFY(dots->x() >= path->geometry().right() + 1);
        QVERIFY(below->y() > path->geometry().bottom());
        QCOMPARE(win.w->width(), Twips(4000));
        QVERIFY(win.w->height() > Twips(1800));
        // An upper limit of three lines of text, so that a fit which clears the faults by
        // stretching the window freely does not pass.
        QVERIFY(win.w->height() < Twips(1800) + 3 * win.w->fontMetrics().height());

        // Fitting starts from the design each time.
        QList<QRect> once;
        for (QWidget* c : win.w->findChildren<QWidget*>())
            once << c->geometry();
        const QSize size = win.w->size();
        // A second fit must change nothing. If it started from the fitted positions, the window
        // could grow a little with each call.
        FitToFont(win.w.get());
        QList<QRect> twice;
        for (QWidget* c : win.w->findChildren<QWidget*>())
            twice << c->geometry();
        QCOMPARE(twice, once);
        QCOMPARE(win.w->size(), size);
    }

    void buttonsDesignedAlikeStayAlike() {
        Window win;
        win.w->setFixedSize(TwipsSize(4350, 2040));
        QPushButton* wide = win.on.button(
            "CmdSearch", QStringLiteral("海外生産管理（PO）ファイル検索"), {840, 240, 2775, 615});
        QPushButton* narrow =
            win.on.button("CmdProperty", QStringLiteral("環境設定"), {840, 1080, 2775, 615});
        FitToFont(win.w.get());
        // One caption is much longer than the other, but both buttons were designed with the same
        // left edge and width and must keep sharing them.
        QCOMPARE(wide->geometry().left(), narrow->geometry().left());
        QCOMPARE(wide->width(), narrow->width());
        QVERIFY(wide->width() >= Twips(2775));
        // Growth has to spread to both sides of the designed centre. One pixel is allowed because
        // halving an odd width rounds.
        QVERIFY(qAbs(wide->geometry().center().x() - TwipsRect(840, 0, 2775, 1).center().x()) <= 1);
    }

    // The checks the windows' tests rely on find what a person would see.
    void layoutFaultsNameWhatIsWrong_data() {
        // The row's name selects the layout to build, and this column holds a piece of the message
        // expected for it.
        QTest::addColumn<QString>("fault");
        QTest::newRow("cut label") << "clipped";
        QTest::newRow("overlap") << "overlaps";
        QTest::newRow("outside") << "is not inside";
        QTest::newRow("patch") << "paints its own background";
        QTest::newRow("caption") << "reaches into the caption";
    }
    void layoutFaultsNameWhatIsWrong() {
        QFETCH(QString, fault);
        Window win;
        win.w->resize(TwipsSize(4000, 2000));
        const QString which = QString::fromLatin1(QTest::currentDataTag());
        if (which == QStringLiteral("cut label")) {
            win.on.label("Label1", QStringLiteral("海外生産管理ファイルPATH"), {0, 0, 600, 255});
        } else if (which == QStringLiteral("overlap")) {
            win.on.textBox("txtA", {0, 0, 1000, 300});
            // The first box ends at 1000 twips and this one starts at 900, so they share a strip
            // of 100.
            win.on.textBox("txtB", {900, 0, 1000, 300});
        } else if (which == QStringLiteral("outside")) {
            // Ends at 3500 + 1000 = 4500 twips in a window 4000 wide.
            win.on.textBox("txtA", {3500, 0, 1000, 300});
        } else if (which == QStringLiteral("patch")) {
            QGroupBox* f = win.on.frame("Frame1", QStringLiteral("納品先"), {0, 0, 3000, 1500});
            QLabel* l =
                TwipsBuilder(f).label("Label1", QStringLiteral("TEL"), {120, 600, 600, 255});
            l->setAutoFillBackground(true);
        } else {
            QGroupBox* f = win.on.frame("Frame1", QStringLiteral("納品先"), {0, 0, 3000, 1500});
            // Only 60 twips below the frame's top edge, where the caption is drawn.
            TwipsBuilder(f).textBox("txtCD", {120, 60, 1000, 300});
        }
        win.w->show();
        const QStringList faults = LayoutFaults(win.w.get());
        // Exactly one fault is accepted, so each layout must be sound apart from its planted
        // mistake, and a check that reports too much fails as well. The found faults are printed
        // on failure.
        QVERIFY2(faults.size() == 1 && faults.first().contains(fault),
                 qPrintable(faults.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TwipsBuilderTest)
#include "tst_TwipsBuilder.moc"
