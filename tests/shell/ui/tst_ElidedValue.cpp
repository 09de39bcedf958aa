#include "UiTestSupport.h"
#include "shell/ui/ElidedValue.h"
#include "shell/ui/InputLock.h"
#include "shell/ui/ShownValue.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <memory>

namespace {

const QString kContract = QStringLiteral("C-2026-0001-ABCDEFGHIJ");
const QChar kEllipsis(0x2026);

// A window in the tool's font with two text boxes as the detail window makes them,
// 1455 twips wide: one holding a value too long for it, one a reference for what a
// box draws.
struct Window {
    Window() : w(std::make_unique<QWidget>()), on(w.get()) {
        ApplyUiFont(w.get());
        w->setFixedSize(TwipsSize(4000, 1200));
        box = on.textBox("txtKKNO", {120, 120, 1455, 285});
        other = on.textBox("txtRS", {120, 600, 1455, 285});
        box->setText(kContract);
        elsewhere = on.button("CmdOK", QStringLiteral("検索"), {2400, 120, 1000, 375});
        w->show();
        elsewhere->setFocus();
    }
    std::unique_ptr<QWidget> w;
    TwipsBuilder on;
    QLineEdit* box;
    QLineEdit* other;
    // Where the focus is while the boxes are looked at.
    QWidget* elsewhere;
};

} // namespace

class ElidedValueTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallUiFont(); }

    void valuesAreCutWithASign_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "C-2026" << 400 << false;
        QTest::newRow("too long") << QString(kContract) << 60 << true;
        QTest::newRow("a line break is a blank") << "C-2026\nX" << 400 << false;
        QTest::newRow("no room at all") << QString(kContract) << 0 << true;
    }
    void valuesAreCutWithASign() {
        QFETCH(QString, value);
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QFontMetrics fm(UiFont());
        const QString shown = ElidedValue(fm, value, width);
        QCOMPARE(ValueFits(fm, value, width), !cut);
        QVERIFY(!shown.contains(QLatin1Char('\n')));
        if (cut) {
            QVERIFY2(shown.endsWith(kEllipsis), qPrintable(shown));
            QVERIFY(OneLineValue(value).startsWith(shown.chopped(1)));
            QVERIFY(fm.horizontalAdvance(shown) <= qMax(width, fm.horizontalAdvance(kEllipsis)));
        } else {
            QCOMPARE(shown, OneLineValue(value));
        }
    }

    // A locked box too narrow for its value draws its start and "…", exactly as a box
    // holding that text would draw it, and keeps the whole as its value and tooltip.
    void aLockedBoxShowsItsCutValueWithAnEllipsis() {
        Window win;
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        InputLock::set(win.box, true);
        InputLock::set(win.other, true);
        QVERIFY(!ShownValue::fits(win.box));
        const QString shown = ShownValue::shownText(win.box);
        QVERIFY2(shown.endsWith(kEllipsis), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("C-2026-0")), qPrintable(shown));
        QCOMPARE(win.box->text(), kContract);
        QCOMPARE(win.box->toolTip(), kContract);

        win.other->setText(shown);
        QVERIFY(ShownValue::fits(win.other));
        QCOMPARE(win.box->grab().toImage(), win.other->grab().toImage());
        VERIFY_LAYOUT(win.w.get());
    }

    // In the box the whole value is there to select and copy, as in any box; leaving
    // it shows the cut value again.
    void theFocusedBoxShowsTheWholeValueToCopy() {
        Window win;
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        InputLock::set(win.box, true);
        const QImage cut = win.box->grab().toImage();
        win.box->setFocus();
        QVERIFY(win.box->hasFocus());
        QCOMPARE(ShownValue::shownText(win.box), kContract);
        QVERIFY(win.box->grab().toImage() != cut);
        QApplication::clipboard()->clear();
        win.box->selectAll();
        QTest::keySequence(win.box, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), kContract);
        win.other->setFocus();
        QVERIFY(ShownValue::shownText(win.box).endsWith(kEllipsis));
    }

    // A box that takes typing shows its text as typed; a masked one never shows it.
    void editableAndMaskedBoxesAreNotCut() {
        Window win;
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        QCOMPARE(ShownValue::shownText(win.box), kContract);
        win.box->setEchoMode(QLineEdit::Password);
        win.box->setText(kContract + QStringLiteral("-SECRET"));
        InputLock::set(win.box, true);
        QCOMPARE(ShownValue::shownText(win.box), win.box->displayText());
        QCOMPARE(win.box->toolTip(), QString());
    }

    // A grid cell too narrow for its text draws its start and "…" as a cell holding
    // that text would, and hovering shows the whole, then the model's own tooltip.
    void aCutGridCellEndsWithAnEllipsisAndIsWholeWhenHovered() {
        QStandardItemModel model(2, 2);
        model.setData(model.index(0, 0), kContract);
        model.setData(model.index(0, 1), QStringLiteral("C-1"));
        model.setData(model.index(1, 0), kContract);
        model.setData(model.index(1, 0), QStringLiteral("抽出済"), Qt::ToolTipRole);
        QTableView view;
        ApplyUiFont(&view);
        auto* cells = new ElidingItemDelegate(&view);
        view.setItemDelegate(cells);
        view.setModel(&model);
        view.setColumnWidth(0, 60);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.font = view.font();
        option.rect = view.visualRect(model.index(0, 0));
        QVERIFY(cells->isCut(option, model.index(0, 0)));
        QCOMPARE(cells->cellTip(option, model.index(0, 0)), kContract);
        option.rect = view.visualRect(model.index(1, 0));
        QCOMPARE(cells->cellTip(option, model.index(1, 0)), kContract + QStringLiteral("\n抽出済"));
        option.rect = view.visualRect(model.index(0, 1));
        QVERIFY(!cells->isCut(option, model.index(0, 1)));
        QCOMPARE(cells->cellTip(option, model.index(0, 1)), QString());

        const QPoint at = view.visualRect(model.index(0, 0)).center();
        QHelpEvent hover(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), kContract);
        QToolTip::hideText();

        // Drawn as a cell holding the cut text.
        const QRect cell = view.visualRect(model.index(0, 0));
        view.setCurrentIndex(model.index(0, 1));
        view.clearSelection();
        const QImage before = view.viewport()->grab(cell).toImage();
        option.rect = cell;
        const QString cut = cells->shownText(option, model.index(0, 0));
        QVERIFY2(cut.endsWith(kEllipsis), qPrintable(cut));
        QVERIFY(cut.size() > 2);
        model.setData(model.index(0, 0), cut);
        QCOMPARE(view.viewport()->grab(cell).toImage(), before);
    }
};

QTEST_MAIN(ElidedValueTest)
#include "tst_ElidedValue.moc"
