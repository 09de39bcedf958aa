/*
 * Writes files into a folder that other users may also write to, working through descriptors so
 * that a name swapped meanwhile does not redirect the work. makeWorkFolder creates a locked
 * private subfolder, createFile fills and flushes a file inside it, and moveOut renames that file
 * to its final name in the parent. Destroying the work folder removes what was not moved out.
 * sweepStaleWorkFolders clears such folders left by ended runs, recognising them by name, owner,
 * mode, age and lock. writeFile is the separate path that fills a file directly in place.
 */
#include "sheet/files/SharedFolder.h"

#include "shell/ScratchFolder.h"

#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

const QByteArray kWorkPrefix = QByteArrayLiteral(".tavlo-work-");
// Must equal what randomWorkName appends, two 64-bit words of 16 digits each, or isWorkFolderName
// would reject our own folders and the sweep would pass them by.
constexpr int kWorkRandomHexDigits = 32; // 128 bits

Status failure(int err) {
    return Status::fail(err, SharedFolder::errorText(err));
}

Status failure(int err, const QString& text) {
    return Status::fail(err, text);
}

// Resetting to -1 makes a second call harmless, which release() and the destructors rely on.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool inOurGroups(gid_t gid) {
    // Checked apart because the supplementary list need not contain the effective group.
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

