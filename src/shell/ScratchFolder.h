#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A private folder of the tool in the temporary folder ($TMPDIR/tavlo-<kind>-XXXXXX,
// mode 0700, of an unguessable name), removed with this object. It holds a note of
// the process that made it (pid, start time, boot), written before anything else
// goes in, so that a later start of the tool can prove a folder left by a killed run
// to be its own and its maker gone, and remove it (removeLeftovers).
class ScratchFolder {
public:
    // What the folder holds, and so its name.
    enum class Kind {
        Settings, // aliases through which the settings files are read afresh
        Sheet,    // a sheet being made: the office's copy of the template, its PDF
        Pdf,      // the PDFs of sheets being joined into one PDF
        Preview,  // the PDF of a preview
        Office,   // an office's profile, documents and temporary files
    };

    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes it under parent (the system's temporary folder when empty).
    Status make(Kind kind, const QString& parent = QString());
    bool isMade() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // Removes the folders of kind under parent (the system's temporary folder when
    // empty) that a process of this user made and that outlived it: only a folder (not
    // a link) of kind's name, owned by this user and private, whose note names a
    // process that is gone. beforeRemoving, when given, sees each such folder first
    // (opened, as a descriptor) for what it must clear elsewhere.
    static void removeLeftovers(Kind kind, const QString& parent = QString(),
                                const std::function<void(int dirFd)>& beforeRemoving = {});

    // A small regular file of this user inside the folder dirFd, read without
    // following a link; nullopt when it is anything else or larger than limit.
    static std::optional<QByteArray> readOwnFile(int dirFd, const char* name, qint64 limit);
    // Removes the entry name of the folder parentFd and, when it is a folder, all it
    // holds, never following a link.
    static void removeTreeAt(int parentFd, const QByteArray& name);
    // The same for a path.
    static void removeTree(const QString& path);
    // Empties the folder dirFd, never following a link.
    static void clearFolder(int dirFd);
    // The names in the folder folderFd but "." and "..", read through a descriptor of
    // its own (the offset of folderFd stays).
    static QList<QByteArray> namesIn(int folderFd);

private:
    QString m_path;
};
