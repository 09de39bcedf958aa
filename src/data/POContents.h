#pragma once

#include "data/PORow.h"
#include "shell/Result.h"

#include <QString>

#include <optional>
#include <vector>

// One PO as the detail window shows it and a print makes its sheet from it: its
// header row, when the number has one, and its lines in line order.
struct POContents {
    // The read that failed; the window words its message by it.
    enum class Step { Connect, Header, Lines };
    struct Failure {
        Step step;
        Error error;
    };

    std::optional<POHeader> header;
    std::vector<POLine> lines;
    // Set when a read failed; nothing was read then.
    std::optional<Failure> failure;

    // Reads the PO over the shared connection, opened for the two reads and closed
    // again before this returns.
    static POContents read(const QString& poNumber);
};
