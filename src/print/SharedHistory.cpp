/*
 * Keeps a print history in a folder shared by several users, with one file for each user and
 * machine. append() adds a line to the caller's own file; sources() opens the files whose name
 * agrees with their owner, for a reader to go through. Both open the folder first and reach the
 * files through its descriptor, so a path that changes meanwhile does not lead them elsewhere.
 */
#include "print/SharedHistory.h"

#include "print/HistoryFile.h"
#include "sheet/SheetFileName.h"
#include "sheet/files/SharedFolder.h"
#include "sheet/files/UniqueFd.h"

#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".jsonl");

// The caller owns the descriptor and puts it into a UniqueFd at once. A path that is no folder
// fails here already, by O_DIRECTORY.
Result<int> openFolder(const QString& folder) {
    // The folder itself may be reached through a link: the office chose it.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error{errno,
                     QStringLiteral("共有の印刷履歴フォルダ「%1」を開けません: %2")
                         .arg(SheetFileName::displayed(folder), SharedFolder::errorText(errno))};
    return fd;
}

// A user without an entry, or whose lookup fails, is named by number: uid 1005 gives "1005". The
// answer is compared with the name in front of a file's "@".
QString ownerName(uid_t uid) {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace

SharedHistory::SharedHistory(QString folder) : m_folder(std::move(folder)) {}

QString SharedHistory::ownFileName() {
    // Neither a login name nor a host name holds a slash; a name that would is kept
    // inside the folder all the same.
    QString name = HistoryUserName() + QLatin1Char('@') + QSysInfo::machineHostName() + kSuffix;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

// The folder is opened anew for each line, so one that cannot be reached fails this append and a
// later one can succeed again.
Status SharedHistory::append(const QByteArray& line) const {
    const Result<int> folder = openFolder(m_folder);
    if (!folder)
        return folder.status();
    const UniqueFd dir(*folder);
    const QString name = ownFileName();
    const QString path = m_folder + QLatin1Char('/') + name;
    // Read access too, for AppendHistoryLine's look at the last byte.
    const Result<int> opened =
        OpenOwnHistoryFile(dir.get(), name, path, O_RDWR | O_APPEND | O_CREAT, 0644);
    if (!opened)
        return opened.status();
    return AppendHistoryLine(*opened, path, line);
}

// Only a folder that cannot be opened is a failure. A file that is refused is told through onNote
// and left out, so one bad file does not hide the others.
Result<QVector<SharedHistory::Source>> SharedHistory::sources(const OnNote& onNote) const {
    const Result<int> folder = openFolder(m_folder);
    if (!folder)
        return folder.error();
    const UniqueFd dir(*folder);
    QList<QByteArray> names = SharedFolder::namesIn(dir.get());
    // A folder lists its names in no fixed order; sorted, the sources and notes come in the same
    // order each time.
    std::sort(names.begin(), names.end());
    const auto note = [&](const QString& path, const QString& why) {
        if (onNote)
            onNote(QStringLiteral("共有の印刷履歴「%1」は%2ため、読みません。")
                       .arg(SheetFileName::displayed(path), why));
    };
    QVector<Source> out;
    for (const QByteArray& encoded : std::as_const(names)) {
        const QString name = QFile::decodeName(encoded);
        const qsizetype at = name.indexOf(QLatin1Char('@'));
        // Work files, editors' backups and whatever else an office keeps there.
        if (!name.endsWith(kSuffix) || name.startsWith(QLatin1Char('.')) || at <= 0)
            continue;
        const QString path = m_folder + QLatin1Char('/') + name;
        // Not blocking: a pipe planted under a record's name would hold the open.
        UniqueFd fd(::openat(dir.get(), encoded.constData(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        // O_NOFOLLOW makes the open fail with ELOOP when the name is a link, which gets its own
        // wording.
        if (fd.get() < 0 && errno == ELOOP) {
            note(path, QStringLiteral("シンボリックリンクの"));
            continue;
        }
        // The checks stop at the first that fails, so errno is that of the open or of fstat,
        // whichever it was.
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            note(path, QStringLiteral("開けない（%1）").arg(SharedFolder::errorText(errno)));
            continue;
        }
        // Type and owner are taken from the open descriptor and not from the name, so they belong
        // to the very file that will be read, even if the name is replaced meanwhile.
        if (!S_ISREG(st.st_mode)) {
            note(path, QStringLiteral("通常のファイルではない"));
            continue;
        }
        const QString owner = ownerName(st.st_uid);
        if (name.left(at) != owner) {
            note(path, QStringLiteral("持ち主（%1）の名前のファイルではない")
                           .arg(SheetFileName::displayed(owner)));
            continue;
        }
        // The descriptor moves into a shared owner, so copies of a Source use the same open file,
        // which stays open until the last copy is gone.
        out.push_back({std::make_shared<UniqueFd>(fd.release()), path, owner});
    }
    return out;
}

QString SharedHistory::foreignLineNote(const Source& source, int lineNumber) {
    // The three values go in with one call, so a "%2" within a path is not taken for a place to
    // fill.
    return QStringLiteral("共有の印刷履歴「%1」の %2 行目は持ち主（%3）ではないユーザーの記録の"
                          "ため、飛ばしました。")
        .arg(SheetFileName::displayed(source.path), QString::number(lineNumber),
             SheetFileName::displayed(source.owner));
}
