#include "BatchPrint.h"

namespace {

bool isWork(const BatchPrint::Item& item) {
    return !item.poNumber.isEmpty() && (item.print || item.mark);
}

} // namespace

BatchPrint::BatchPrint(PrintPass::Parts parts) : m_pass(std::move(parts)) {}

int BatchPrint::workCount(const std::vector<Item>& items) {
    int n = 0;
    for (const Item& item : items)
        n += isWork(item) ? 1 : 0;
    return n;
}

std::optional<PrintReport> BatchPrint::run(const std::vector<Item>& items,
                                           const ProgressFn& progress) {
    std::vector<Item> work;
    for (const Item& item : items)
        if (isWork(item))
            work.push_back(item);
    return m_pass
        .run(work,
             [&progress](int current, int total, const QString& poNumber) {
                 if (progress)
                     progress(current, total, poNumber);
                 return true;
             })
        .failure();
}
