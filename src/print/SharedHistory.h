#pragma once

#include "print/PrintHistory.h"
#include "shell/Result.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class UniqueFd;

// The office's print record: a folder every desktop of an office reaches (a network
// share, say root:office 3775), the `HISTORY SharedFolder` setting. Each desktop
// appends the lines of its private history to a file of its own there,
// "<user>@<host>.jsonl", so that no two machines ever append to one file; everyone
// reads every file.
//
// The folder is used through its descriptor: no name in it is followed as a link.
// Only a regular file of the user's own with no other name is appended to; it is made
// with mode 0644 less the umask (colleagues read it, no one else writes it) and, in a
// set-group-id folder, with the folder's group. A colleague's file is read only when
// it is a regular file named for its owner, and only its lines that name that owner
// as their user; its content is for showing, never acted upon.
class SharedHistory {
public:
    explicit SharedHistory(QString folder);

    // "<user>@<host>.jsonl" of this desktop.
    static QString ownFileName();

    // Appends line (with its newline) to this desktop's file, made when missing. The
    // folder itself must exist: it is the office's, not made here.
    Status append(const QByteArray& line) const;

    // A file of the folder that may be read.
    struct Source {
        std::shared_ptr<UniqueFd> fd;
        QString path;
        QString owner; // the login name of the file's owner, as the file is named
    };
    using OnNote = std::function<void(const QString& note)>;
    // The readable files, by name; each one passed over says why through onNote. A
    // folder that cannot be read is a failure.
    Result<QVector<Source>> sources(const OnNote& onNote) const;

    // The note for a colleague's line that names another user than the file's owner.
    static QString foreignLineNote(const Source& source, int lineNumber);

private:
    QString m_folder;
};
