/*
 * Keeps the items that have a PO number and something to print or mark, and runs the print pass
 * over them. workCount and run use the same filter, so the count matches what is passed on.
 */
#include "search/BatchPrint.h"

namespace {

bool isWork(const BatchPrint::Item& item) {
    return !item.poNumber.isEmpty() && (item.print || item.mark);
}

} // namespace

BatchPrint::BatchPrint(PrintPass::Parts parts) : m_pass(std::move(parts)) {}

std::vector<BatchPrint::Item> BatchPrint::work(const std::vector<Item>& items) {
    std::vector<Item> out;
    for (const Item& item : items)
        if (isWork(item))
            out.push_back(item);
    return out;
}

int BatchPrint::workCount(const std::vector<Item>& items) {
    return int(work(items).size());
}

std::optional<PrintReport> BatchPrint::run(const std::vector<Item>& items,
                                           const ProgressFn& progress) {
    // The callback returns true each time, whether or not a progress function is set.
    m_outcome = m_pass.run(work(items), [&progress](int current, int total, const QString& po) {
        if (progress)
            progress(current, total, po);
        return true;
    });
    return m_outcome.failure();
}
