/*
 * Names the office's Unix sockets, recognises and removes them, and connects to the one an office
 * listens on. The name functions return an empty string on failure, which connectToOffice in turn
 * refuses. Connecting is a polling loop that looks at the socket's file, connects, then compares
 * the listener's process and user with the expected ones. A wrong owner, file type or peer ends
 * the loop at once, while a socket that is absent or not yet listening is tried again until the
 * office ends, the caller cancels or the deadline passes.
 */
#include "sheet/uno/OfficePipe.h"

#include "sheet/files/SharedFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace OfficePipe {

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(5);

// Expects a mode from lstat; stat would follow a symbolic link, and the link case could never be
// chosen.
QString kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("シンボリックリンク");
    if (S_ISDIR(mode))
        return QStringLiteral("フォルダー");
    if (S_ISREG(mode))
        return QStringLiteral("ファイル");
    if (S_ISSOCK(mode))
        return QStringLiteral("ソケット");
    return QStringLiteral("特殊ファイル");
}

} // namespace

// Returns 32 lowercase hex digits, two for each of 16 bytes, the length isOfficeSocketPath demands
// after "tavlo_". The loop is there because getrandom may be interrupted or deliver fewer bytes
// than asked.
QString randomHex() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QString();
        got += size_t(n);
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QString randomName() {
    const QString hex = randomHex();
    return hex.isEmpty() ? QString() : QStringLiteral("tavlo_") + hex;
}

// Takes the first folder this process may write to, so /var/tmp is used only when /tmp is not
// writable; empty when neither is.
QString socketFolder() {
    // The office's own choice, made once per socket it creates.
    for (const char* folder : {"/tmp", "/var/tmp"})
        if (::access(folder, W_OK) == 0)
            return QString::fromLatin1(folder);
    return QString();
}

// For user 1000 and a writable /tmp, the pipe name "x" gives /tmp/OSL_PIPE_1000_x. The result
// depends on which folder is writable at the moment of the call.
QString socketPath(const QString& pipeName) {
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return QString();
    return QStringLiteral("%1/OSL_PIPE_%2_%3").arg(folder).arg(::getuid()).arg(pipeName);
}

QString instancePipeName(const QString& profileUrl) {
    // The office hashes the URL's UTF-16 code units and writes each byte of the digest
    // in hex without its leading zero.
    const QByteArray units(reinterpret_cast<const char*>(profileUrl.utf16()),
                           profileUrl.size() * qsizetype(sizeof(char16_t)));
    const QByteArray digest = QCryptographicHash::hash(units, QCryptographicHash::Md5);
    QString hex;
    // A byte 0x0a adds "a", not "0a", so the digest's 16 bytes become 16 to 32 digits. Padding
    // them would name a different socket from the office's.
    for (const char byte : digest)
        hex += QString::number(uchar(byte), 16);
    return QStringLiteral("SingleOfficeIPC_") + hex;
}

// Judges the text of the path alone and never looks at the disk. The folder must be one
// socketFolder can return, and the file name must carry this user's id and one of the two pipe
// name forms built above.
bool isOfficeSocketPath(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.path();
    if (folder != QLatin1String("/tmp") && folder != QLatin1String("/var/tmp"))
        return false;
    // The second form takes 1 to 32 digits because instancePipeName drops leading zeros, while a
    // random name has exactly 32.
    static const QRegularExpression shape(
        QStringLiteral("^OSL_PIPE_(\\d+)_(tavlo_[0-9a-f]{32}|SingleOfficeIPC_[0-9a-f]{1,32})$"));
    const auto m = shape.match(info.fileName());
    return m.hasMatch() && m.captured(1) == QString::number(::getuid());
}

