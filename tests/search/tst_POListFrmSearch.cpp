// The result list as it opens and as a search fills it: the designed grid, the
// columns fitting their contents and the window, the frozen columns beside the
// scrolling ones, widths the user gave, extracted POs muted, and searches that find
// nothing or fail.

#include "POListFrmFixture.h"
#include "detail/POFrm.h"
#include "search/ListFilterBar.h"
#include "shell/Settings.h"
#include "shell/ui/Twips.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

class POListFrmSearchTest : public QObject, private POListFrmFixture {
    Q_OBJECT

private slots:
    void init() { start(QStringLiteral("tavlo-test-polistfrm-search")); }
    void cleanup() { stop(); }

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
        // The filter row over the grid's top; the grid keeps its bottom.
        VERIFY_TWIPS(grid, 0, 420, 11850, 6315);
        VERIFY_TWIPS(w.filterBar(), 60, 30, 11730, 360);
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
        m_fx.env->header({{"PO番号", "P010"},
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

    // The wheel and a context menu over the frozen columns act as over the grid: its
    // rows scroll together, and the grid's menu comes up for the row under the pointer.
    void theFrozenColumnsHandTheWheelAndTheContextMenuToTheGrid() {
        m_fx.env->exec(QStringLiteral(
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
            QStringList grids;
            for (QAction* a : grid->actions())
                grids << a->text();
            QCOMPARE(offered, grids);
            QCOMPARE(offered.mid(0, 2),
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
        m_fx.env->exec(
            QStringLiteral("UPDATE TBL_PO_H SET PO番号 = 'P011-LONG-NUMBER-000001', "
                           "納品先名 = 'とても長い納品先の名前 上海浦東新区物流センター' "
                           "WHERE PO番号 = 'P011'"));
        const QString stateFile = POListFrm::viewStateFile();
        QVERIFY(stateFile.startsWith(m_fx.env->dir()));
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
                    QVERIFY2(ContrastRatio(c, base) >= 4.5, qPrintable(c.name()));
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

    void emptyResultAfterAFullOneLeavesOneBlankRow() {
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        QCOMPARE(numbers(w).size(), 3);
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        QVERIFY(m_fx.seam->boxes.isEmpty());
        w.DataSearch(QStringLiteral("C99"), QStringLiteral("無し"), QString(), QString());
        QCOMPARE(numbers(w), QStringList{QString()});
        QVERIFY(!w.rowStore()->isTicked(0, RowStore::ColDone));
        // And says so, once, over the list.
        QCOMPARE(m_fx.seam->boxes.size(), 1);
        QCOMPARE(m_fx.seam->boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(m_fx.seam->boxes[0].text, kNothingFound);
    }

    // The list starts the office it was handed, once, as it opens; a second show
    // of the open list starts nothing more.
    void openingTheListStartsTheOfficeItWasHanded() {
        POListFrm& w = list();
        QCOMPARE(m_fx.prestarts, 1);
        QCOMPARE(&list(), &w);
        QCOMPARE(m_fx.prestarts, 1);
    }

    void aFailingSearchShowsTheErrorAndLeavesNoOldRows() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        QCOMPARE(numbers(w).size(), 3);
        m_fx.env->setServer(QStringLiteral("sqlite:") + m_fx.env->dir() +
                            QStringLiteral("/missing.db"));
        w.DataSearch(QStringLiteral("C02"), QStringLiteral("甲社"), QString(), QString());
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].text, QStringLiteral("データベースに接続できません。"));
        QCOMPARE(numbers(w), QStringList{QString()});
        QCOMPARE(seam.connected, QVector<qint16>{0});
        QVERIFY(w.isEnabled());
    }

    void aLargeResultNeedsNoWidgetPerCell() {
        m_fx.env->exec(QStringLiteral(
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

QTEST_MAIN(POListFrmSearchTest)
#include "tst_POListFrmSearch.moc"
