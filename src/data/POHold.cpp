#include "data/POHold.h"

#include "shell/Common.h"
#include "shell/Database.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

namespace {

// One try now and then while another run holds the PO: often enough that a PO let go
// is taken soon after, seldom enough to cost the server nothing.
constexpr int kTryEveryMs = 100;
// SQLite waits in its busy handler for the write lock this long per try (it looks
// several times a try, so a short gap between another run's POs is seen).
constexpr int kSqliteSliceMs = 100;
// What a statement on the held PO may wait for once it is held: a SQLite COMMIT for
// readers to finish, a SQL Server scan for rows another run is writing.
constexpr int kHeldStatementWaitMs = 30000;

enum class Try { Taken, Busy, NoHeader };

// The error a try gets while another run holds what it asks for.
bool isBusy(ServerKind kind, const Error& e) {
    switch (kind) {
    case ServerKind::Sqlite:
        return e.number == 5 || e.number == 6; // SQLITE_BUSY, SQLITE_LOCKED
    case ServerKind::SqlServer:
        return e.number == 1222; // lock request time-out
    case ServerKind::PostgreSql:
        break; // its try never waits: SKIP LOCKED
    }
    return false;
}

Status setStatementWait(Connection& con, int ms) {
    switch (con.serverKind()) {
    case ServerKind::Sqlite:
        return con.execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
    case ServerKind::SqlServer:
        return con.execute(QStringLiteral("SET LOCK_TIMEOUT %1").arg(ms));
    case ServerKind::PostgreSql:
        break;
    }
    return Status::ok();
}

Result<qint64> count(Connection& con, const QString& sql, const QString& poNumber) {
    Recordset rs;
    if (Status s = rs.open(sql, con, {poNumber}); !s)
        return s.error();
    return rs.eof() ? qint64(0) : rs.valueAt(0).toLongLong();
}

// The PO's header rows locked for this transaction, or why not; never waits.
Result<Try> lockRows(Connection& con, const QString& poNumber) {
    const ServerKind kind = con.serverKind();
    if (kind == ServerKind::PostgreSql) {
        const Result<qint64> locked =
            count(con,
                  QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") + gTblPOH +
                      QStringLiteral(" WHERE PO番号 = ? FOR UPDATE SKIP LOCKED) AS held"),
                  poNumber);
        if (!locked)
            return locked.error();
        const Result<qint64> rows = count(con,
                                          QStringLiteral("SELECT COUNT(*) FROM ") + gTblPOH +
                                              QStringLiteral(" WHERE PO番号 = ?"),
                                          poNumber);
        if (!rows)
            return rows.error();
        if (*rows == 0)
            return Try::NoHeader;
        return *locked < *rows ? Try::Busy : Try::Taken;
    }
    const Result<qint64> rows =
        con.executeCount(QStringLiteral("UPDATE ") + gTblPOH +
                             QStringLiteral(" SET 伝票抽出 = 伝票抽出 WHERE PO番号 = ?"),
                         {poNumber});
    if (!rows)
        return isBusy(kind, rows.error()) ? Result<Try>(Try::Busy) : Result<Try>(rows.error());
    return *rows == 0 ? Try::NoHeader : Try::Taken;
}

Result<Try> tryOnce(Connection& con, const QString& poNumber) {
    if (Status s = con.beginWrite(); !s)
        return isBusy(con.serverKind(), s.error()) ? Result<Try>(Try::Busy)
                                                   : Result<Try>(s.error());
    const Result<Try> locked = lockRows(con, poNumber);
    if (!locked || *locked != Try::Taken)
        con.rollback().ignore(); // nothing was changed; closing the connection rolls back too
    return locked;
}

} // namespace

Result<POHold::Taking> POHold::take(const QString& poNumber, std::chrono::milliseconds wait,
                                    const std::function<void()>& whileWaiting, const Opener& open) {
    std::unique_ptr<POHold> hold(new POHold);
    hold->m_poNumber = poNumber;
    Connection& con = hold->m_con;
    if (Status s = open ? open(con) : DBOpenOwn(con); !s)
        return s.error();
    const ServerKind kind = con.serverKind();
    if (Status s = setStatementWait(con, kind == ServerKind::Sqlite ? kSqliteSliceMs : 0); !s)
        return s.error();
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const Result<Try> tried = tryOnce(con, poNumber);
        if (!tried)
            return tried.error();
        if (*tried == Try::NoHeader)
            return Taking{Outcome::NoHeader, nullptr};
        if (*tried == Try::Taken)
            break;
        // Held elsewhere. A PO the other run has extracted meanwhile is done with: its
        // flag is read outside the transaction, where the server lets it be read (a
        // SQL Server may refuse while the row is held, a SQLite while the other run
        // commits: then it is read again at the next try).
        if (const Result<std::optional<bool>> state = POTables::isToExtract(con, poNumber);
            state && state->has_value() && !**state)
            return Taking{Outcome::AlreadyExtracted, nullptr};
        if (deadline.hasExpired())
            return Taking{Outcome::HeldElsewhere, nullptr,
                          int(std::chrono::duration_cast<std::chrono::seconds>(wait).count())};
        if (whileWaiting)
            whileWaiting();
        if (kind != ServerKind::Sqlite) {
            // A little unevenly, so that runs waiting for one PO do not try in step.
            const int ms = kTryEveryMs / 2 + int(QRandomGenerator::global()->bounded(kTryEveryMs));
            QThread::msleep(
                ulong(std::min<qint64>(ms, std::max<qint64>(deadline.remainingTime(), 1))));
        }
    }
    // Held. The flag read afresh inside the hold: another run may have extracted the
    // PO since this run listed it.
    if (Status s = setStatementWait(con, kind == ServerKind::PostgreSql ? 0 : kHeldStatementWaitMs);
        !s)
        return s.error();
    const Result<std::optional<bool>> state = POTables::isToExtract(con, poNumber);
    if (!state)
        return state.error();
    if (!state->has_value())
        return Taking{Outcome::NoHeader, nullptr};
    if (!**state)
        return Taking{Outcome::AlreadyExtracted, nullptr};
    return Taking{Outcome::Taken, std::move(hold)};
}

POHold::~POHold() {
    // Closing rolls back whatever is still open.
    m_con.close();
}

Result<POTables::Marking> POHold::markAndRelease() {
    const Result<POTables::Marking> marked = POTables::markExtracted(m_con, m_poNumber);
    if (!marked) {
        m_con.close();
        return marked.error();
    }
    const Status committed = m_con.commit();
    m_con.close();
    if (!committed)
        return committed.error();
    return marked;
}
