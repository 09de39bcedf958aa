#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// What every history file the tool appends to, the private one and a desktop's own
// file in a shared history folder, goes through.

// Opens name in the folder behind folderFd (AT_FDCWD: name is a path) without
// following a link at the name, creating it with mode (less the umask) when flags
// ask: only a regular file of the user's with no other name is handed back, as a
// descriptor the caller owns. path names it in messages.
Result<int> OpenOwnHistoryFile(int folderFd, const QString& name, const QString& path, int flags,
                               mode_t mode);

// Appends line (with its newline) in one write to the file opened (for reading and
// appending) by OpenOwnHistoryFile, starting it on a line of its own after a torn
// line, and closes the file.
Status AppendHistoryLine(int opened, const QString& path, QByteArray line);

// The login name of the effective user, as records and file names give it.
QString HistoryUserName();
