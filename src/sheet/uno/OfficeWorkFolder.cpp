#include "sheet/uno/OfficeWorkFolder.h"

#include "sheet/uno/OfficePipe.h"
#include "sheet/uno/UnoValues.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Work folders of tools that were killed before they could clean up: their offices
// died with them, so profile, documents and sockets there serve no one. The sockets
// such a folder recorded go with it when they are sockets of ours with an office's
// name.
void removeSocketsRecordedIn(int dirFd) {
    const auto sockets = ScratchFolder::readOwnFile(dirFd, "sockets", 1 << 16);
    for (const QByteArray& line : sockets ? sockets->split('\n') : QList<QByteArray>()) {
        const QString socket = QFile::decodeName(line);
        if (OfficePipe::isOfficeSocketPath(socket))
            OfficePipe::removeIfOurs(socket);
    }
}

} // namespace

Status OfficeWorkFolder::make(const QString& parent) {
    using UnoValues::officeName;
    const QString profile = OfficePipe::randomHex();
    if (profile.isEmpty())
        return Status::fail(
            ErrorCode::Office,
            QStringLiteral("%1の作業フォルダーの名前に使う乱数を得られません。").arg(officeName()));
    ScratchFolder folder;
    if (Status s = folder.make(ScratchFolder::Kind::Office, parent); !s)
        return Status::fail(ErrorCode::Office, QStringLiteral("%1の作業フォルダーを作れません: %2")
                                                   .arg(officeName(), s.description()));
    m_folder = std::move(folder);
    m_path = m_folder.path();
    QDir(m_path).mkpath("profile-" + profile);
    QDir(m_path).mkpath("docs");
    QDir(m_path).mkpath("tmp");
    m_profilePath = m_path + "/profile-" + profile;
    m_profileUrl = QUrl::fromLocalFile(m_profilePath).toString(QUrl::FullyEncoded);
    removeLeftovers(parent);
    return Status::ok();
}

void OfficeWorkFolder::removeLeftovers(const QString& parent) {
    ScratchFolder::removeLeftovers(ScratchFolder::Kind::Office, parent, removeSocketsRecordedIn);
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
