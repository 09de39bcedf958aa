#pragma once

#include "sheet/uno/SharedPrinting.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The result list's print pass without its windows: for each row in order, the sheet
// of a print-ticked PO, then the extraction mark of a done-ticked one, through the
// print pass. The first failure stops the pass; what was done before it stays done.
class BatchPrint {
public:
    // One row: its PO number, its print tick (print) and its done tick (mark).
    using Item = PrintPass::Item;
    // Called before each PO is worked on: 1-based position among the POs to work on.
    using ProgressFn = std::function<void(int current, int total, const QString& poNumber)>;

    explicit BatchPrint(PrintPass::Parts parts = SharedPrintParts());

    // The rows to work on, in order: rows without PO number, and rows with neither
    // tick, are passed over.
    static std::vector<Item> work(const std::vector<Item>& items);
    static int workCount(const std::vector<Item>& items);

    // The report of the PO the pass stopped at; nothing when every PO was done.
    std::optional<PrintReport> run(const std::vector<Item>& items, const ProgressFn& progress = {});

    // What the last run did, PO by PO, and whether its history could be written.
    const PrintPass::Outcome& outcome() const { return m_outcome; }

private:
    PrintPass m_pass;
    PrintPass::Outcome m_outcome;
};