// As in the kernel's mode check, the first class that matches decides alone: a file of ours with
// mode 0464 is not writable for us, even if we are also in its group.
bool writableByModeBits(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0)
        return (st.st_mode & 0222) != 0;
    if (st.st_uid == uid)
        return (st.st_mode & S_IWUSR) != 0;
    if (inOurGroups(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Compares only the 0777 bits, so 02700, a work folder that inherited set-group-id, still counts
// as private.
bool isPrivateDirOfOurs(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

Status writeAll(int fd, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 without an error is reported as a full disk; retrying it could
        // loop forever.
        if (n <= 0)
            return failure(n < 0 ? errno : ENOSPC);
        done += n;
    }
    return Status::ok();
}

Status copyInto(int fd, QIODevice& source) {
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        // QIODevice gives no errno, so the number is a general EIO and the text is the device's
        // own.
        if (n < 0)
            return failure(EIO, source.errorString());
        if (n == 0)
            return Status::ok();
        if (Status s = writeAll(fd, buffer, n); !s)
            return s;
    }
}

QByteArray randomWorkName() {
    static const char hex[] = "0123456789abcdef";
    QByteArray name = kWorkPrefix;
    quint64 bits[2] = {QRandomGenerator::system()->generate64(),
                       QRandomGenerator::system()->generate64()};
    // Digits come out lowest four bits first: a word ending in 0x1f adds "f", then "1".
    for (quint64 word : bits)
        for (int i = 0; i < 16; ++i, word >>= 4)
            name += hex[word & 0xf];
    return name;
}

// Empties and removes one stale work folder; leaves it whole unless everything in
// it is a file of ours.
void removeStaleWorkFolder(int parentFd, const QByteArray& name, const struct stat& seen) {
    const int fd =
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // The name may have changed hands since the sweep looked at it, so the opened directory must
    // have the same device and inode as the one seen then.
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && st.st_dev == seen.st_dev &&
                      st.st_ino == seen.st_ino && isPrivateDirOfOurs(st);
    // A run at work holds the lock of its folder, however long it takes.
    if (!same || (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)) {
        ::close(fd);
        return;
    }
    // Here we hold the lock, or the file system offers none. Checking every entry before the first
    // unlink is what keeps a folder with a foreign file, a link or a subfolder whole.
    const QList<QByteArray> inside = SharedFolder::namesIn(fd);
    for (const QByteArray& entry : inside) {
        struct stat est {};
        if (::fstatat(fd, entry.constData(), &est, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(est.st_mode) || est.st_uid != ::geteuid()) {
            ::close(fd);
            return;
        }
    }
    for (const QByteArray& entry : inside)
        ::unlinkat(fd, entry.constData(), 0);
    // Only an empty directory goes; whatever took its name meanwhile is not emptied.
    struct stat now {};
    if (::fstatat(parentFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
    ::close(fd);
}

} // namespace

QString SharedFolder::errorText(int err) {
    char buffer[256];
    // The GNU strerror_r, which returns its text.
    return QString::fromLocal8Bit(::strerror_r(err, buffer, sizeof buffer));
}

QList<QByteArray> SharedFolder::namesIn(int folderFd) {
    return ScratchFolder::namesIn(folderFd);
}

bool SharedFolder::isWorkFolderName(const QByteArray& name) {
    // The length must match exactly: 12 characters of prefix and 32 digits make 44. Uppercase
    // digits are refused, since randomWorkName never writes them.
    if (name.size() != kWorkPrefix.size() + kWorkRandomHexDigits || !name.startsWith(kWorkPrefix))
        return false;
    for (qsizetype i = kWorkPrefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

SharedFolder::SharedFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

// The source is left with -1, so its destructor closes nothing.
SharedFolder::SharedFolder(SharedFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

SharedFolder& SharedFolder::operator=(SharedFolder&& other) noexcept {
    if (this != &other) {
        closeFd(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

SharedFolder::~SharedFolder() {
    closeFd(m_fd);
}

Result<SharedFolder> SharedFolder::open(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno).error();
    return SharedFolder(fd, path);
}

Result<SharedFolder::Entry> SharedFolder::entry(const QString& name) const {
    struct stat st {};
    Entry e;
    // A missing name is an answer, not a failure: the Entry comes back with its default kind,
    // Missing. Other errors are failures.
    if (::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return e;
        return failure(errno).error();
    }
    e.kind = S_ISREG(st.st_mode)   ? Entry::Kind::File
             : S_ISLNK(st.st_mode) ? Entry::Kind::Link
                                   : Entry::Kind::Other;
    e.mode = st.st_mode & 07777;
    e.group = st.st_gid;
    e.ours = st.st_uid == ::geteuid();
    e.writable = writableByModeBits(st);
    return e;
}

std::optional<SharedFolder::Permissions> SharedFolder::Entry::kept() const {
    if (kind != Kind::File || !ours)
        return std::nullopt;
    // Drops set-user-id, set-group-id and sticky bits: 04755 is passed on as 0755.
    return Permissions{mode_t(mode & 0777), group};
}

Result<bool> SharedFolder::othersCanRename() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return failure(errno).error();
    if (st.st_mode & S_ISVTX)
        return false;
    // Judged by the bits alone, without looking at who is in the group: 0775 counts as renamable
    // by others.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return true;
    // An owner can give himself write permission at any time, so a folder of another ordinary user
    // counts even at 0755.
    return st.st_uid != ::geteuid() && st.st_uid != 0;
}

Result<SharedFolder::WorkFolder> SharedFolder::makeWorkFolder() const {
    QByteArray name;
    for (int attempt = 0;; ++attempt) {
        name = randomWorkName();
        if (::mkdirat(m_fd, name.constData(), 0700) == 0)
            break;
        // Only a name already taken is worth another try, 16 tries in all; an error such as a
        // missing permission would just repeat.
        if (errno != EEXIST || attempt == 15)
            return failure(errno).error();
    }
    WorkFolder work;
    work.m_fd = ::openat(m_fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (work.m_fd < 0)
        return failure(errno).error();
    // Whoever can write to the folder may have put something else under the name
    // between making it and opening it: only a directory of ours is used, and from
    // here on only through its descriptor. The umask may have taken bits of 0700.
    // The set-group-id bit a shared folder hands down stays: the files made inside
    // then carry the folder's group when they reach it, so that colleagues of that
    // group can replace them as they could any file made there directly.
    struct stat st {};
    if (::fstat(work.m_fd, &st) != 0)
        return failure(errno).error();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return failure(EEXIST, QStringLiteral(
                                   "作業フォルダ「%1」が作った直後に別のものに置き換わりました。")
                                   .arg(QFile::decodeName(name)))
            .error();
    // From here on a failure removes the folder again.
    work.m_parentFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (work.m_parentFd < 0)
        return failure(errno).error();
    // The parent descriptor is a duplicate, so the work folder may outlive the SharedFolder it
    // came from. Name, device and inode are what release() needs to find the folder again and
    // recognise it.
    work.m_parentPath = m_path;
    work.m_name = name;
    work.m_device = st.st_dev;
    work.m_inode = st.st_ino;
    const mode_t handedDown = st.st_mode & S_ISGID;
    // For example, under a set-group-id parent and a umask of 0200 the folder arrives as 02500 and
    // is set to 02700.
    if ((st.st_mode & 07777) != (0700 | handedDown) && ::fchmod(work.m_fd, 0700 | handedDown) != 0)
        return failure(errno).error();
    // Read again because the mode actually reached decides both the privacy check and
    // m_handsDownGroup.
    if (::fstat(work.m_fd, &st) != 0)
        return failure(errno).error();
    if (!isPrivateDirOfOurs(st))
        return failure(EPERM).error();
    // A change of mode by someone outside the folder's group drops the bit.
    work.m_handsDownGroup = (st.st_mode & S_ISGID) != 0;
    // A file system without locks keeps only the age as the sign of a folder in use.
    ::flock(work.m_fd, LOCK_EX | LOCK_NB);
    return work;
}

void SharedFolder::sweepStaleWorkFolders(qint64 staleSeconds) const {
    // With staleSeconds 3600 at time 10000 the limit is 6400: a folder changed at 6399 may go, one
    // changed at 6400 stays. Writing to a file already inside does not renew the directory's time,
    // so a long run depends on its lock.
    const time_t oldest = ::time(nullptr) - time_t(staleSeconds);
    for (const QByteArray& name : namesIn(m_fd)) {
        if (!isWorkFolderName(name))
            continue;
        struct stat st {};
        if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !isPrivateDirOfOurs(st) || st.st_mtime >= oldest)
            continue;
        removeStaleWorkFolder(m_fd, name, st);
    }
}

Status SharedFolder::writeFile(const QString& path, QIODevice& source) {
    // Not blocking: a pipe planted at the name would hold the open until a reader came.
    int fd = ::open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int err = errno;
        if (err == ELOOP)
            return failure(err, QStringLiteral("「%1」はリンクのため、書き込みません。").arg(path));
        return failure(err);
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the check concerns the very object that will be
    // written to.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return failure(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(
            EINVAL,
            QStringLiteral("「%1」は通常のファイルではないため、書き込みません。").arg(path));
    }
    // Emptied only now, and not by O_TRUNC in the open, so that nothing is truncated before it is
    // known to be a regular file.
    Status s = ::ftruncate(fd, 0) == 0 ? copyInto(fd, source) : failure(errno);
    if (s && ::close(fd) != 0)
        s = failure(errno);
    else if (!s) {
        ::ftruncate(fd, 0);
        ::close(fd);
    }
    return s;
}

// Both descriptors of the source become -1, so its release() removes and closes nothing, and the
// folder has one owner.
SharedFolder::WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : m_parentFd(std::exchange(other.m_parentFd, -1)), m_fd(std::exchange(other.m_fd, -1)),
      m_parentPath(std::move(other.m_parentPath)), m_name(std::move(other.m_name)),
      m_device(other.m_device), m_inode(other.m_inode), m_handsDownGroup(other.m_handsDownGroup),
      m_files(std::move(other.m_files)) {}

SharedFolder::WorkFolder& SharedFolder::WorkFolder::operator=(WorkFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far is removed first; overwriting its fields would leave it on disk
        // with its descriptors open.
        release();
        m_parentFd = std::exchange(other.m_parentFd, -1);
        m_fd = std::exchange(other.m_fd, -1);
        m_parentPath = std::move(other.m_parentPath);
        m_name = std::move(other.m_name);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_handsDownGroup = other.m_handsDownGroup;
        m_files = std::move(other.m_files);
    }
    return *this;
}

SharedFolder::WorkFolder::~WorkFolder() {
    release();
}

// Files go first, since only an empty directory can be removed. The directory is removed by name,
// hence the comparison with the device and inode recorded when it was made: something else under
// that name stays. A second call finds -1 and does nothing.
void SharedFolder::WorkFolder::release() {
    if (m_fd >= 0) {
        for (const QByteArray& file : std::as_const(m_files))
            ::unlinkat(m_fd, file.constData(), 0);
        m_files.clear();
        if (m_parentFd >= 0) {
            struct stat st {};
            if (::fstatat(m_parentFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                st.st_dev == m_device && st.st_ino == m_inode)
                ::unlinkat(m_parentFd, m_name.constData(), AT_REMOVEDIR);
        }
    }
    closeFd(m_fd);
    closeFd(m_parentFd);
}

QString SharedFolder::WorkFolder::path() const {
    return m_parentPath + QLatin1Char('/') + QFile::decodeName(m_name);
}

QString SharedFolder::WorkFolder::filePath(const QString& name) const {
    return path() + QLatin1Char('/') + name;
}

Status SharedFolder::WorkFolder::createFile(const QString& name, QIODevice& source,
                                            const std::optional<Permissions>& keep) {
    // O_EXCL in the open below makes an existing name fail with EEXIST. That return comes before
    // the name is listed, so a file already there is neither changed nor removed.
    const QByteArray file = QFile::encodeName(name);
    int fd = ::openat(m_fd, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
    if (fd < 0)
        return failure(errno);
    // Listed before it is filled, so release() knows of it from the moment it exists.
    m_files << file;
    Status s = copyInto(fd, source);
    if (s && keep) {
        // The group first: a change of group may clear bits that the mode then sets.
        struct stat st {};
        if (!m_handsDownGroup && ::fstat(fd, &st) == 0 && st.st_gid != keep->group)
            (void)::fchown(fd, uid_t(-1), keep->group); // not ours to give: the folder's stays
        // Sets the mode outright, where the open was subject to the umask: a kept 0664 stays 0664
        // under umask 022.
        if (::fchmod(fd, keep->mode & 0777) != 0)
            s = failure(errno);
    }
    // Flushed before moveOut can rename it, so that a crash after the rename does not leave the
    // final name on unwritten content.
    if (s && ::fsync(fd) != 0)
        s = failure(errno);
    // Closed in every case, but its error counts only when nothing failed earlier, so the first
    // cause is the one reported.
    if (::close(fd) != 0 && s)
        s = failure(errno);
    if (!s) {
        ::unlinkat(m_fd, file.constData(), 0);
        m_files.removeAll(file);
    }
    return s;
}

Status SharedFolder::WorkFolder::moveOut(const QString& name, const QString& toName) {
    const QByteArray file = QFile::encodeName(name);
    // The work folder lies inside the parent, so this is a rename within one file system: the
    // target name changes from old file to new in a single step.
    if (::renameat(m_fd, file.constData(), m_parentFd, QFile::encodeName(toName).constData()) != 0)
        return failure(errno);
    // Struck off only after success; a file whose rename failed stays listed and goes with the
    // work folder.
    m_files.removeAll(file);
    ::fsync(m_parentFd);
    return Status::ok();
}
