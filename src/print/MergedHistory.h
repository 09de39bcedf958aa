#pragma once

#include "print/PrintHistory.h"
#include "shell/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class UniqueFd;

// The print history as `tavlo history` and the windows read it: the user's own and,
// where a shared history folder is set, every desktop's file there (SharedHistory),
// merged in time order as it streams: each file is read a chunk at a time, so memory
// stays the same whatever their sizes.
class MergedHistory {
public:
    using OnEntry = HistoryScan::OnEntry;
    using OnNote = HistoryScan::OnNote;

    // Opens every source once. The private history that cannot be opened is a
    // failure; a shared folder that cannot be read, or a file of it passed over, is a
    // note, and the rest is read.
    static Result<MergedHistory> open(const PrintHistory& history, const OnNote& onNote);

    // The matching records of every source, the oldest first; records of one file
    // keep its order (one whose time cannot be read follows the one before it). A
    // line stored twice with the same time (the private history and the desktop's
    // own file in the shared folder hold the same lines) is given once. A colleague's
    // line that names another user than its file's owner is skipped with a note.
    Status run(const HistoryFilter& filter, const OnEntry& onEntry, const OnNote& onNote);

    // Bounds the following runs to the part of each source that the last run took
    // records from: what was appended since stays out, and what came before the first
    // match is not read again.
    void keepToLastMatches();

    // Where the records come from, for a message: the private history's path, and
    // the shared folder's.
    QString places() const;

    // A PO's last print: the newest record whose sheet reached a printer (it has a
    // job).
    struct LastPrint {
        qint64 seconds = 0; // since the epoch
        QString user;
        QString host;
        QString printer; // the queue it went to
    };
    // The last print of each of poNumbers that has one, reading every source once and
    // parsing only the lines of these POs.
    Result<QHash<QString, LastPrint>> lastPrints(const QStringList& poNumbers) const;

    // A stored time as seconds since the epoch. The form the tool writes,
    // "2026-12-18T22:17:08+09:00", is read at once; any other ISO 8601 form through Qt.
    static std::optional<qint64> secondsOf(const QString& text);

private:
    struct Source {
        std::shared_ptr<UniqueFd> fd; // null: no file (no private history yet)
        QString path;
        QString owner; // a shared file's owner; empty for the private history
        HistorySpan span;
        HistorySpan matched;
        bool anyMatched = false;
    };
    QVector<Source> m_sources;
    QString m_places;
};
