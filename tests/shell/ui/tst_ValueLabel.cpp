/*
 * Exercises a label that shortens what it shows to fit its width, yet keeps the whole value as its
 * text and offers it as the tooltip. Each test builds its own Window, then changes the value, the
 * size or the tooltip and compares what the label reports. The font is installed once in
 * initTestCase, before a Window exists, because widths and elision depend on it.
 */
#include "UiTestSupport.h"
#include "shell/ui/ShownValue.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"
#include "shell/ui/ValueLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>

#include <memory>

namespace {

// Thirty characters, too wide for the 1935-twip label; the first test confirms this through
// isElided().
const QString kLong = QStringLiteral("KP-VERY-LONG-NUMBER-0000000001");
const QChar kEllipsis(0x2026);

// A window in the tool's font with a value label 1935 twips wide and a label after it.
struct Window {
    // Members are initialised in declaration order, so w has to stay declared before on, which
    // takes its pointer.
    Window() : w(std::make_unique<QWidget>()), on(w.get()) {
        ApplyUiFont(w.get());
        w->setObjectName(QStringLiteral("window"));
        w->setFixedSize(TwipsSize(4000, 600));
        value = on.valueLabel("LabPONum", {120, 0, 1935, 255});
        // The value label ends at 120 + 1935 = 2055, which leaves 105 twips before this one; a
        // value label that grew with its text would run into it.
        after = on.label("Lab3", QStringLiteral("日付"), {2160, 0, 495, 255});
    }
    std::unique_ptr<QWidget> w;
    TwipsBuilder on;
    ValueLabel* value;
    QLabel* after;
};

} // namespace

class ValueLabelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallUiFont(); }

    void aLongValueShowsItsStartAndIsTheTooltip() {
        Window win;
        win.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        win.value->setValue(kLong);
        // What is read from the label (a PO number to print) stays the whole value.
        QCOMPARE(win.value->text(), kLong);
        QVERIFY(win.value->isElided());
        QVERIFY(win.value->shownText().startsWith(QStringLiteral("KP-VERY")));
        QVERIFY(win.value->shownText().endsWith(kEllipsis));
        QCOMPARE(win.value->toolTip(), kLong);
        VERIFY_LAYOUT(win.w.get());

        // Hovering shows the whole value.
        const QPoint at(4, 4);
        // Sending the event directly runs the handler before sendEvent returns, so the tip's text
        // can be read at once, without a real mouse or the hover delay.
        QHelpEvent hover(QEvent::ToolTip, at, win.value->mapToGlobal(at));
        QApplication::sendEvent(win.value, &hover);
        QCOMPARE(QToolTip::text(), kLong);
        QToolTip::hideText();

        // A value that fits must also clear the tooltip left by the long one.
        win.value->setValue(QStringLiteral("PO-1"));
        QVERIFY(!win.value->isElided());
        QCOMPARE(win.value->shownText(), QStringLiteral("PO-1"));
        QCOMPARE(win.value->toolTip(), QString());
    }

    void theTooltipFollowsTheWidthAndTextSetAnyHow() {
        Window win;
        win.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        // Set as a plain label's text: the tooltip catches up before anyone can hover.
        static_cast<QLabel*>(win.value)->setText(kLong);
        // QLabel::setText is not virtual, so the call through the base pointer bypasses setValue.
        // repaint() paints at once, where update() would wait for the event loop, but only on a
        // visible widget, hence the wait for exposure above.
        win.value->repaint();
        QCOMPARE(win.value->toolTip(), kLong);
        // Four pixels more than the text needs. The resize alone has to end the elision and empty
        // the tooltip, as the value is not set again.
        win.value->resize(win.value->fontMetrics().horizontalAdvance(kLong) + 4,
                          win.value->height());
        QVERIFY(!win.value->isElided());
        QCOMPARE(win.value->toolTip(), QString());
    }

    void aValueIsPlainTextOnOneLine() {
        Window win;
        win.w->show();
        // Holds a tag, a line break and an ampersand. A QLabel left on automatic format could take
        // it for rich text and hide the tag.
        const QString markup = QStringLiteral("<b>上海</b>華興服装\n有限公司 & 東京");
        win.value->setValue(markup);
        QCOMPARE(win.value->textFormat(), Qt::PlainText);
        QVERIFY(!win.value->shownText().contains(QLatin1Char('\n')));
        QVERIFY(win.value->shownText().startsWith(QStringLiteral("<b>上海")));
        // Tooltips detect rich text too, so the expected tip is the plainTip() form and not the
        // raw string.
        QCOMPARE(win.value->toolTip(), ShownValue::plainTip(markup));
    }

    void fittingKeepsTheDesignedWidth() {
        Window win;
        win.value->setValue(kLong);
        // Runs with the long value already set, when a fit to content would widen the label. Width
        // and the neighbour's position must hold; the height must take a full line.
        FitToFont(win.w.get());
        QCOMPARE(win.value->width(), Twips(1935));
        QCOMPARE(win.after->x(), Twips(2160));
        QVERIFY(win.value->height() >= win.value->fontMetrics().height());
    }

    void theLayoutCheckWantsTheWholeValueAsTooltip() {
        Window win;
        win.w->show();
        win.value->setValue(kLong);
        // Emptied after setValue(), which had filled it, so the label is elided with no tip when
        // the layout is checked.
        win.value->setToolTip(QString());
        const QStringList faults = LayoutFaults(win.w.get());
        // The size is tested first, so first() is never called on an empty list. Exactly one fault
        // is wanted, and it must name the label.
        QVERIFY2(faults.size() == 1 && faults.first().contains(QStringLiteral("LabPONum")),
                 qPrintable(faults.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(ValueLabelTest)
#include "tst_ValueLabel.moc"
