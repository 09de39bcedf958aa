#include "sheet/uno/OfficeWorkFolder.h"

#include "sheet/files/SharedFolder.h"
#include "sheet/uno/OfficePipe.h"
#include "sheet/uno/UnoValues.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small regular file of ours inside the folder dirFd, read without following a
// link; nullopt when it is anything else.
std::optional<QByteArray> readOwnFile(int dirFd, const char* name, qint64 limit) {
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

// Removes the entry name of the folder parentFd and, when it is a folder, all it
// holds, never following a link.
void removeTreeAt(int parentFd, const QByteArray& name) {
    const int fd =
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parentFd, name.constData(), 0);
        return;
    }
    for (const QByteArray& entry : SharedFolder::namesIn(fd)) {
        struct stat st {};
        if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            removeTreeAt(fd, entry);
        else
            ::unlinkat(fd, entry.constData(), 0);
    }
    ::close(fd);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

// Work folders of tools that were killed before they could clean up: their offices
// died with them, so profile, documents and sockets there serve no one. Only what is
// provably a folder of ours goes: a folder (not a link), owned by this user, private
// as the tool makes it, whose owner file names a process that is gone. The sockets it
// recorded go with it when they are sockets of ours with an office's name.
void removeStaleWorkFolders(const QString& parent) {
    const int parentFd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    for (const QByteArray& name : SharedFolder::namesIn(parentFd)) {
        if (!name.startsWith("tavlo-office-"))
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
        const auto owner = stale ? readOwnFile(dirFd, "owner", 64) : std::nullopt;
        bool ok = false;
        const qint64 pid = owner ? owner->trimmed().toLongLong(&ok) : 0;
        // Unreadable or still being written: not provably dead.
        stale = stale && ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (stale) {
            const auto sockets = readOwnFile(dirFd, "sockets", 1 << 16);
            for (const QByteArray& line : sockets ? sockets->split('\n') : QList<QByteArray>()) {
                const QString socket = QFile::decodeName(line);
                if (OfficePipe::isOfficeSocketPath(socket))
                    OfficePipe::removeIfOurs(socket);
            }
        }
        ::close(dirFd);
        if (stale)
            removeTreeAt(parentFd, name);
    }
    ::close(parentFd);
}

} // namespace

OfficeWorkFolder::~OfficeWorkFolder() {
    if (!m_path.isEmpty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_path.toStdString(), ec);
    }
}

Status OfficeWorkFolder::make(const QString& parentOrEmpty) {
    using UnoValues::officeName;
    const QString parent = parentOrEmpty.isEmpty() ? QDir::tempPath() : parentOrEmpty;
    const QString profile = OfficePipe::randomHex();
    if (profile.isEmpty())
        return Status::fail(
            ErrorCode::Office,
            QStringLiteral("%1の作業フォルダーの名前に使う乱数を得られません。").arg(officeName()));
    QByteArray templ = QFile::encodeName(parent + "/tavlo-office-XXXXXX");
    if (!::mkdtemp(templ.data()))
        return Status::fail(
            ErrorCode::Office,
            QStringLiteral("%1の作業フォルダーを %2 に作れません。").arg(officeName(), parent));
    m_path = QFile::decodeName(templ);
    QDir(m_path).mkpath("profile-" + profile);
    QDir(m_path).mkpath("docs");
    QFile owner(m_path + "/owner");
    if (owner.open(QIODevice::WriteOnly)) {
        owner.write(QByteArray::number(qint64(::getpid())));
        owner.close();
    }
    m_profilePath = m_path + "/profile-" + profile;
    m_profileUrl = QUrl::fromLocalFile(m_profilePath).toString(QUrl::FullyEncoded);
    removeStaleWorkFolders(parent);
    return Status::ok();
}

void OfficeWorkFolder::recordSockets(const QStringList& sockets) {
    const int fd = ::open(QFile::encodeName(m_path + "/sockets").constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray lines = QFile::encodeName(sockets.join('\n')) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, lines.constData(), size_t(lines.size()));
    ::close(fd);
}
