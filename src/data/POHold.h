#pragma once

#include "data/POTables.h"
#include "shell/Connection.h"
#include "shell/Result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// One PO held by this run from just before its sheet is made until its mark is
// committed, so that no other run that marks (on this desktop or another) prints it
// meanwhile. The hold is a write transaction on a connection of its own, which stays
// open while the shared connection is opened and closed for the sheet: the database's
// own locking, with nothing beside it, so a desktop that crashes or is cut off lets go
// of its PO when the server drops its connection.
//
// How each kind of server holds a PO:
// - SQL Server: an UPDATE of the PO's header rows that changes nothing locks them until
//   the transaction ends; tried with SET LOCK_TIMEOUT 0 (error 1222 while another holds
//   them). PO番号 must be indexed (it is the table's key), or the UPDATE's scan runs
//   into the rows of other POs held elsewhere.
// - PostgreSQL: SELECT … FOR UPDATE SKIP LOCKED of the header rows; fewer rows than the
//   PO has means another holds them. (Qt's ODBC driver reports no SQLSTATE, so a lock
//   time-out could not be told from other errors.)
// - SQLite: BEGIN IMMEDIATE, the whole file's write lock (SQLITE_BUSY while another
//   holds it), then the same UPDATE: one PO of the whole database at a time, which is
//   enough for a demonstration or one machine.
// Every try returns at once; while the PO is held elsewhere the try is repeated until
// the wait is over, and the flag is read between tries, so that a PO another run has
// extracted meanwhile ends the wait at once.
class POHold {
public:
    enum class Outcome {
        Taken,            // held by this run, the PO still to be extracted
        HeldElsewhere,    // another run held it for the whole wait
        AlreadyExtracted, // extracted already: nothing to print in a run that marks
        NoHeader,         // the PO has no header row: nothing to hold
    };
    struct Taking {
        Outcome outcome = Outcome::Taken;
        std::unique_ptr<POHold> hold; // Taken only
        int waitedSeconds = 0;        // HeldElsewhere: the wait it was given, whole seconds
    };
    // Opens the hold's own connection; the tool's is DBOpenOwn.
    using Opener = std::function<Status(Connection&)>;

    // Takes the PO, waiting at most wait while another run holds it; whileWaiting is
    // called between tries (a window's event pump). A failure of the database is an
    // error; the PO is then not held.
    static Result<Taking> take(const QString& poNumber, std::chrono::milliseconds wait,
                               const std::function<void()>& whileWaiting = {},
                               const Opener& open = {});

    ~POHold();
    POHold(const POHold&) = delete;
    POHold& operator=(const POHold&) = delete;

    // Sets the PO's flag on the hold's connection and commits: the hold is over either
    // way, and on a failure nothing of the mark remains.
    Result<POTables::Marking> markAndRelease();

private:
    POHold() = default;
    Connection m_con;
    QString m_poNumber;
};
