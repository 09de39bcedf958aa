#pragma once

#include "shell/Result.h"

#include <QtGlobal>

// How many offices a batch makes its sheets in at once. One office makes a sheet in
// about a tenth of a second, most of it the office's own work on one core; more
// offices make more at once, each on a core of its own, until the cores, the memory
// or the batch run out. A batch of a few POs stays in the tool's one warm office:
// starting another would cost more than it saves.
class OfficePool {
public:
    struct Machine {
        int cores = 1;                // cores this process may run on
        qint64 availableMemoryMb = 0; // memory free for new processes; 0: unknown
    };
    // This process's cores (its CPU affinity and its control group's quota) and the
    // kernel's estimate of available memory.
    static Machine thisMachine();

    // For a batch of so many sheets on machine, at most limit (0: no limit of the
    // user's); at least 1.
    static int officesFor(int sheets, const Machine& machine, int limit);

    // The setting PRINT Offices: 0 when empty; a whole number from 0 to kMostOffices,
    // anything else an error naming the setting.
    static Result<int> limitSetting();

    // Never more, whatever the machine: the pass finishes every sheet in order on
    // its own thread, which more offices than this would only wait for.
    static constexpr int kMostOffices = 8;
    // Fewer sheets than this stay in the one office.
    static constexpr int kFewSheets = 6;
    // Each office gets at least this many sheets of the batch.
    static constexpr int kSheetsPerOffice = 3;
    // What one more office takes at most (its own memory at its document quota, and
    // room for its documents), and what is left free for the rest of the desktop.
    static constexpr qint64 kMbPerOffice = 300;
    static constexpr qint64 kMbKeptFree = 1024;
};
