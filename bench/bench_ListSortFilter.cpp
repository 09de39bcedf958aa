// The result list's sort by a caption and its quick filter over 100,000 POs: the real
// store under the real grid (its frozen columns included), each figure from the call
// to the end of the grid's next paint. Sorts by a text column both ways, by the issue
// date and by the status; the filter typed a key at a time (each key filters the whole
// list again), then cleared, and 「未印刷のみ」; a tick with the counts kept up. Prints every run's
// figures and the medians, then PASS/FAIL per target; exits 1 when a target fails.
//
//   bench_ListSortFilter [count] [runs]   (defaults 100000 and 5; QT_QPA_PLATFORM=offscreen
//                                          without a display)

#include "BenchFigures.h"
#include "search/FrozenColumnsView.h"
#include "search/ListFilterBar.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTextStream>

#include <functional>
#include <vector>

namespace {

// What a clerk waits for at most: a sort is one press, a filter step one key.
constexpr double kSortTargetMs = 100;
constexpr double kKeyTargetMs = 50;
// A tick, with the counts above the grid brought up to date: within a frame.
constexpr double kTickTargetMs = 16;

QTextStream out(stdout);

// Rows as a large customer's search gives them: PO numbers not in order, a few
// delivery places and billing parties, contracts of their own; one in five printed.
void fill(RowStore& store, int count) {
    RowStore::Builder rows;
    const QByteArray places[] = {"Shanghai DC", "大阪倉庫", "Ningbo Port", "東京港 第二倉庫",
                                 "Ho Chi Minh Warehouse"};
    const QByteArray billing[] = {"B07請求社", "B12Nanjing Trading Co.", "B31上海貿易有限公司"};
    QHash<QString, RowStore::LastPrint> printed;
    for (int i = 0; i < count; ++i) {
        const int n = (i * 7919) % count; // a permutation: the search's order is not ours
        rows.addRow();
        const QByteArray po = "PO-" + QByteArray::number(100000 + n);
        rows.append(RowStore::ColPONumber, po);
        rows.append(RowStore::ColIssueDate, QByteArray("2026/") + QByteArray::number(10 + n % 3) +
                                                '/' + QByteArray::number(10 + n % 19));
        rows.append(RowStore::ColCustomer, "B01ベンチ商事");
        rows.append(RowStore::ColDelivery, places[n % 5]);
        rows.append(RowStore::ColBilling, billing[n % 3]);
        rows.append(RowStore::ColPerson, "T1山田");
        rows.append(RowStore::ColContract, "K-" + QByteArray::number(n * 13 % 99991));
        rows.setExtracted(n % 10 == 3);
        if (n % 5 == 0)
            printed.insert(QString::fromLatin1(po),
                           {QStringLiteral("2026/12/10 09:30 clerk"), QString(), 1765326600 + n});
    }
    store.takeRows(std::move(rows));
    store.setLastPrints(std::move(printed));
}

// Milliseconds from the call to the grid painted again.
double timed(RowStoreView& grid, const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    grid.repaint();
    grid.frozenView()->repaint();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;
    if (count <= 0 || runs <= 0) {
        out << "usage: bench_ListSortFilter [count] [runs]\n";
        return 2;
    }

    struct Figure {
        QString name;
        double target;
        std::vector<double> ms;
    };
    std::vector<Figure> figures = {
        {QStringLiteral("sort by PO番号"), kSortTargetMs, {}},
        {QStringLiteral("sort by PO番号, again (descending)"), kSortTargetMs, {}},
        {QStringLiteral("sort by 発行日"), kSortTargetMs, {}},
        {QStringLiteral("sort by 状態"), kSortTargetMs, {}},
        {QStringLiteral("filter, slowest key of \"shanghai\""), kKeyTargetMs, {}},
        {QStringLiteral("filter, a Japanese key (倉)"), kKeyTargetMs, {}},
        {QStringLiteral("filter cleared"), kKeyTargetMs, {}},
        {QStringLiteral("未印刷のみ"), kKeyTargetMs, {}},
        {QStringLiteral("a tick, the counts updated"), kTickTargetMs, {}},
    };
    for (int run = 0; run < runs; ++run) {
        RowStore store;
        RowStoreView grid;
        ListFilterBar counts(&store, nullptr);
        grid.setModel(&store);
        grid.setButtonColumn(RowStore::ColPONumber);
        grid.setFrozenColumns({RowStore::ColPrint, RowStore::ColPONumber, RowStore::ColDone});
        grid.resize(1300, 600);
        grid.show();
        fill(store, count);
        QApplication::processEvents();
        size_t f = 0;
        figures[f++].ms.push_back(
            timed(grid, [&] { store.sort(RowStore::ColPONumber, Qt::AscendingOrder); }));
        figures[f++].ms.push_back(
            timed(grid, [&] { store.sort(RowStore::ColPONumber, Qt::DescendingOrder); }));
        figures[f++].ms.push_back(
            timed(grid, [&] { store.sort(RowStore::ColIssueDate, Qt::AscendingOrder); }));
        figures[f++].ms.push_back(
            timed(grid, [&] { store.sort(RowStore::ColStatus, Qt::AscendingOrder); }));
        double slowest = 0;
        QString typed;
        for (const QChar c : QStringLiteral("shanghai")) {
            typed += c;
            slowest = qMax(slowest, timed(grid, [&] { store.setFilter(typed, false); }));
        }
        figures[f++].ms.push_back(slowest);
        figures[f++].ms.push_back(
            timed(grid, [&] { store.setFilter(QStringLiteral("倉"), false); }));
        figures[f++].ms.push_back(timed(grid, [&] { store.setFilter(QString(), false); }));
        figures[f++].ms.push_back(timed(grid, [&] { store.setFilter(QString(), true); }));
        figures[f++].ms.push_back(
            timed(grid, [&] { store.setTicked(0, RowStore::ColPrint, true); }));
    }

    out << "Result list, " << count << " rows, " << runs << " runs (ms, each run's figure)\n";
    bool ok = true;
    for (const Figure& fig : figures) {
        const double m = median(fig.ms);
        const bool pass = m <= fig.target;
        ok = ok && pass;
        benchRow(out, fig.name, ms(m), QStringLiteral("ms"),
                 QStringLiteral("target ≤ %1 ms: %2 (%3)")
                     .arg(fig.target)
                     .arg(pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                     .arg(joined(fig.ms, 1)));
    }
    out.flush();
    return ok ? 0 : 1;
}
