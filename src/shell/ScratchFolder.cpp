#include "shell/ScratchFolder.h"

#include "shell/Common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kOwnerNote[] = "owner";
// mkdtemp's six characters.
constexpr int kRandomChars = 6;

QByteArray kindName(ScratchFolder::Kind kind) {
    switch (kind) {
    case ScratchFolder::Kind::Settings:
        return QByteArrayLiteral("settings");
    case ScratchFolder::Kind::Sheet:
        return QByteArrayLiteral("sheet");
    case ScratchFolder::Kind::Pdf:
        return QByteArrayLiteral("pdf");
    case ScratchFolder::Kind::Preview:
        return QByteArrayLiteral("preview");
    case ScratchFolder::Kind::Office:
        return QByteArrayLiteral("office");
    }
    return QByteArrayLiteral("scratch");
}

QByteArray prefixOf(ScratchFolder::Kind kind) {
    return QByteArrayLiteral("tavlo-") + kindName(kind) + '-';
}

// Exactly the names make() gives: the prefix and what mkdtemp puts for "XXXXXX".
bool isNameOf(ScratchFolder::Kind kind, const QByteArray& name) {
    const QByteArray prefix = prefixOf(kind);
    if (name.size() != prefix.size() + kRandomChars || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

QByteArray readSmallFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

QByteArray bootId() {
    return readSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
}

// The start time of process pid in clock ticks after boot (the 22nd field of its
// stat), empty when it cannot be read.
QByteArray startTimeOf(qint64 pid) {
    const QByteArray stat = readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat"));
    // The command name in parentheses may hold spaces; the fields after it do not.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 3 (the state) comes first here.
    return fields.size() > 22 - 3 ? fields[22 - 3] : QByteArray();
}

// The pid namespace this process sees pids in, as "pid:[inode]".
QByteArray pidNamespace() {
    char target[64];
    const ssize_t n = ::readlink("/proc/self/ns/pid", target, sizeof target);
    return n > 0 ? QByteArray(target, qsizetype(n)) : QByteArray();
}

// Stands for a part that could not be read.
constexpr char kUnknown[] = "-";

QByteArray partOrUnknown(const QByteArray& part) {
    return part.isEmpty() || part.contains(' ') ? QByteArray(kUnknown) : part;
}

// Who made a folder: "<pid> <start time> <boot id> <pid namespace>", "-" for what
// could not be read. An office folder of an earlier version noted the pid only. The
// same for the life of the process, read once.
QByteArray ownerNote() {
    static const QByteArray note =
        QByteArray::number(qint64(::getpid())) + ' ' + partOrUnknown(startTimeOf(::getpid())) +
        ' ' + partOrUnknown(bootId()) + ' ' + partOrUnknown(pidNamespace()) + '\n';
    return note;
}

// True only when the process the note names is provably gone: the machine was
// started anew since, or no process has its pid, or the one that has it started at
// another time. A pid seen in another pid namespace (a container sharing the folder)
// proves nothing here; anything unreadable counts as alive.
bool makerIsGone(const QByteArray& note) {
    const QList<QByteArray> parts = note.simplified().split(' ');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    const auto known = [&parts](int i) {
        const QByteArray part = parts.value(i);
        return part == kUnknown ? QByteArray() : part;
    };
    const QByteArray started = known(1);
    const QByteArray boot = known(2);
    const QByteArray space = known(3);
    if (!boot.isEmpty()) {
        const QByteArray now = bootId();
        if (!now.isEmpty() && now != boot)
            return true;
    }
    // Without a namespace noted (an earlier note) the pid is taken as one of ours.
    if (!space.isEmpty() && space != pidNamespace())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    if (started.isEmpty())
        return false;
    const QByteArray startedNow = startTimeOf(pid);
    return !startedNow.isEmpty() && startedNow != started;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Written under another name and renamed, so that a sweep never reads half a note.
int writeOwnerNote(const QString& folder) {
    const int dirFd = ::open(QFile::encodeName(folder).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    int error = 0;
    const int fd =
        ::openat(dirFd, "owner.new", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        if (!writeAll(fd, ownerNote()))
            error = errno ? errno : EIO;
        ::close(fd);
        if (error == 0 && ::renameat(dirFd, "owner.new", dirFd, kOwnerNote) != 0)
            error = errno;
    }
    ::close(dirFd);
    return error;
}

// A maker writes its note the moment the folder exists; one that holds nothing but
// half a note (or nothing at all) long after that was left by a maker killed in
// between, and holds nothing anyone could lose.
bool killedBeforeItsNote(int dirFd, const struct stat& folder) {
    constexpr qint64 kNoteWrittenWithinSeconds = 60;
    if (::time(nullptr) - folder.st_mtime < kNoteWrittenWithinSeconds)
        return false;
    const QList<QByteArray> names = ScratchFolder::namesIn(dirFd);
    if (names.isEmpty())
        return true;
    if (names.size() != 1 || names.front() != "owner.new")
        return false;
    struct stat note {};
    return ::fstatat(dirFd, "owner.new", &note, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(note.st_mode) && note.st_uid == ::geteuid();
}

} // namespace

ScratchFolder::~ScratchFolder() {
    if (!m_path.isEmpty())
        removeTree(m_path);
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::move(other.m_path)) {
    other.m_path.clear();
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
    if (this != &other) {
        if (!m_path.isEmpty())
            removeTree(m_path);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

Status ScratchFolder::make(Kind kind, const QString& parentOrEmpty) {
    if (!m_path.isEmpty())
        removeTree(m_path);
    m_path.clear();
    const QString parent = parentOrEmpty.isEmpty() ? QDir::tempPath() : parentOrEmpty;
    QByteArray templ = QFile::encodeName(parent) + '/' + prefixOf(kind) + "XXXXXX";
    if (!::mkdtemp(templ.data())) {
        const int error = errno;
        return Status::fail(error,
                            QStringLiteral("一時フォルダを %1 に作れません: %2")
                                .arg(QDir::toNativeSeparators(parent), SystemErrorText(error)));
    }
    const QString made = QFile::decodeName(templ);
    if (const int error = writeOwnerNote(made); error != 0) {
        removeTree(made);
        return Status::fail(error,
                            QStringLiteral("一時フォルダ %1 に書き込めません: %2")
                                .arg(QDir::toNativeSeparators(made), SystemErrorText(error)));
    }
    m_path = made;
    return Status::ok();
}

void ScratchFolder::removeLeftovers(Kind kind, const QString& parentOrEmpty,
                                    const std::function<void(int dirFd)>& beforeRemoving) {
    const QString parent = parentOrEmpty.isEmpty() ? QDir::tempPath() : parentOrEmpty;
    const int parentFd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    for (const QByteArray& name : namesIn(parentFd)) {
        if (!isNameOf(kind, name))
            continue;
        struct stat st {};
        if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            continue;
        const int dirFd =
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        struct stat opened {};
        bool stale = ::fstat(dirFd, &opened) == 0 && opened.st_dev == st.st_dev &&
                     opened.st_ino == st.st_ino;
        // No note yet: its maker is still writing it, or it is none of ours, or it
        // was killed before the note was in place.
        const auto note = stale ? readOwnFile(dirFd, kOwnerNote, 256) : std::nullopt;
        stale = stale && (note ? makerIsGone(*note) : killedBeforeItsNote(dirFd, st));
        if (stale && beforeRemoving)
            beforeRemoving(dirFd);
        ::close(dirFd);
        if (stale)
            removeTreeAt(parentFd, name);
    }
    ::close(parentFd);
}

std::optional<QByteArray> ScratchFolder::readOwnFile(int dirFd, const char* name, qint64 limit) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size <= limit) {
        QByteArray bytes(qsizetype(st.st_size), '\0');
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        content = bytes;
    }
    ::close(fd);
    return content;
}

QList<QByteArray> ScratchFolder::namesIn(int folderFd) {
    QList<QByteArray> names;
    // A fresh open, so that reading it moves no offset folderFd shares.
    const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

void ScratchFolder::clearFolder(int dirFd) {
    // The owner's note goes last: a run killed while it empties the folder leaves it
    // noted, so that the next start can still tell it as ours and finish the job.
    const QByteArray note(kOwnerNote);
    bool noted = false;
    for (const QByteArray& name : namesIn(dirFd)) {
        if (name == note) {
            noted = true;
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            removeTreeAt(dirFd, name);
        else
            ::unlinkat(dirFd, name.constData(), 0);
    }
    if (noted && ::unlinkat(dirFd, note.constData(), 0) != 0 && errno == EISDIR)
        removeTreeAt(dirFd, note);
}

void ScratchFolder::removeTreeAt(int parentFd, const QByteArray& name) {
    const int fd =
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parentFd, name.constData(), 0);
        return;
    }
    // A folder the office made read-only is still ours to empty.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    clearFolder(fd);
    ::close(fd);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

void ScratchFolder::removeTree(const QString& path) {
    const QFileInfo info(path);
    const int parentFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    removeTreeAt(parentFd, QFile::encodeName(info.fileName()));
    ::close(parentFd);
}
