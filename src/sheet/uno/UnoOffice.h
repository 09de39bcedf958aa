#pragma once

#include "sheet/uno/Office.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The spreadsheet layer over a LibreOffice Calc process of our own, driven over
// UNO. No UNO type shows here.
struct UnoOfficeOptions {
    QString program = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
    // Folder under which each office gets a private profile and work folder.
    QString workParent; // empty: the system's temporary folder
    QString expectedFilter = QStringLiteral("MS Excel 97");
    // From the start of the office until its connection has been made, whatever the
    // other end of its pipe does.
    std::chrono::milliseconds startTimeout{30000};
    std::chrono::milliseconds callTimeout{20000};
    // Saving and exporting grow with the workbook (a 200-sheet PO takes seconds).
    std::chrono::milliseconds storeTimeout{120000};
    std::chrono::milliseconds shutdownTimeout{5000};
    // Workbooks of at least this many sheets are filled from a prepared form of
    // their file, which keeps the time per sheet flat (0: never). Below it, loading
    // the file itself is quicker.
    int preparedFromSheets = 20;
    // Lists of cell blocks are written by a macro of our own inside the office, one
    // request per list (false: one request per block, as when the office cannot run it).
    bool blockScript = true;
    // Asked while the office starts: true gives the start up (the tool is ending).
    std::function<bool()> cancelled;
    // A set-up profile kept for later starts (OfficeSeed); empty: every office sets
    // up a new profile of its own, which costs it a second start.
    QString seedFolder;
    // How much lower the office runs than the tool (added to the tool's nice value,
    // up to the lowest priority there is; 0: the same): a batch keeps the office
    // busy for minutes, and the windows must still answer at once on a desktop
    // whose cores are taken.
    int niceIncrement = 10;
    // The office's pipe name; empty: a fresh unguessable one for every office. Tests
    // fix it to plant something at the path first.
    QString pipeName;
};

class UnoOffice : public Office {
public:
    // Starts the office unless it runs already; opening a document starts it on demand.
    virtual Status start() = 0;
    // False while a start is still under way on another thread.
    virtual bool isRunning() = 0;
    // The office's process id (its process group), -1 while none runs or it is
    // still starting.
    virtual qint64 pid() = 0;
    // Documents the office holds open at the moment, ours or not.
    virtual Result<int> openDocumentCount() = 0;
    // Ends the office and everything it started.
    virtual void shutdown() = 0;
    // Makes a start under way on another thread give up at its next check, as a
    // cancelled one does; callable from any thread. For an office no longer wanted.
    virtual void abandonStart() = 0;
};

std::unique_ptr<UnoOffice> MakeUnoOffice(const UnoOfficeOptions& options = {});
