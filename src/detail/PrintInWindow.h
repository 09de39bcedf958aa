#pragma once

#include "print/PrintPass.h"
#include "print/SheetRun.h"
#include "shell/ui/BusyScope.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

// The one way a window makes PO sheets, whatever it makes them for:
//
//   PrintInWindow print(this);
//   if (!print.claim())
//       return;                 // another run holds the office: said, nothing done
//   ...                         // the window's checks and pickers; a return ends it
//   const auto outcome = print.run(count, [&](const SheetRun& run, const auto& progress) {
//       return PrintPass(parts, {.run = &run}).run(items, progress);
//   });
//   ...                         // the window tells the outcome
//
// claim() takes the process's one sheet run for the window, or, while another holds
// it, says so in the one box (SheetRun::busyText) and is false. run() shows the busy
// window over the window and disables it, runs the work with a progress the busy
// window counts, then takes the busy window down, releases the run and enables the
// window again, all before the window tells what the work did: a print pressed
// while that box is up is no longer refused.
//
// From the claim to that release the window refuses to close (the window manager
// closes a disabled window too, and a window deleted on close would be deleted from
// inside the work's event pump, under its own handler); the busy window says why.
class PrintInWindow {
public:
    explicit PrintInWindow(QWidget* window);
    ~PrintInWindow();
    PrintInWindow(const PrintInWindow&) = delete;
    PrintInWindow& operator=(const PrintInWindow&) = delete;

    bool claim();

    // work(const SheetRun& run, const PrintPass::Progress& progress) runs under the
    // claim; count is the number of POs the busy window counts through progress, 0
    // for a piece of work that shows none.
    template <class Work> auto run(int count, Work&& work) {
        const Busy busy(*this, count);
        return std::forward<Work>(work)(*m_run, progress());
    }

    // Whether 「中止」 was pressed in the busy window of the last run(): work of more
    // than one PO can be cancelled there, and stops before its next PO.
    bool cancelled() const { return m_cancelled; }

    // Whether the sheet run under way is one that window claimed: the one place a
    // window can ask, e.g. before it lets itself be closed.
    static bool runsIn(const QWidget* window);
    // What the busy window says when the window is closed meanwhile.
    static QString closeRefusedText();

private:
    // The busy window of run(): up from its construction, down at its end, when the
    // run is released and the window enabled again.
    class Busy {
    public:
        Busy(PrintInWindow& owner, int count);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        PrintInWindow& m_owner;
        BusyScope m_scope;
    };
    // "3 / 12　PO番号" in the busy window as each PO is begun; false once 「中止」 was
    // pressed.
    static PrintPass::Progress progress();

    // Refuses the window's close while its run is held.
    class CloseGuard;
    void release();

    QPointer<QWidget> m_window;
    std::optional<SheetRun> m_run;
    std::unique_ptr<CloseGuard> m_closeGuard;
    bool m_cancelled = false;
};
