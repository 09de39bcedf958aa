#pragma once

#include "WindowTestFixture.h"
#include "print/SheetRun.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/Common.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QWindow>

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

inline const QString kNothingTicked =
    QStringLiteral("「印刷」か「済」にチェックの付いたPOがありません。");
inline const QString kNothingFound = QStringLiteral("該当するPOはありません。");

// What the tests of the result list run over: the window fixture, with three POs of
// customer C01 ABC (P001 with no mark at all, P002 extracted, P003 not) and one of
// C02 甲社; and the ways a user reaches the list's cells, captions and buttons. A test class
// derives from it and calls start and stop from its init and cleanup.
class POListFrmFixture {
protected:
    WindowTestFixture m_fx;

    void start(const QString& name) {
        m_fx.start(name);
        po("P003", "C01", "ABC", 0, "2026-12-03");
        po("P001", "C01", "ABC", QVariant(), "2026-12-01");
        po("P002", "C01", "ABC", 1, "2026-12-02");
        po("Q001", "C02", "甲社", 0);
    }
    void stop() { m_fx.stop(); }

    void po(const char* number, const char* code, const char* name, const QVariant& flag,
            const char* date = "2026-12-01") {
        m_fx.env->header({{"PO番号", number},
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
    QString flag(const QString& po) const { return m_fx.flag(po); }
    POListFrm& list() { return DefaultInstance<POListFrm>::show(m_fx.windowPrinting()); }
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
    // (A hold's update, which changes nothing, is no mark.)
    void logMarks() {
        m_fx.env->exec(QStringLiteral("CREATE TABLE mark_log (po TEXT)"));
        m_fx.env->exec(
            QStringLiteral("CREATE TRIGGER log_mark AFTER UPDATE OF 伝票抽出 ON TBL_PO_H "
                           "WHEN OLD.伝票抽出 IS NOT NEW.伝票抽出 "
                           "BEGIN INSERT INTO mark_log VALUES (NEW.PO番号); END"));
    }
    QStringList marks() const {
        return m_fx.env->column(QStringLiteral("SELECT po FROM mark_log ORDER BY rowid"));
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
};
