#include "BatchPrint.h"

#include "BatchStep.h"
#include "Common.h"
#include "POTables.h"
#include "PrintPOSheet.h"

namespace {

bool isWork(const BatchPrint::Item& item) {
    return !item.poNumber.isEmpty() && (item.print || item.done);
}

Status markDone(const QString& poNumber, QString* lead) {
    ScopedDB db;
    if (!db.isOk()) {
        *lead =
            QStringLiteral("データベースに接続できません。PO番号 %1 は抽出済みになっていません。")
                .arg(poNumber);
        return db.status();
    }
    const Status s = POTables::markExtracted(gCon(), poNumber);
    if (!s)
        *lead = QStringLiteral("PO番号 %1 を抽出済みにできません。").arg(poNumber);
    return s;
}

} // namespace

BatchPrint::BatchPrint() : m_print(&PrintPOSheet) {}

BatchPrint::BatchPrint(PrintFn print) : m_print(std::move(print)) {}

int BatchPrint::workCount(const std::vector<Item>& items) {
    int n = 0;
    for (const Item& item : items)
        n += isWork(item) ? 1 : 0;
    return n;
}

std::optional<BatchPrint::Failure> BatchPrint::run(const std::vector<Item>& items,
                                                   const ProgressFn& progress) {
    const int total = workCount(items);
    int current = 0;
    for (const Item& item : items) {
        if (!isWork(item))
            continue;
        ++current;
        if (progress)
            progress(current, total, item.poNumber);

        // The shared step makes the sheet complete before the PO is marked; a PO
        // whose sheet failed stays unmarked, so it is offered again.
        QString lead;
        const BatchStep step(
            [&](const QString& po) {
                lead = QStringLiteral("PO番号 %1 のPOシートを作成できません。").arg(po);
                return m_print(po);
            },
            [&](const QString& po) { return markDone(po, &lead); });
        const Status s = step.run(item.poNumber, item.print, item.done);
        if (!s)
            return Failure{item.poNumber, lead, s.error()};
    }
    return std::nullopt;
}
