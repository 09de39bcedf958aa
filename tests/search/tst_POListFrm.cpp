#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "detail/POFrm.h"
#include "detail/PrintInWindow.h"
#include "print/SheetRun.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/Common.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/Twips.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cmath>

namespace {

// The contrast ratio of two colours, as readability guidelines measure it.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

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
    QVector<bool> busyLoaded, listEnabled, runUnderWay;
    QVector<qint16> connected;

private:
    void note(QWidget* parent) {
        busyLoaded << DefaultInstance<InProcessFrm>::isLoaded();
        runUnderWay << SheetRun::underWay();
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
    // What the windows print through: the real pass and database over a recording
    // office, never the real one.
    std::unique_ptr<FakePrinting> m_printing;
    // How often the list started the office it was handed.
    int m_prestarts = 0;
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

    WindowPrinting printing() {
        return {m_printing->parts(), [this] { ++m_prestarts; }};
    }
    POListFrm& list() { return DefaultInstance<POListFrm>::show(printing()); }
    QStringList numbers(POListFrm& w) const {
        QStringList out;
        for (int r = 0; r < w.rowStore()->rowCount(); ++r)
            out << w.rowStore()->text(r, RowStore::ColPONumber);
        return out;
    }
    // Clicks a point of a cell where a user does: in the view that shows its column,
    // which must be what is on screen there.
    void clickCell(POListFrm& w, const QModelIndex& i, const QPoint& at) {
        QWidget* viewport = w.grid()->viewOf(i.column())->viewport();
        const QPoint inWindow = viewport->mapTo(&w, at);
        QVERIFY2(w.childAt(inWindow) == viewport,
                 qPrintable(QStringLiteral("cell %1,%2 is covered").arg(i.row()).arg(i.column())));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    }
    // Clicks a cell the way a user does: on its tick box, or on its button.
    void clickTick(POListFrm& w, int row, int column) {
        RowStoreView* grid = w.grid();
        const QModelIndex i = w.rowStore()->index(row, column);
        grid->scrollTo(i);
        QStyleOptionViewItem opt;
        opt.initFrom(grid);
        opt.rect = grid->viewOf(column)->visualRect(i);
        clickCell(w, i, RowStoreDelegate::checkRect(opt, grid).center());
    }
    void clickButton(POListFrm& w, int row) {
        RowStoreView* grid = w.grid();
        const QModelIndex i = w.rowStore()->index(row, RowStore::ColPONumber);
        grid->scrollTo(i);
        clickCell(w, i, grid->buttonRectOf(i).center());
    }
    // The caption of a column as the user sees it.
    QHeaderView* captionsOf(POListFrm& w, int column) {
        return w.grid()->viewOf(column)->horizontalHeader();
    }
    void clickCaption(POListFrm& w, int column) {
        QHeaderView* h = captionsOf(w, column);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                 h->height() / 2));
    }
    // Drags the right edge of a column's caption by dx, as a user widens a column.
    void dragColumnEdge(POListFrm& w, int column, int dx) {
        QHeaderView* h = captionsOf(w, column);
        const QPoint from(h->sectionViewportPosition(column) + h->sectionSize(column) - 1,
                          h->height() / 2);
        const QPoint to = from + QPoint(dx, 0);
        QWidget* v = h->viewport();
        const auto send = [&](QEvent::Type t, QPoint at, Qt::MouseButtons held) {
            QMouseEvent e(t, at, v->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(v, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // A cell's place in the window, in the view that shows it.
    QRect cellInWindow(POListFrm& w, int row, int column) {
        QTableView* view = w.grid()->viewOf(column);
        const QRect r = view->visualRect(w.rowStore()->index(row, column));
        return QRect(view->viewport()->mapTo(&w, r.topLeft()), r.size());
    }
    void searchABC(POListFrm& w, bool dates = false) {
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"),
                     dates ? QStringLiteral("2026/12/01") : QString(),
                     dates ? QStringLiteral("2026/12/31") : QString());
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

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-polistfrm"));
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_seam = std::make_unique<RecordingSeam>();
        m_prestarts = 0;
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
        // A later, shorter result narrows it back to its design, never below.
        w.DataSearch(QStringLiteral("C99"), QStringLiteral("無し"), QString(), QString());
        QCOMPARE(grid->columnWidth(RowStore::ColPONumber), designed);
    }

    void theGridFollowsTheWindowsSize() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        searchABC(w);
        RowStoreView* grid = w.grid();
        auto* close = child<QPushButton>(w, "CmdClose");
        auto* print = child<QPushButton>(w, "CmdPrint");
        const QSize design = w.size();
        const QRect gridAt = grid->geometry();
        const QRect closeAt = close->geometry();
        const QRect printAt = print->geometry();
        VERIFY_LAYOUT(&w);
        for (const QSize& to :
             {design + QSize(400, 250), design - QSize(200, 150), QSize(50, 50)}) {
            w.resize(to);
            QTest::qWait(10);
            const QSize now = w.size();
            QVERIFY2(now.width() >= qMin(to.width(), design.width()) - 1 || now == w.minimumSize(),
                     qPrintable(QStringLiteral("%1x%2").arg(now.width()).arg(now.height())));
            const int wider = now.width() - design.width();
            const int taller = now.height() - design.height();
            // The grid takes the window's width and whatever height the buttons leave;
            // the buttons keep their places below it, centred as designed; narrower,
            // they close up in their order, none over another nor out of the window.
            QCOMPARE(grid->geometry(), gridAt.adjusted(0, 0, wider, taller));
            if (wider >= 0) {
                QCOMPARE(close->geometry(), closeAt.translated(wider / 2, taller));
                QCOMPARE(print->geometry(), printAt.translated(wider / 2, taller));
            }
            int right = 0;
            for (const char* name :
                 {"CmdSearch", "CmdClose", "CmdPreview", "CmdPrint", "CmdCombinePdf"}) {
                const QRect at = child<QPushButton>(w, name)->geometry();
                QVERIFY2(at.left() > right && at.right() < now.width(), name);
                QCOMPARE(at.top(), closeAt.top() + taller);
                right = at.right();
            }
            VERIFY_LAYOUT(&w);
            // The frozen columns lie over the grid's rows, as tall as its viewport.
            QWidget* frozen = grid->viewOf(RowStore::ColPONumber);
            QCOMPARE(frozen->geometry().bottom(), grid->viewport()->geometry().bottom());
            QCOMPARE(frozen->width(), grid->frozenWidth());
        }
        // No smaller than leaves the buttons apart and the frozen columns whole.
        QVERIFY(w.width() > w.minimumWidth() - 1);
        QVERIFY(closeAt.translated((w.width() - design.width()) / 2, 0).left() >= 0);
        QVERIFY(grid->frozenWidth() < grid->viewport()->width());
    }

    // A list wider than the window: scrolled fully right, the print tick, the PO number
    // with its button and the done tick have not moved and still work; the last
    // column shows whole beside them.
    void theFrozenColumnsStayInViewWhenTheGridScrollsFullyRight() {
        m_env->header({{"PO番号", "P010"},
                       {"得意先CD", "C01"},
                       {"得意先名", "ABC"},
                       {"PO発行日", "2026-12-05"},
                       {"伝票抽出", 0},
                       {"納品先名", "とても長い納品先の名前 上海浦東新区物流センター第三倉庫"},
                       {"請求先名", "とても長い請求先の名前 国際アパレル貿易株式会社 経理部"},
                       {"客先契約番号", "K-2026-000000000001"}});
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        searchABC(w, true);
        QCOMPARE(numbers(w), (QStringList{"P001", "P003", "P010"}));
        RowStoreView* grid = w.grid();
        // On screen the done tick sits beside the PO number; in the rows it is column 8.
        QHeaderView* captions = captionsOf(w, RowStore::ColDone);
        QCOMPARE(captions, captionsOf(w, RowStore::ColPrint));
        QCOMPARE(captions->visualIndex(RowStore::ColPrint), 0);
        QCOMPARE(captions->visualIndex(RowStore::ColPONumber), 1);
        QCOMPARE(captions->visualIndex(RowStore::ColDone), 2);
        QCOMPARE(w.rowStore()->headerData(RowStore::ColDone, Qt::Horizontal).toString(),
                 QStringLiteral("済"));
        const int frozen[] = {RowStore::ColPrint, RowStore::ColPONumber, RowStore::ColDone};
        QList<QRect> before;
        for (int c : frozen)
            before << cellInWindow(w, 2, c);

        QScrollBar* sideways = grid->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);
        // The grid's delayed layout of the search's columns, before its range is final.
        QCoreApplication::processEvents();
        sideways->setValue(sideways->maximum());
        QTest::qWait(10);
        QCOMPARE(sideways->value(), sideways->maximum());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cellInWindow(w, 2, frozen[i]), before[i]);
            const QPoint middle = before[i].center();
            QCOMPARE(w.childAt(middle), grid->viewOf(frozen[i])->viewport());
        }
        const QRect last = grid->visualRect(w.rowStore()->index(2, RowStore::ColContract));
        QVERIFY(last.left() >= grid->frozenWidth());
        QVERIFY(last.right() < grid->viewport()->width());

        clickTick(w, 2, RowStore::ColDone);
        clickTick(w, 1, RowStore::ColPrint);
        QVERIFY(w.rowStore()->isTicked(2, RowStore::ColDone));
        QVERIFY(!w.rowStore()->isTicked(2, RowStore::ColPrint));
        QVERIFY(w.rowStore()->isTicked(1, RowStore::ColPrint));
        clickButton(w, 2);
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QVERIFY(detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P010"));
        QCOMPARE(grid->currentIndex(), w.rowStore()->index(2, RowStore::ColPONumber));
        QCOMPARE(sideways->value(), sideways->maximum());
    }

    // The cursor leaving the frozen columns for one that has scrolled under them
    // brings that column out beside them; back in the frozen ones, nothing scrolls.
    void theCursorComesOutFromUnderTheFrozenColumns() {
        m_env->header({{"PO番号", "P010"},
                       {"得意先CD", "C01"},
                       {"得意先名", "ABC"},
                       {"PO発行日", "2026-12-05"},
                       {"納品先名", "とても長い納品先の名前 上海浦東新区物流センター第三倉庫"},
                       {"請求先名", "とても長い請求先の名前 国際アパレル貿易株式会社 経理部"}});
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w);
        RowStoreView* grid = w.grid();
        QScrollBar* sideways = grid->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
        QCOMPARE(grid->currentIndex().column(), int(RowStore::ColPONumber));
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex().column(), int(RowStore::ColDone));
        QCOMPARE(sideways->value(), sideways->maximum());
        QTest::keyClick(grid, Qt::Key_Right);
        const QModelIndex issued = grid->currentIndex();
        QCOMPARE(issued.column(), int(RowStore::ColIssueDate));
        QCOMPARE(grid->visualRect(issued).left(), grid->frozenWidth());
        const int shown = sideways->value();
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentIndex().column(), int(RowStore::ColDone));
        QCOMPARE(sideways->value(), shown);
    }

    // The wheel and a context menu over the frozen columns act as over the grid: its
    // rows scroll together, and the grid's menu comes up for the row under the pointer.
    void theFrozenColumnsHandTheWheelAndTheContextMenuToTheGrid() {
        m_env->exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
            "INSERT INTO TBL_PO_H (PO番号, 得意先CD, 得意先名, PO発行日, 伝票抽出) "
            "SELECT printf('M%03d', i), 'C01', 'ABC', '2026-12-01', 0 FROM n"));
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        searchABC(w);
        RowStoreView* grid = w.grid();
        QTableView* frozen = grid->viewOf(RowStore::ColPONumber);
        QVERIFY(frozen != grid);
        QTRY_VERIFY(grid->verticalScrollBar()->maximum() > 0);
        const QPoint at =
            frozen->visualRect(w.rowStore()->index(1, RowStore::ColPONumber)).center();
        QWheelEvent wheel(at, frozen->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frozen->viewport(), &wheel);
        const int scrolled = grid->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QCOMPARE(frozen->verticalScrollBar()->value(), scrolled);
        QCOMPARE(frozen->rowAt(at.y()), grid->rowAt(at.y()));

        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        QList<QPoint> asked;
        connect(grid, &QWidget::customContextMenuRequested, this,
                [&](const QPoint& p) { asked << p; });
        const int row = frozen->rowAt(at.y());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, frozen->viewport()->mapToGlobal(at));
        QApplication::sendEvent(frozen->viewport(), &menu);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(grid->indexAt(asked[0]).row(), row);
    }

    // The grid's own menu ("PDFにまとめる…") comes up over the frozen columns as over
    // the scrolling ones.
    void theGridsMenuComesUpOverEitherPart() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        searchABC(w);
        RowStoreView* grid = w.grid();
        for (const int column : {int(RowStore::ColPONumber), int(RowStore::ColCustomer)}) {
            QTableView* view = grid->viewOf(column);
            const QPoint at = view->visualRect(w.rowStore()->index(0, column)).center();
            QStringList offered;
            QTimer::singleShot(0, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* a : menu->actions())
                        offered << a->text();
                    menu->close();
                }
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
            QCOMPARE(offered,
                     (QStringList{QStringLiteral("プレビュー"), QStringLiteral("PDFにまとめる…")}));
        }
    }

    // A width the user gives a column, in the scrolling part or the frozen one, is the
    // user's: kept in their own file, given to the next window, and never changed by a
    // search; the other columns still fit each search's contents.
    void aWidthTheUserGaveIsRememberedAndKeptOverSearches_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("delivery, scrolling") << int(RowStore::ColDelivery);
        QTest::newRow("PO number, frozen") << int(RowStore::ColPONumber);
    }
    void aWidthTheUserGaveIsRememberedAndKeptOverSearches() {
        QFETCH(int, column);
        po("P011", "C01", "ABC", 0);
        m_env->exec(QStringLiteral("UPDATE TBL_PO_H SET PO番号 = 'P011-LONG-NUMBER-000001', "
                                   "納品先名 = 'とても長い納品先の名前 上海浦東新区物流センター' "
                                   "WHERE PO番号 = 'P011'"));
        const QString stateFile = POListFrm::viewStateFile();
        QVERIFY(stateFile.startsWith(m_env->dir()));
        QVERIFY(!QFile::exists(stateFile));
        int given = 0;
        {
            POListFrm& w = list();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            RowStoreView* grid = w.grid();
            const int before = grid->columnWidth(column);
            dragColumnEdge(w, column, 40);
            given = grid->columnWidth(column);
            QCOMPARE(given, before + 40);
            QCOMPARE(grid->viewOf(RowStore::ColPONumber)->width(), grid->frozenWidth());
            DefaultInstance<POListFrm>::unload();
        }
        QVERIFY(QFile::exists(stateFile));
        // The settings store is not where it goes.
        QVERIFY(!QFile(SettingsFilePath()).exists() ||
                !QSettings(SettingsFilePath(), QSettings::IniFormat)
                     .childGroups()
                     .contains(QStringLiteral("POListFrm")));

        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        RowStoreView* grid = w.grid();
        QVERIFY2(qAbs(grid->columnWidth(column) - given) <= 1,
                 qPrintable(QString::number(grid->columnWidth(column))));
        const int remembered = grid->columnWidth(column);
        const int other =
            column == RowStore::ColDelivery ? RowStore::ColPONumber : RowStore::ColDelivery;
        const int otherDesigned = grid->columnWidth(other);
        // The long PO number and the long delivery name would widen both.
        searchABC(w);
        QCOMPARE(grid->columnWidth(column), remembered);
        QVERIFY(grid->columnWidth(other) > otherDesigned);
        w.DataSearch(QStringLiteral("C02"), QStringLiteral("甲社"), QString(), QString());
        QCOMPARE(grid->columnWidth(column), remembered);
        QCOMPARE(grid->columnWidth(other), otherDesigned);
    }

    // Enter on a PO number opens it as the row's button does; elsewhere it does not.
    void enterOnAPONumberOpensTheDetail_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }
    void enterOnAPONumberOpensTheDetail() {
        QFETCH(int, key);
        const Qt::KeyboardModifiers mods =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w, true);
        RowStoreView* grid = w.grid();
        QTest::keyClick(grid, Qt::Key_Right); // the done tick
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key(key), mods);
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentIndex(), w.rowStore()->index(1, RowStore::ColPONumber));
        QTest::keyClick(grid, Qt::Key(key), mods);
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QVERIFY(detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P003"));
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key(key), mods);
        QCOMPARE(DefaultInstance<POFrm>::ifLoaded(), detail);
        QCOMPARE(child<QLabel>(*detail, "LabPONum")->text(), QStringLiteral("P001"));
    }

    // Space ticks or unticks the cell under the cursor; over a selection of rows, every
    // row of it gets the tick the cursor's cell did not have.
    void spaceTicksTheCellUnderTheCursorAndEveryRowOfASelection_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("rightFromPONumber");
        QTest::newRow("print") << int(RowStore::ColPrint) << -1;
        QTest::newRow("done") << int(RowStore::ColDone) << 1;
    }
    void spaceTicksTheCellUnderTheCursorAndEveryRowOfASelection() {
        QFETCH(int, column);
        QFETCH(int, rightFromPONumber);
        po("P004", "C01", "ABC", 0);
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w);
        QCOMPARE(numbers(w), (QStringList{"P001", "P002", "P003", "P004"}));
        RowStore* s = w.rowStore();
        RowStoreView* grid = w.grid();
        const int other = column == RowStore::ColPrint ? RowStore::ColDone : RowStore::ColPrint;
        const auto ticks = [&](int c) {
            QString t;
            for (int r = 0; r < s->rowCount(); ++r)
                t += s->isTicked(r, c) ? QLatin1Char('x') : QLatin1Char('.');
            return t;
        };
        QTest::keyClick(grid, rightFromPONumber > 0 ? Qt::Key_Right : Qt::Key_Left);
        QCOMPARE(grid->currentIndex(), s->index(0, column));
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral(".x.."));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral("...."));
        QTest::keyClick(grid, Qt::Key_Space);
        // Rows 1 to 3 selected, the cursor on row 3 (not ticked): all three ticked.
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(grid->currentIndex(), s->index(3, column));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral(".xxx"));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(ticks(column), QStringLiteral("...."));
        QCOMPARE(ticks(other), QStringLiteral("...."));
        // Only the model changes.
        QCOMPARE(flag("P003"), QStringLiteral("0"));
    }

    // A tick column's caption ticks every row; once all are ticked, it unticks them all.
    void aTickColumnsCaptionTicksEveryRowThenNone_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("印刷") << int(RowStore::ColPrint);
        QTest::newRow("済") << int(RowStore::ColDone);
    }
    void aTickColumnsCaptionTicksEveryRowThenNone() {
        QFETCH(int, column);
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractItemModelTester tester(w.rowStore(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        searchABC(w);
        RowStore* s = w.rowStore();
        const int other = column == RowStore::ColPrint ? RowStore::ColDone : RowStore::ColPrint;
        s->setTicked(1, column, true);
        s->setTicked(2, other, true);
        const QModelIndex current = w.grid()->currentIndex();
        clickCaption(w, column);
        for (int r = 0; r < 3; ++r)
            QVERIFY(s->isTicked(r, column));
        clickCaption(w, column);
        for (int r = 0; r < 3; ++r)
            QVERIFY(!s->isTicked(r, column));
        QVERIFY(!s->isTicked(0, other) && !s->isTicked(1, other) && s->isTicked(2, other));
        // The caption selects nothing and leaves the cursor where it was.
        QCOMPARE(w.grid()->currentIndex(), current);
        QCOMPARE(w.grid()->selectionModel()->selectedIndexes(), QModelIndexList{current});
        QCOMPARE(flag("P002"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
    }

    // A search without dates lists extracted POs too: their rows are muted, still
    // readable, and say 抽出済 in a tooltip; their done tick is the user's, unticked.
    void extractedPOsAreMutedWithATooltip() {
        po("P004", "C01", "ABC", 2);
        po("P005", "C01", "ABC", "0");
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        searchABC(w);
        QCOMPARE(numbers(w), (QStringList{"P001", "P002", "P003", "P004", "P005"}));
        RowStore* s = w.rowStore();
        const QString muted = QStringLiteral(".x.x.");
        const QColor base = w.grid()->palette().color(QPalette::Base);
        for (int r = 0; r < s->rowCount(); ++r) {
            const bool extracted = muted[r] == QLatin1Char('x');
            for (int c = 0; c < RowStore::ColumnCount; ++c) {
                const QModelIndex i = s->index(r, c);
                QCOMPARE(i.data(Qt::ToolTipRole).toString(),
                         extracted ? QStringLiteral("抽出済") : QString());
                const QVariant fg = i.data(Qt::ForegroundRole);
                QCOMPARE(fg.isValid(), extracted);
                if (extracted) {
                    const QColor c = fg.value<QColor>();
                    QVERIFY(c != w.grid()->palette().color(QPalette::Text));
                    QVERIFY2(contrast(c, base) >= 4.5, qPrintable(c.name()));
                }
            }
            QVERIFY(!s->isTicked(r, RowStore::ColDone));
        }
        // The tooltip shows where the pointer rests, in the frozen columns too.
        for (int c : {int(RowStore::ColPONumber), int(RowStore::ColDelivery)}) {
            QTableView* view = w.grid()->viewOf(c);
            const QPoint at = view->visualRect(s->index(1, c)).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            QTRY_COMPARE(QToolTip::text(), QStringLiteral("抽出済"));
            QToolTip::hideText();
        }
        // On screen: lighter than the others, and in a disabled list (a batch running)
        // no darker than the others.
        const auto darkest = [&](int row) {
            QTableView* view = w.grid();
            const QImage shot = view->viewport()->grab().toImage();
            const QRect cell = view->visualRect(s->index(row, RowStore::ColDelivery));
            int least = 255;
            for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
                for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
                    least = qMin(least, qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())));
            return least;
        };
        QVERIFY2(darkest(1) > darkest(2) + 40,
                 qPrintable(QStringLiteral("%1 %2").arg(darkest(1)).arg(darkest(2))));
        w.setEnabled(false);
        QVERIFY2(darkest(1) >= darkest(2),
                 qPrintable(QStringLiteral("%1 %2").arg(darkest(1)).arg(darkest(2))));
        w.setEnabled(true);
        // A search with dates lists none of them.
        searchABC(w, true);
        for (int r = 0; r < s->rowCount(); ++r)
            QVERIFY(!s->isExtracted(r));
    }

    // The cursor is on the first PO number and shows a frame, in a fresh list and after
    // each search, whatever cell the user was on.
    void theFocusShowsFromTheStart() {
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        RowStoreView* grid = w.grid();
        const QModelIndex first = w.rowStore()->index(0, RowStore::ColPONumber);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), first);
        searchABC(w);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), first);
        child<QPushButton>(w, "CmdClose")->setFocus();
        grid->setCurrentIndex(w.rowStore()->index(2, RowStore::ColContract));
        searchABC(w, true);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), first);
        // Drawn as a frame of the text's colour round the cell, with no key pressed yet.
        QTableView* view = grid->viewOf(RowStore::ColPONumber);
        const QImage shot = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(first);
        const QColor frame = grid->palette().color(QPalette::Active, QPalette::Text);
        const qreal dpr = shot.devicePixelRatio();
        for (const QPoint& p :
             {QPoint(cell.left(), cell.center().y()), QPoint(cell.center().x(), cell.top()),
              QPoint(cell.center().x(), cell.bottom())})
            QCOMPARE(shot.pixelColor(p * dpr).name(), frame.name());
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

    // The list starts the office it was handed, once, as it opens; a second show
    // of the open list starts nothing more.
    void openingTheListStartsTheOfficeItWasHanded() {
        POListFrm& w = list();
        QCOMPARE(m_prestarts, 1);
        QCOMPARE(&list(), &w);
        QCOMPARE(m_prestarts, 1);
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

    void doneTicksMarkWithoutSheetsAndTheRowsShowThemExtracted() {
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
        for (int r = 0; r < 2; ++r) {
            QVERIFY(!w.rowStore()->isTicked(r, RowStore::ColDone));
            QVERIFY(w.rowStore()->isExtracted(r));
        }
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
        POListFrm& w = list();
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
                                                    "抽出済みにしたPO: 1 件\n"
                                                    "明細のないPO（2 件、明細なしのシートを作成）"
                                                    ": P001、P003")
                                         .arg(folder));
        QCOMPARE(seam.boxes[0].folder, folder);
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(seam.busyLoaded, QVector<bool>{false});
        QCOMPARE(seam.openedFolders, QStringList{folder});
    }

    // With no printer set the sheets are only saved: the summary says so before
    // anything else, and how many of those POs were marked all the same.
    void theSummarySaysWhenNoPrinterGotTheSheets() {
        StateSeam seam;
        POListFrm& w = list();
        searchABC(w, true);
        for (int r = 0; r < 2; ++r)
            w.rowStore()->setTicked(r, RowStore::ColPrint, true);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(seam.boxes.size(), 1);
        QVERIFY2(seam.boxes[0].text.startsWith(
                     QStringLiteral("2 件のPOを処理しました。\n"
                                    "プリンターが設定されていないため、2 件のPOは保存しただけで、"
                                    "印刷していません（そのうち 1 件は抽出済みにしました）。\n")),
                 qPrintable(seam.boxes[0].text));
        QVERIFY2(seam.boxes[0].text.contains(QStringLiteral("印刷: 0 件")),
                 qPrintable(seam.boxes[0].text));
        QCOMPARE(flag(QStringLiteral("P003")), QStringLiteral("1"));
    }

    // While the list's pass runs, the run under way is the list's and no other
    // window's (what a window asks before it lets itself be closed); it is released
    // before the list says what the pass did.
    void theRunUnderWayIsTheListsWhileItsPassRuns() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColPrint, true);
        POFrm& detail = DefaultInstance<POFrm>::get(m_printing->parts());
        QVector<bool> listRuns, detailRuns;
        m_printing->onReport = [&](const PrintReport&) {
            listRuns << PrintInWindow::runsIn(&w);
            detailRuns << PrintInWindow::runsIn(&detail);
        };
        QVERIFY(!PrintInWindow::runsIn(&w));
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(listRuns, QVector<bool>{true});
        QCOMPARE(detailRuns, QVector<bool>{false});
        QCOMPARE(seam.ofKind("summary").size(), 1);
        QCOMPARE(seam.runUnderWay, QVector<bool>{false});
        QVERIFY(!PrintInWindow::runsIn(&w));
    }

    void aFailingSheetNamesThePOAndStopsWithTheEarlierOnesMarked() {
        // The settings as stored, where no sheet folder is configured: no sheet can
        // be made.
        StateSeam seam;
        PrintPass::Parts parts = m_printing->parts();
        parts.readSettings = &PrintSettings::read;
        POListFrm& w = DefaultInstance<POListFrm>::show(WindowPrinting{parts, {}});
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
        // The cell as the user sees it, in the frozen columns.
        QTableView* frozen = grid->viewOf(RowStore::ColPONumber);
        QRect text = frozen->visualRect(cell);
        text.setRight(grid->buttonRectOf(cell).left() - 2);
        QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, text.center());
        QVERIFY(!frozen->indexWidget(cell));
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
        POListFrm& w = list();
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
        // The detail window the row's button shows prints through what the list
        // was handed.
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
        // Only the list's own PO reached the recorder.
        QCOMPARE(m_printing->recordedPOs(), QStringList{"P003"});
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
        QTest::mouseClick(
            child<QPushButton>(DefaultInstance<POFrm>::get(m_printing->parts()), "CmdPrint"),
            Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY2(m_printing->savedPOs() == QStringList{"X1"},
                 qPrintable(seam.boxes.isEmpty() ? QString() : seam.boxes[0].text));
        QVERIFY(listEnabled);
        // The refusal, then what the detail window printed.
        QCOMPARE(seam.boxes.size(), 2);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, SheetRun::busyText());
        QCOMPARE(seam.boxes[1].kind, QStringLiteral("summary"));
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
