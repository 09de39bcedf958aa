#pragma once

#include "shell/Result.h"
#include "shell/ScratchFolder.h"

#include <QString>
#include <QStringList>

// The private work folder of one office of the tool (a ScratchFolder): the office's
// profile, the work copies of its documents, its own temporary files, its log and a
// record of the sockets the office makes. Removed with this object. Folders of tools
// that were killed before they could clean up are swept when a new one is made, and
// at the tool's start (removeLeftovers).
class OfficeWorkFolder {
public:
    OfficeWorkFolder() = default;
    OfficeWorkFolder(const OfficeWorkFolder&) = delete;
    OfficeWorkFolder& operator=(const OfficeWorkFolder&) = delete;

    // Makes it under parent (the system's temporary folder when empty), with a
    // profile folder of an unguessable name: the office names a pipe of its own after
    // the profile, so no one else may know its path.
    Status make(const QString& parent);
    bool isMade() const { return !m_path.isEmpty(); }

    QString path() const { return m_path; }
    // The profile, as the URL the office is given, and as a path.
    QString profileUrl() const { return m_profileUrl; }
    QString profilePath() const { return m_profilePath; }
    QString documentsPath() const { return m_path + QStringLiteral("/docs"); }
    QString logPath() const { return m_path + QStringLiteral("/office.log"); }
    // The office's temporary folder ($TMPDIR for it), which goes with this one.
    QString tempPath() const { return m_path + QStringLiteral("/tmp"); }

    // Noted before the office may make them, so that the sweep after a kill of the
    // tool finds them.
    void recordSockets(const QStringList& sockets);

    // Removes the work folders under parent (the system's temporary folder when
    // empty) of tools of this user that were killed, with the sockets they recorded.
    static void removeLeftovers(const QString& parent = QString());

private:
    ScratchFolder m_folder;
    QString m_path;
    QString m_profileUrl;
    QString m_profilePath;
};
