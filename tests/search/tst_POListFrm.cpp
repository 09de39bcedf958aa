#include "Common.h"
#include "DefaultInstance.h"
#include "InProcessFrm.h"
#include "POFrm.h"
#include "POListFrm.h"
#include "PrintTestSupport.h"
#include "RowStore.h"
#include "RowStoreView.h"
#include "Settings.h"
#include "SheetRun.h"
#include "Twips.h"
#include "UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

template <class T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Remembers, for each failure and summary box, whether the windows were usable again
// when it came up.
class StateSeam : public RecordingSeam {
public:
    void failure(QWidget* parent, const QString& lead, const Error& error) override {
        note(parent);
        RecordingSeam::failure(parent, lead, error);
    }
    bool informWithFolder(QWidget* parent, const QString& text, bool failed,
                          const QString& folder) override {
        note(parent);
        return RecordingSeam::informWithFolder(parent, text, failed, folder);
    }
    QVector<bool> busyLoaded, listEnabled;
    QVector<qint16> connected;

private:
    void note(QWidget* parent) {
        busyLoaded << DefaultInstance<InProcessFrm>::isLoaded();
        listEnabled << (parent ? parent->isEnabled() : false);
        connected << gConnected;
    }
};

const QString kNothingTicked = QStringLiteral("「印刷」か「済」にチェックの付いたPOがありません。");
const QString kNothingFound = QStringLiteral("該当するPOはありません。");

} // namespace

class POListFrmTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // What the windows print through where a test says so; the others print as the
    // tool does.
    std::unique_ptr<FakePrinting> m_printing;
    // Answers the boxes of a test that installs no seam of its own.
    std::unique_ptr<RecordingSeam> m_seam;

    void po(const char* number, const char* code, const char* name, const QVariant& flag,
            const char* date = "2026-12-01") {
        m_env->header({{"PO番号", number},
                       {"得意先CD", code},
                       {"得意先名", name},
                       {"PO発行日", date},
                       {"伝票抽出", flag},
                       {"納品先名", "Shanghai DC"},
                       {"請求先CD", "B7"},
                       {"請求先名", "請求社"},
                       {"発注元担当者CD", "T1"},
                       {"発注元担当者名", "山田"},
                       {"客先契約番号", "K-1"}});
    }
    QString flag(const QString& po) const {
        return m_env->column(QStringLiteral("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), {po})
            .join(QLatin1Char(','));
    }

    POListFrm& list() { return DefaultInstance<POListFrm>::show(); }
    QStringList numbers(POListFrm& w) const {
        QStringList out;
        for (int r = 0; r < w.rowStore()->rowCount(); ++r)
            out << w.rowStore()->text(r, RowStore::ColPONumber);
        return out;
    }
    // Clicks a cell the way a user does: on its tick box, or on its button.
    void clickTick(POListFrm& w, int row, int column) {
        RowStoreView* grid = w.grid();
        const QModelIndex i = w.rowStore()->index(row, column);
        grid->scrollTo(i);
        QStyleOptionViewItem opt;
        opt.initFrom(grid);
        opt.rect = grid->visualRect(i);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          RowStoreDelegate::checkRect(opt, grid).center());
    }
    void clickButton(POListFrm& w, int row) {
        RowStoreView* grid = w.grid();
        const QModelIndex i = w.rowStore()->index(row, RowStore::ColPONumber);
        grid->scrollTo(i);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->buttonRectOf(i).center());
    }

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-polistfrm"));
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_seam = std::make_unique<RecordingSeam>();
        po("P003", "C01", "ABC", 0, "2026-12-03");
        po("P001", "C01", "ABC", QVariant(), "2026-12-01");
        po("P002", "C01", "ABC", 1, "2026-12-02");
        po("Q001", "C02", "甲社", 0);
    }
    void cleanup() {
        DefaultInstance<POFrm>::unload();
        DefaultInstance<InProcessFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        m_printing.reset();
        m_seam.reset();
        m_env.reset();
    }

    void freshListHasOneBlankRowAndTheDesignedGrid() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(w.size(), TwipsSize(11850, 7410));
        QCOMPARE(w.rowStore()->rowCount(), 1);
        RowStoreView* grid = w.grid();
        QCOMPARE(grid->objectName(), QStringLiteral("TDBGrid1"));
        QCOMPARE(grid->model(), w.rowStore());
        VERIFY_TWIPS(grid, 0, 0, 11850, 6735);
        const int widths[] = {400, 1000, 1000, 2000, 2000, 2000, 1000, 1200, 400};
        const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin);
        for (int c = 0; c < 9; ++c) {
            const QString caption = w.rowStore()->headerData(c, Qt::Horizontal).toString();
            const int need =
                grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + margin;
            // As designed, unless the caption needs more.
            QCOMPARE(grid->columnWidth(c), qMax(Twips(widths[c]), need));
        }
        QVERIFY(grid->horizontalHeader()->isVisible());
        QVERIFY(grid->verticalHeader()->isVisible());
        QCOMPARE(child<QPushButton>(w, "CmdClose")->text(), QStringLiteral("閉じる"));
        QCOMPARE(child<QPushButton>(w, "CmdPrint")->text(), QStringLiteral("印刷"));
        VERIFY_TWIPS(child<QWidget>(w, "CmdClose"), 3240, 6960, 1695, 375);
        VERIFY_TWIPS(child<QWidget>(w, "CmdPrint"), 7080, 6960, 1335, 375);
        VERIFY_NOTHING_CUT_OFF(&w);
    }

    void searchFillsTheNineColumns() {
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        QCOMPARE(numbers(w), (QStringList{"P001", "P003"}));
        RowStore* s = w.rowStore();
        QCOMPARE(s->text(0, RowStore::ColIssueDate).isEmpty(), false);
        QCOMPARE(s->text(0, RowStore::ColCustomer), QStringLiteral("C01ABC"));
        QCOMPARE(s->text(0, RowStore::ColDelivery), QStringLiteral("Shanghai DC"));
        QCOMPARE(s->text(0, RowStore::ColBilling), QStringLiteral("B7請求社"));
        QCOMPARE(s->text(0, RowStore::ColPerson), QStringLiteral("T1山田"));
        QCOMPARE(s->text(0, RowStore::ColContract), QStringLiteral("K-1"));
        QVERIFY(!s->isTicked(0, RowStore::ColPrint));
        QVERIFY(!s->isTicked(0, RowStore::ColDone));
        QCOMPARE(gConnected, qint16(0));
    }

    void aTextLongerThanItsColumnWidensTheColumnInsteadOfBeingCut() {
        po("PO-2026-000000000001", "C01", "ABC", 0);
        POListFrm& w = list();
        RowStoreView* grid = w.grid();
        const int designed = grid->columnWidth(RowStore::ColPONumber);
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        const QFontMetrics fm = grid->fontMetrics();
        const int button = grid->verticalHeader()->defaultSectionSize();
        for (int r = 0; r < w.rowStore()->rowCount(); ++r) {
            for (int c = RowStore::ColPONumber; c <= RowStore::ColContract; ++c) {
                const int text = fm.horizontalAdvance(w.rowStore()->text(r, c));
                QVERIFY2(grid->columnWidth(c) >= text + (c == RowStore::ColPONumber ? button : 0),
                         qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
            }
        }
        QVERIFY(grid->columnWidth(RowStore::ColPONumber) > designed);
        // A later, shorter result never shrinks a column below its design.
        w.DataSearch(QStringLiteral("C99"), QStringLiteral("無し"), QString(), QString());
        QVERIFY(grid->columnWidth(RowStore::ColPONumber) >= designed);
    }

    void emptyResultAfterAFullOneLeavesOneBlankRow() {
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        QCOMPARE(numbers(w).size(), 3);
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        QVERIFY(m_seam->boxes.isEmpty());
        w.DataSearch(QStringLiteral("C99"), QStringLiteral("無し"), QString(), QString());
        QCOMPARE(numbers(w), QStringList{QString()});
        QVERIFY(!w.rowStore()->isTicked(0, RowStore::ColDone));
        // And says so, once, over the list.
        QCOMPARE(m_seam->boxes.size(), 1);
        QCOMPARE(m_seam->boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(m_seam->boxes[0].text, kNothingFound);
    }

    void ticksChangeOnlyTheModel() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        clickTick(w, 1, RowStore::ColDone);
        clickTick(w, 0, RowStore::ColPrint);
        QVERIFY(w.rowStore()->isTicked(1, RowStore::ColDone));
        QVERIFY(w.rowStore()->isTicked(0, RowStore::ColPrint));
        QVERIFY(!w.rowStore()->isTicked(0, RowStore::ColDone));
        clickTick(w, 0, RowStore::ColPrint);
        QVERIFY(!w.rowStore()->isTicked(0, RowStore::ColPrint));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
        QCOMPARE(flag("P001"), QString());
    }

    void poButtonOnABlankRowDoesNothing() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickButton(w, 0);
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    void poButtonOnTwoRowsReloadsOneDetailWindow() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        clickButton(w, 0);
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P001"));
        QCOMPARE(w.grid()->currentIndex().row(), 0);
        clickButton(w, 1);
        QCOMPARE(DefaultInstance<POFrm>::ifLoaded(), detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P003"));
        QCOMPARE(w.grid()->currentIndex().row(), 1);
        QVERIFY(!detail->parentWidget());
    }

    // Nothing to do is said instead of a busy window flashing up and going.
    void printWithNothingTickedSaysSoAndDoesNothing() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        bool busyShown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout,
                         [&] { busyShown |= DefaultInstance<InProcessFrm>::isLoaded(); });
        poll.start(0);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        poll.stop();
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, kNothingTicked);
        QVERIFY(!busyShown);
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(w.isEnabled());
        QCOMPARE(flag("P002"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
    }

    void doneTicksMarkWithoutSheetsAndTheListStaysAsItWas() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        // One message: two marked, no sheet, so no folder to open.
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(!seam.boxes[0].failed);
        QVERIFY2(seam.boxes[0].text.contains(QStringLiteral("抽出済みにしたPO: 2 件")),
                 qPrintable(seam.boxes[0].text));
        QCOMPARE(seam.boxes[0].folder, QString());
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(flag("P001"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("1"));
        QCOMPARE(flag("Q001"), QStringLiteral("0"));
        QCOMPARE(numbers(w), (QStringList{"P001", "P003"}));
        QVERIFY(w.rowStore()->isTicked(0, RowStore::ColDone));
        QVERIFY(w.isEnabled());
        QCOMPARE(gConnected, qint16(0));
    }

    // While the batch runs the busy window says where it is; afterwards one message
    // says what was done and where the sheets went, and its "フォルダを開く" opens
    // that folder.
    void theBatchShowsItsProgressAndThenWhatItDid() {
        StateSeam seam;
        seam.pressOpenFolder = true;
        m_printing->printer = QStringLiteral("Office ON lpd://x");
        POListFrm& w = DefaultInstance<POListFrm>::show(m_printing->parts());
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        for (int r = 0; r < 2; ++r)
            w.rowStore()->setTicked(r, RowStore::ColPrint, true);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QStringList progress;
        m_printing->onReport = [&](const PrintReport&) {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            progress << (busy && busy->isVisible() ? busy->progressText() : QStringLiteral("-"));
        };
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(progress, (QStringList{QStringLiteral("1 / 2\u3000P001"),
                                        QStringLiteral("2 / 2\u3000P003")}));
        const QString folder = QFileInfo(m_printing->folder()).absoluteFilePath();
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(!seam.boxes[0].failed);
        QCOMPARE(seam.boxes[0].text, QStringLiteral("2 件のPOを処理しました。\n"
                                                    "シートの保存: 2 件（保存先「%1」）\n"
                                                    "印刷: 2 件\n"
                                                    "抽出済みにしたPO: 1 件")
                                         .arg(folder));
        QCOMPARE(seam.boxes[0].folder, folder);
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(seam.busyLoaded, QVector<bool>{false});
        QCOMPARE(seam.openedFolders, QStringList{folder});
    }

    void aFailingSheetNamesThePOAndStopsWithTheEarlierOnesMarked() {
        // No sheet folder is configured: no sheet can be made.
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);  // P001: marked only
        w.rowStore()->setTicked(1, RowStore::ColPrint, true); // P003: sheet fails
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);

        // One message: what was done, the failure with its number, what is left.
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(seam.boxes[0].failed);
        const QString& text = seam.boxes[0].text;
        QVERIFY2(text.contains(QStringLiteral("PO番号「P003」のシートを作成できませんでした。")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("エラー番号: %1").arg(ErrorCode::SheetFolder)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("抽出済みにしたPO: 1 件")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("印刷・抽出を終えていないPO（1 件）: P003")),
                 qPrintable(text));
        QCOMPARE(flag("P001"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
        // When the box came up the busy window was gone, the list usable, the
        // connection closed.
        QCOMPARE(seam.busyLoaded, QVector<bool>{false});
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(seam.connected, QVector<qint16>{0});
    }

    void theBlankRowIsSkippedEvenWhenTicked() {
        StateSeam seam;
        POListFrm& w = list();
        w.rowStore()->setTicked(0, RowStore::ColPrint, true);
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].text, kNothingTicked);
        QVERIFY(w.isEnabled());
    }

    void anEditStillOpenCountsWhenPrintIsPressed() {
        StateSeam seam;
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        const QModelIndex cell = w.rowStore()->index(0, RowStore::ColContract);
        w.grid()->setCurrentIndex(cell);
        w.grid()->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(w.grid()->indexWidget(cell));
        QVERIFY(editor);
        editor->setText(QStringLiteral("K-77"));
        QMetaObject::invokeMethod(child<QPushButton>(w, "CmdPrint"), &QPushButton::click);
        QCOMPARE(seam.ofKind("summary").size(), 1);
        QVERIFY(!seam.boxes[0].failed);
        QCOMPARE(w.rowStore()->text(0, RowStore::ColContract), QStringLiteral("K-77"));
        QCOMPARE(flag("P001"), QStringLiteral("1"));
    }

    // The row's button, print and done mark act on the PO number it shows: no edit
    // can turn them onto another PO, neither on a found row nor on the blank one.
    void thePONumberCannotBeEdited_data() {
        QTest::addColumn<bool>("blankRow");
        QTest::newRow("found row") << false;
        QTest::newRow("blank row of an empty list") << true;
    }
    void thePONumberCannotBeEdited() {
        QFETCH(bool, blankRow);
        StateSeam seam;
        POListFrm& w = list();
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (!blankRow)
            w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                         QStringLiteral("2026/12/31"));
        const QString shown = blankRow ? QString() : QStringLiteral("P001");
        RowStoreView* grid = w.grid();
        const QModelIndex cell = w.rowStore()->index(0, RowStore::ColPONumber);
        grid->setCurrentIndex(cell);
        grid->setFocus();
        // Every way a user starts an edit: the grid's own call, a double click on the
        // text, typing over the cell, F2.
        grid->edit(cell);
        QVERIFY(!grid->indexWidget(cell));
        QRect text = grid->visualRect(cell);
        text.setRight(grid->buttonRectOf(cell).left() - 2);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, text.center());
        QVERIFY(!grid->indexWidget(cell));
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("Q001"));
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!grid->indexWidget(cell));
        QVERIFY(!w.rowStore()->setData(cell, QStringLiteral("Q001")));
        QCOMPARE(w.rowStore()->text(0, RowStore::ColPONumber), shown);

        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(seam.boxes.size(), 1);
        if (blankRow)
            QCOMPARE(seam.boxes[0].text, kNothingTicked);
        else
            QVERIFY(!seam.boxes[0].failed);
        QCOMPARE(flag("Q001"), QStringLiteral("0"));
        QCOMPARE(flag("P001"), blankRow ? QString() : QStringLiteral("1"));
    }

    // Every mark from now on, one row per header row set.
    void logMarks() {
        m_env->exec(QStringLiteral("CREATE TABLE mark_log (po TEXT)"));
        m_env->exec(QStringLiteral("CREATE TRIGGER log_mark AFTER UPDATE OF 伝票抽出 ON TBL_PO_H "
                                   "BEGIN INSERT INTO mark_log VALUES (NEW.PO番号); END"));
    }
    QStringList marks() const {
        return m_env->column(QStringLiteral("SELECT po FROM mark_log ORDER BY rowid"));
    }
    // A press of the print button as the window system hands it over: queued, to be
    // delivered whenever events are next processed.
    static void queuePress(QPushButton* button, bool key) {
        QWindow* window = button->window()->windowHandle();
        if (key) {
            for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window,
                                            new QKeyEvent(t, Qt::Key_Space, Qt::NoModifier, " "));
            return;
        }
        const QPointF at = button->mapTo(button->window(), button->rect().center());
        const QPointF global = button->mapToGlobal(button->rect().center());
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, at, at,
                                                            global, Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
        QCoreApplication::postEvent(window,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, at, global,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    // A second press while the pass runs (clicked or keyed, given while the pass
    // pumps events or while its last sheet is being finished) is dropped: one pass,
    // each sheet made once, each PO marked once.
    void aSecondPressDuringABatchIsDropped_data() {
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("sheets");
        QTest::newRow("click during a marking pass") << false << false;
        QTest::newRow("space key during a marking pass") << true << false;
        QTest::newRow("click while the last sheet is finished") << false << true;
        QTest::newRow("space key while the last sheet is finished") << true << true;
    }
    void aSecondPressDuringABatchIsDropped() {
        QFETCH(bool, key);
        QFETCH(bool, sheets);
        logMarks();
        StateSeam seam;
        POListFrm& w = DefaultInstance<POListFrm>::show(m_printing->parts());
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        auto* print = child<QPushButton>(w, "CmdPrint");
        m_printing->onReport = [&](const PrintReport& r) {
            // The last work on the last PO keeps the thread; the press waits in the
            // queue until the pass is over.
            if (r.poNumber == QStringLiteral("P003") && sheets)
                queuePress(print, key);
        };
        for (int r = 0; r < 2; ++r) {
            w.rowStore()->setTicked(r, RowStore::ColPrint, sheets);
            w.rowStore()->setTicked(r, RowStore::ColDone, true);
        }
        // Without sheets: the press arrives while the pass shows its last PO.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            if (busy && busy->progressText().startsWith(QStringLiteral("2 / 2"))) {
                poll.stop();
                queuePress(print, key);
            }
        });
        if (!sheets)
            poll.start(0);
        if (key) {
            print->setFocus();
            QTest::keyClick(print, Qt::Key_Space);
        } else {
            QTest::mouseClick(print, Qt::LeftButton);
        }
        QTest::qWait(50);
        // One pass, so one message.
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QCOMPARE(m_printing->savedPOs(), sheets ? (QStringList{"P001", "P003"}) : QStringList());
        QCOMPARE(marks(), (QStringList{"P001", "P003"}));
        QVERIFY(w.isEnabled());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
    }

    // "PO印刷" of the detail window, pressed while the list's pass runs (the pass
    // delivers it from its event pump), is refused with a message and does nothing.
    void aDetailPrintDuringABatchIsRefused() {
        logMarks();
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        // The detail window the row's button shows prints through the fake.
        DefaultInstance<POFrm>::get(m_printing->parts());
        clickButton(w, 0);
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QVERIFY(detail);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        bool busyWhenPressed = false, listDisabledWhenPressed = false;
        QTimer::singleShot(0, detail, [&] {
            busyWhenPressed = DefaultInstance<InProcessFrm>::isLoaded();
            listDisabledWhenPressed = !w.isEnabled();
            QTest::mouseClick(child<QPushButton>(*detail, "CmdPrint"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(busyWhenPressed);
        QVERIFY(listDisabledWhenPressed);
        // The refusal, then the pass's own message.
        QCOMPARE(seam.boxes.size(), 2);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, SheetRun::busyText());
        QCOMPARE(seam.boxes[1].kind, QStringLiteral("summary"));
        QVERIFY(m_printing->reports.empty());
        QCOMPARE(DefaultInstance<POFrm>::ifLoaded(), detail);
        QVERIFY(detail->isEnabled());
        // The pass itself went on and did its work once.
        QCOMPARE(marks(), QStringList{"P003"});
        QVERIFY(w.isEnabled());
    }

    // The other way round: the list's print pressed while the detail window prints.
    void aBatchDuringADetailPrintIsRefused() {
        logMarks();
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        bool listEnabled = false;
        m_printing->onReport = [&](const PrintReport&) {
            listEnabled = w.isEnabled();
            QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        };
        // A PO the entry checks let through, shown in the detail window.
        m_env->header({{"PO番号", "X1"},         {"得意先CD", "C"},        {"得意先名", "N"},
                       {"発注元担当者CD", "T"},  {"発注元担当者名", "T"},  {"納品先名", "D"},
                       {"納品先名中文", "D"},    {"納品先住所1", "A"},     {"納品先住所2", "A"},
                       {"納品先住所1中文", "A"}, {"納品先住所2中文", "A"}, {"請求先CD", "B"},
                       {"請求先名", "B"},        {"納品形態", 1},          {"出荷方法", 1},
                       {"運賃請求", 0},          {"運賃形態", 1},          {"建値区分", 1},
                       {"通貨区分", "JPY"},      {"販売形態", 1},          {"商品集積地", 1},
                       {"決済経路1", "K"},       {"決済経路2", "K"},       {"決済経路3", "K"},
                       {"決済経路4", "K"},       {"決済経路5", "K"},       {"ロス率", 1},
                       {"ロス請求の有無", 0},    {"伝票抽出", 0}});
        m_env->line(QStringLiteral("X1"), 1,
                    {{"商品CD", "P"}, {"品名1", "N"}, {"数量", 1}, {"下代", 1}, {"上代", 1}});
        DefaultInstance<POFrm>::show(m_printing->parts()).GetPOContents(QStringLiteral("X1"));
        seam.boxes.clear();
        QTest::mouseClick(child<QPushButton>(DefaultInstance<POFrm>::get(), "CmdPrint"),
                          Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY2(m_printing->savedPOs() == QStringList{"X1"},
                 qPrintable(seam.boxes.isEmpty() ? QString() : seam.boxes[0].text));
        QVERIFY(listEnabled);
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, SheetRun::busyText());
        QCOMPARE(marks(), QStringList{});
        QVERIFY(w.isEnabled());
    }

    void aFailingSearchShowsTheErrorAndLeavesNoOldRows() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        QCOMPARE(numbers(w).size(), 3);
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/missing.db"));
        w.DataSearch(QStringLiteral("C02"), QStringLiteral("甲社"), QString(), QString());
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].text, QStringLiteral("データベースに接続できません。"));
        QCOMPARE(numbers(w), QStringList{QString()});
        QCOMPARE(seam.connected, QVector<qint16>{0});
        QVERIFY(w.isEnabled());
    }

    void aLargeResultNeedsNoWidgetPerCell() {
        m_env->exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
            "INSERT INTO TBL_PO_H (PO番号, 得意先CD, 得意先名, PO発行日, 伝票抽出) "
            "SELECT printf('L%06d', i), 'C77', '大量', '2026-12-01', 0 FROM n"));
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int before = w.findChildren<QWidget*>().size();
        w.DataSearch(QStringLiteral("C77"), QStringLiteral("大量"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/01"));
        QCOMPARE(w.rowStore()->rowCount(), 40000);
        QCOMPARE(w.rowStore()->text(39999, RowStore::ColPONumber), QStringLiteral("L040000"));
        w.grid()->scrollToBottom();
        QTest::qWait(10);
        QCOMPARE(w.findChildren<QWidget*>().size(), before);
        clickTick(w, 39999, RowStore::ColPrint);
        QVERIFY(w.rowStore()->isTicked(39999, RowStore::ColPrint));
    }
};

QTEST_MAIN(POListFrmTest)
#include "tst_POListFrm.moc"