// True means that nothing is left at path, so a socket that was already gone counts as success.
// Anything that is not a socket of the effective user stays untouched and gives false.
bool removeIfOurs(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // lstat describes the entry itself, so a symbolic link to a socket is not taken for one.
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    // In the sticky socket folder an entry of ours can be renamed or removed by us
    // alone, so what was checked is what is removed.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The entry may vanish between lstat and unlink, for instance when the office removes it
    // itself; that is success too.
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

Reached connectToOffice(const QString& path, pid_t office,
                        std::chrono::steady_clock::time_point deadline,
                        const std::function<bool()>& officeRunning,
                        const std::function<bool()>& cancelled) {
    Reached r;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must be strictly shorter than sun_path, so that the zeroed structure keeps a
    // terminating NUL after the copy.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        r.outcome = Reached::Outcome::Refused;
        r.problem = QStringLiteral("表計算ソフトのパイプ「%1」の名前が長すぎます。").arg(path);
        return r;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    // Each round tries to connect before it looks at the deadline, so even a deadline already past
    // gets one attempt. Cancelling comes first and wins over everything else.
    for (;;) {
        if (cancelled && cancelled()) {
            r.outcome = Reached::Outcome::Cancelled;
            return r;
        }
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            // Checked before connecting, and final: waiting would not turn a foreign or wrong kind
            // of entry into the office's socket.
            if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
                r.outcome = Reached::Outcome::Refused;
                if (st.st_uid != ::geteuid())
                    r.problem = QStringLiteral("表計算ソフトのパイプ「%1」は別のユーザー（uid %2）"
                                               "の%3です。接続しません。")
                                    .arg(path)
                                    .arg(st.st_uid)
                                    .arg(kindOf(st.st_mode));
                else
                    r.problem = QStringLiteral("表計算ソフトのパイプ「%1」はソケットではなく%2"
                                               "です。接続しません。")
                                    .arg(path, kindOf(st.st_mode));
                return r;
            }
            // Every attempt gets a fresh descriptor, closed on each path except the connected one.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                r.outcome = Reached::Outcome::Refused;
                r.problem = SharedFolder::errorText(errno);
                return r;
            }
            // Non-blocking: a listener that never accepts (its queue full) must not
            // hold us here.
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                ucred peer{};
                socklen_t size = sizeof peer;
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
                    // Saved before close, which may overwrite errno.
                    const int error = errno;
                    ::close(fd);
                    r.outcome = Reached::Outcome::Refused;
                    r.problem = SharedFolder::errorText(error);
                    return r;
                }
                // The listener's credentials are those of the process that made the
                // socket listen: nobody but the office we started may be there.
                if (peer.pid != office || peer.uid != ::geteuid()) {
                    ::close(fd);
                    r.outcome = Reached::Outcome::Refused;
                    r.problem = QStringLiteral("表計算ソフトのパイプ「%1」で待っているのは起動した"
                                               "表計算ソフトではありません（pid %2、uid %3）。"
                                               "接続しません。")
                                    .arg(path)
                                    .arg(peer.pid)
                                    .arg(peer.uid);
                    return r;
                }
                // The descriptor now belongs to the caller, still non-blocking, as
                // OfficeConnection requires.
                r.outcome = Reached::Outcome::Connected;
                r.fd = fd;
                return r;
            }
            const int error = errno;
            ::close(fd);
            // Not listening yet (refused) or not accepting (again): try on.
            if (error != ECONNREFUSED && error != EAGAIN && error != ENOENT)
                r.problem = SharedFolder::errorText(error);
        } else if (errno != ENOENT) {
            // An unexpected error does not end the loop. Its text stays in problem while the
            // attempts go on, so a later TimedOut or OfficeEnded result can say what stood in the
            // way.
            r.problem = SharedFolder::errorText(errno);
        }
        // Asked only after a failed attempt, so that a dead office ends the wait at once instead
        // of using up the deadline.
        if (officeRunning && !officeRunning()) {
            r.outcome = Reached::Outcome::OfficeEnded;
            return r;
        }
        // The same reading serves the check and the sleep, so the time left is always positive
        // there: with 2 ms left the loop sleeps 2 ms rather than 5 and does not overshoot on
        // purpose.
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            r.outcome = Reached::Outcome::TimedOut;
            return r;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kRetryInterval, deadline - now));
    }
}

} // namespace OfficePipe
