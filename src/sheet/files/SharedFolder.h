#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

class QIODevice;

// A folder that other local users may write to as well (the sheet folder, the
// temporary folder), held by its descriptor. Names in it are looked up relative to
// that descriptor and never followed as links; only the folder itself may be reached
// through a link, since the user chose it.
//
// Content is written only inside a work folder of ours made in it: an unguessable
// name, mode 0700, checked after it was made to be a directory of ours (so that no
// one else can put or swap anything inside), locked while in use. A finished file
// reaches its name by a rename from there, which replaces whatever the name held, a
// link included, without following it. A work folder moved away or replaced under
// its name by someone who can write to the folder changes nothing: it is used
// through its own descriptor.
//
// Failures carry the system's error number (errno) and its text; the caller words
// them for the user.
class SharedFolder {
public:
    // What a new file takes over from the one it replaces.
    struct Permissions {
        mode_t mode = 0; // the permission bits, 0777 at most
        gid_t group = 0; // kept where the system lets us; the owner is the writer
    };

    // What a name in the folder holds, seen without following a link.
    struct Entry {
        enum class Kind { Missing, File, Link, Other };
        Kind kind = Kind::Missing;
        mode_t mode = 0;
        gid_t group = 0;
        bool ours = false; // owned by the effective user
        // The write bit of its mode that applies to us is set; for root, any write
        // bit. Read from the mode here, since root may write to any file.
        bool writable = false;

        // What a file written in its place takes over: its mode and group only when
        // it is a file of ours. Anyone who may write to the folder may have made the
        // old file, with any mode; a file of theirs says nothing about how the user
        // wants their own, which then gets what any new file gets (0666 less the
        // umask, the folder's group where the folder hands its group down).
        std::optional<Permissions> kept() const;
    };

    class WorkFolder;

    SharedFolder(SharedFolder&& other) noexcept;
    SharedFolder& operator=(SharedFolder&& other) noexcept;
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    ~SharedFolder();

    static Result<SharedFolder> open(const QString& path);
    const QString& path() const { return m_path; }

    Result<Entry> entry(const QString& name) const;

    // Whether anyone but us and root can rename or remove what the folder holds
    // (it is writable by others and not sticky): a path through it could then be
    // redirected, and only descriptors are safe.
    Result<bool> othersCanRename() const;

    Result<WorkFolder> makeWorkFolder() const;

    // Removes the work folders of ours that runs ended without cleaning up: only a
    // directory with a work folder's name, of ours, mode 0700, held by no run and
    // untouched for staleSeconds, holding nothing but files of ours; anything else
    // stays, whatever its name.
    void sweepStaleWorkFolders(qint64 staleSeconds) const;

    // Fills the file at path from source, creating it (mode 0666 less the umask) or
    // emptying it first; never through a link at path, and never into anything but a
    // regular file. A failure leaves the file empty.
    static Status writeFile(const QString& path, QIODevice& source);

    // "<prefix><32 lowercase hex digits>", the form of every work folder's name.
    static bool isWorkFolderName(const QByteArray& name);

    static QString errorText(int err);

    // The names in the folder behind folderFd, "." and ".." left out.
    static QList<QByteArray> namesIn(int folderFd);

private:
    SharedFolder(int fd, QString path);
    int m_fd = -1;
    QString m_path;
};

class SharedFolder::WorkFolder {
public:
    WorkFolder(WorkFolder&& other) noexcept;
    WorkFolder& operator=(WorkFolder&& other) noexcept;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // Removes the files made in it and not moved out, then itself, if its name in the
    // folder still names it.
    ~WorkFolder();

    // Paths through the folder it was made in: only as safe as that folder is from
    // renames by others (othersCanRename), so for handing to code that needs a path
    // in a private place, not for the sheet folder.
    QString path() const;
    QString filePath(const QString& name) const;

    // Creates name in it (never an existing file, never through a link), fills it from
    // source, gives it keep's permissions (else 0666 less the umask) and flushes it
    // to disk. In a folder that hands its group down (set-group-id) the file keeps
    // that group, as any file made there would, whatever keep says. A failure leaves
    // no file.
    Status createFile(const QString& name, QIODevice& source,
                      const std::optional<Permissions>& keep = {});

    // Renames name to toName in the folder it was made in, replacing what toName held
    // there without following it, and flushes that folder to disk.
    Status moveOut(const QString& name, const QString& toName);

private:
    friend class SharedFolder;
    WorkFolder() = default;
    void release();

    int m_parentFd = -1;
    int m_fd = -1;
    QString m_parentPath;
    QByteArray m_name;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_handsDownGroup = false; // set-group-id, as the folder it was made in
    QList<QByteArray> m_files;     // made here and still here
};
