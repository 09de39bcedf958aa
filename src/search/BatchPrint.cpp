#include "BatchPrint.h"

#include "BatchStep.h"
#include "PrintPOSheet.h"

namespace {

bool isWork(const BatchPrint::Item& item) {
    return !item.poNumber.isEmpty() && (item.print || item.done);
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

std::optional<PrintReport> BatchPrint::run(const std::vector<Item>& items,
                                           const ProgressFn& progress) {
    const int total = workCount(items);
    int current = 0;
    // The shared step makes the sheet complete before the PO is marked; a PO whose
    // sheet or print failed stays unmarked, so it is offered again.
    const BatchStep step(m_print, &BatchStep::markExtractedNow);
    for (const Item& item : items) {
        if (!isWork(item))
            continue;
        ++current;
        if (progress)
            progress(current, total, item.poNumber);
        PrintReport report = step.run(item.poNumber, item.print, item.done);
        if (!report.isOk())
            return report;
    }
    return std::nullopt;
}
