#include "sheet/uno/OfficeSeed.h"

#include "sheet/files/SharedFolder.h"
#include "sheet/files/UniqueFd.h"
#include "shell/ScratchFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A set-up profile is well under a megabyte; anything far larger is not one.
constexpr qint64 kMaxSeedBytes = qint64(64) << 20;

bool isPrivateFolderOfOurs(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder name inside parentFd, opened without following a link, when it is a
// private folder of ours.
int openOwnFolderAt(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && isPrivateFolderOfOurs(st))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool copyFileAt(int fromDir, int toDir, const char* name, const struct stat& seen, qint64& budget) {
    UniqueFd in(::openat(fromDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // The same file that was listed, still a plain file of ours.
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_ino != seen.st_ino || st.st_dev != seen.st_dev)
        return false;
    budget -= st.st_size;
    if (budget < 0)
        return false;
    UniqueFd out(::openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok())
        return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out.get(), buffer, size_t(n)))
            return false;
    }
}

// Copies everything in the folder fromDir into toDir; only plain files and folders
// of ours are taken, and anything else fails the whole copy.
bool copyTree(int fromDir, int toDir, qint64& budget, int depth = 0) {
    if (depth > 32)
        return false;
    for (const QByteArray& name : SharedFolder::namesIn(fromDir)) {
        struct stat st {};
        if (::fstatat(fromDir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::geteuid())
            return false;
        if (S_ISREG(st.st_mode)) {
            if (!copyFileAt(fromDir, toDir, name.constData(), st, budget))
                return false;
        } else if (S_ISDIR(st.st_mode)) {
            if (::mkdirat(toDir, name.constData(), 0700) != 0)
                return false;
            UniqueFd from(::openat(fromDir, name.constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            UniqueFd to(
                ::openat(toDir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!from.ok() || !to.ok() || !copyTree(from.get(), to.get(), budget, depth + 1))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

QByteArray readStamp(int seedFd) {
    UniqueFd fd(::openat(seedFd, "stamp", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_size > 256)
        return {};
    char buffer[256];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The version the installation calls itself in its settings ("7.4"), as the office
// compares it with the last version a profile has run.
QByteArray installedVersion(const QString& program) {
    QFile registry(QFileInfo(program).absolutePath() +
                   QStringLiteral("/../share/registry/main.xcd"));
    if (!registry.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = registry.readAll();
    const QByteArray key = "<prop oor:name=\"ooSetupVersion\">";
    qsizetype at = all.indexOf(key);
    if (at < 0)
        return {};
    at = all.indexOf("<value>", at);
    const qsizetype end = at < 0 ? -1 : all.indexOf("</value>", at);
    if (end < 0)
        return {};
    const QByteArray version = all.mid(at + 7, end - at - 7).trimmed();
    for (char c : version)
        if (!(c >= '0' && c <= '9') && c != '.')
            return {};
    return version;
}

// Records in the profile that it has run this office version. Only a window of the
// office records it (with its notes on a new version); without it the office takes
// every start for the first of a new version and runs its graphics self-tests, which
// cost a headless start most of its time and tell it nothing it uses.
void markVersionRun(const QString& profile, const QByteArray& version) {
    if (version.isEmpty())
        return;
    QFile file(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!file.open(QIODevice::ReadWrite))
        return;
    QByteArray content = file.readAll();
    const qsizetype end = content.lastIndexOf("</oor:items>");
    if (end < 0 || content.contains("ooSetupLastVersion"))
        return;
    content.insert(end, "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                        "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>" +
                            version + "</value></prop></item>\n");
    if (file.seek(0))
        file.write(content);
}

// Makes the folders of path that are missing private to the user, as the XDG base
// directories ask of a cache folder the application creates.
bool makePrivatePath(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink() || info.absolutePath() == info.absoluteFilePath())
        return false;
    if (!makePrivatePath(info.absolutePath()))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

OfficeSeed::OfficeSeed(QString folder, QString program)
    : m_folder(QDir::cleanPath(std::move(folder))), m_program(std::move(program)) {}

QString OfficeSeed::defaultFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/tavlo/office-profile");
}

QString OfficeSeed::officeStamp(const QString& program) {
    const QFileInfo exe(program);
    if (!exe.isFile())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // What the seed holds beyond the profile the office made: a seed of another
    // kind is made again.
    hash.addData(QByteArrayLiteral("seed 2: version run recorded"));
    hash.addData(QFile::encodeName(exe.canonicalFilePath()));
    hash.addData(QByteArray::number(exe.size()));
    hash.addData(QByteArray::number(exe.lastModified().toMSecsSinceEpoch()));
    // The version file names the build, the executable's date alone may not change.
    QFile version(exe.absolutePath() + QStringLiteral("/versionrc"));
    if (version.open(QIODevice::ReadOnly))
        hash.addData(version.read(1 << 16));
    return QString::fromLatin1(hash.result().toHex());
}

bool OfficeSeed::copyInto(const QString& profileDir) const {
    const QByteArray stamp = officeStamp(m_program).toLatin1();
    if (m_folder.isEmpty() || stamp.isEmpty())
        return false;
    UniqueFd seed(::open(QFile::encodeName(m_folder).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!seed.ok() || ::fstat(seed.get(), &st) != 0 || !isPrivateFolderOfOurs(st) ||
        readStamp(seed.get()) != stamp)
        return false;
    UniqueFd from(openOwnFolderAt(seed.get(), "profile"));
    UniqueFd to(::open(QFile::encodeName(profileDir).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.ok() || !to.ok())
        return false;
    qint64 budget = kMaxSeedBytes;
    // A seed is removed only after it was renamed away: one still under its name
    // after the copy was whole throughout it.
    struct stat after {};
    if (copyTree(from.get(), to.get(), budget) &&
        ::lstat(QFile::encodeName(m_folder).constData(), &after) == 0 &&
        after.st_ino == st.st_ino && after.st_dev == st.st_dev)
        return true;
    // A half copy would be a profile nobody set up: the office starts on an empty one.
    ScratchFolder::clearFolder(to.get());
    return false;
}

void OfficeSeed::keepFrom(const QString& profileDir) const {
    const QByteArray stamp = officeStamp(m_program).toLatin1();
    if (m_folder.isEmpty() || stamp.isEmpty())
        return;
    const QString parent = QFileInfo(m_folder).absolutePath();
    if (!makePrivatePath(parent))
        return;
    // Made beside the seed and renamed into place, so that no office ever copies a
    // seed that is still being written.
    QByteArray made = QFile::encodeName(m_folder + QStringLiteral(".new-XXXXXX"));
    if (!::mkdtemp(made.data()))
        return;
    const QString madePath = QFile::decodeName(made);
    bool ok = false;
    {
        UniqueFd dir(::open(made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        UniqueFd from(::open(QFile::encodeName(profileDir).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        qint64 budget = kMaxSeedBytes;
        if (dir.ok() && from.ok() && ::mkdirat(dir.get(), "profile", 0700) == 0) {
            UniqueFd to(
                ::openat(dir.get(), "profile", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            UniqueFd stampFd(::openat(dir.get(), "stamp",
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            ok = to.ok() && copyTree(from.get(), to.get(), budget) && stampFd.ok();
            if (ok)
                markVersionRun(madePath + QStringLiteral("/profile"), installedVersion(m_program));
            ok = ok && writeAll(stampFd.get(), stamp.constData(), size_t(stamp.size()));
        }
    }
    const QByteArray target = QFile::encodeName(m_folder);
    struct stat st {};
    const bool present = ::lstat(target.constData(), &st) == 0;
    // Only a seed of ours is replaced; whatever else holds the name stays as it is.
    if (ok && present && !isPrivateFolderOfOurs(st))
        ok = false;
    QString old;
    if (ok && present) {
        QByteArray aside = QFile::encodeName(m_folder + QStringLiteral(".old-XXXXXX"));
        ok = ::mkdtemp(aside.data()) && ::rename(target.constData(), aside.constData()) == 0;
        old = QFile::decodeName(aside);
    }
    if (ok)
        ok = ::rename(made.constData(), target.constData()) == 0;
    if (!ok)
        ScratchFolder::removeTree(madePath);
    if (!old.isEmpty())
        ScratchFolder::removeTree(old);
}
