/*
 * Turns what one PO step did into a JSON line, appends it to the user's private history and, when
 * one is set, to the shared folder's, and opens the private file again for filtered scans. On the
 * way in, append has lineFor build the line, with the sheet's hash and a message, and writeLine
 * prepares the folder and opens the file for AppendHistoryLine. On the way out, open yields a
 * HistoryScan whose run pulls entries from HistoryLines; read gathers them in memory. Two
 * process-wide flags, one for each file, let append report a failure once and then keep quiet.
 */
#include "print/PrintHistory.h"

#include "print/HistoryFile.h"
#include "print/HistoryLines.h"
#include "print/SharedHistory.h"
#include "sheet/SheetFileName.h"
#include "sheet/files/SharedFolder.h"
#include "sheet/files/UniqueFd.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFileName = QStringLiteral("history.jsonl");

// A failure told already in this process, of the private history and of the shared one.
std::atomic<bool> g_reported{false};
std::atomic<bool> g_sharedReported{false};

Status systemFailure(const QString& what, int err) {
    return Status::fail(err, what + QStringLiteral(": ") + SharedFolder::errorText(err));
}

Status refused(const QString& text) {
    return Status::fail(ErrorCode::HistoryRefused, text);
}

// A JSON string literal, quotes included, written by Qt's own escaper.
QByteArray jsonString(const QString& s) {
    // A JSON document's top level is written here as an array, so the string is wrapped in one and
    // the brackets are cut off: a"b becomes ["a\"b"], 8 bytes, and the middle 6 are the literal
    // with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// ISO 8601 with the zone's offset always spelt out, never "Z".
QString isoTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written separately, so hours and minutes come from the absolute offset. For
    // -12600 seconds that is 210 minutes, giving 3 and 30 and the text "-03:30"; a signed division
    // would put a minus on both parts.
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The sheet's hash, read without following a link at its name; a failure as text.
Result<QByteArray> sha256Of(const QString& path) {
    // Without O_NONBLOCK, opening a FIFO at this name would wait for a writer and hang the print
    // pass. With it the open returns, and the file type check below refuses the FIFO.
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return Error{errno, SharedFolder::errorText(errno)};
    struct stat st {};
    // Asked of the descriptor, not the path, so the file that is checked is the one that is hashed
    // even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        return Error{errno, SharedFolder::errorText(errno)};
    if (!S_ISREG(st.st_mode))
        return Error{ErrorCode::HistoryRefused, QStringLiteral("通常のファイルではありません")};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal that interrupts the read before any byte arrives is no failure; the same read
        // is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error{errno, SharedFolder::errorText(errno)};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    return hash.result().toHex();
}

// Collects one phrase for each thing done, ends each with "。", then adds the hash problem and the
// error. A failed step therefore still tells how far it got before the error. A reason for not
// printing is given only when a sheet was saved.
QString messageFor(const PrintRecord& r, const QString& hashProblem) {
    QStringList done;
    if (!r.savedSheet.isEmpty()) {
        done << QStringLiteral("シートを保存しました");
        switch (r.printSkipped) {
        case PrintReport::PrintSkip::None:
            break;
        case PrintReport::PrintSkip::NoPrinter:
            done << QStringLiteral("プリンターが設定されていないため、印刷していません");
            break;
        case PrintReport::PrintSkip::SaveOnly:
            done << QStringLiteral("保存だけの指定のため、印刷していません");
            break;
        case PrintReport::PrintSkip::OnePdf:
            done << QStringLiteral("一つのPDFにまとめるため、印刷していません");
            break;
        }
    }
    // A queue without job is one the sheet never reached: the error says why.
    if (r.jobId)
        done << QStringLiteral("「%1」に印刷しました（ジョブ %2）")
                    .arg(r.printerQueue, QString::number(*r.jobId));
    if (!r.pdfPath.isEmpty())
        done << QStringLiteral("PDFを保存しました");
    if (r.marked)
        done << QStringLiteral("抽出済みにしました");
    if (r.skipped == PrintReport::Skip::HeldElsewhere)
        done << QStringLiteral("他の端末で印刷中のため、%1 秒待って飛ばしました")
                    .arg(r.waitedSeconds);
    if (r.skipped == PrintReport::Skip::AlreadyExtracted)
        done << QStringLiteral("既に抽出済みになっていたため、印刷も抽出もしていません");
    if (r.unmarked)
        done << QStringLiteral("抽出済を戻しました（未抽出にしました）");
    QString text;
    for (const QString& d : done)
        text += d + QStringLiteral("。");
    if (!hashProblem.isEmpty())
        text += QStringLiteral("シートのSHA-256を求められません（%1）。").arg(hashProblem);
    if (r.error)
        text += QStringLiteral("エラー %1: %2")
                    .arg(QString::number(r.error->number), r.error->description);
    // The whole text goes through displayed, not just the fixed phrases, because queue names and
    // error descriptions come from outside and may hold control characters.
    return SheetFileName::displayed(text);
}

// Every missing folder of path, made 0700 as the base directory rules ask.
Status makeFolders(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    // Starts past the leading slash, so the root itself is never asked for. For /home/u/.local the
    // calls are for /home, /home/u and /home/u/.local. cleanPath has already removed doubled and
    // trailing slashes, which would otherwise repeat a part.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        // EEXIST is accepted whatever stands there, and an existing folder keeps its mode. If it
        // is a plain file, the next mkdir fails with ENOTDIR, or, at the last part, writeLine's
        // open with O_DIRECTORY does.
        if (::mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return systemFailure(
                QStringLiteral("印刷履歴のフォルダ「%1」を作成できません").arg(part), errno);
        if (slash < 0)
            return Status::ok();
        from = slash + 1;
    }
}

// Looks at the opened descriptor, so the answer holds for the very file that will be read or
// written.
Status checkOurRegularFile(int fd, const QString& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return systemFailure(QStringLiteral("印刷履歴のファイル「%1」を調べられません").arg(path),
                             errno);
    if (!S_ISREG(st.st_mode))
        return refused(
            QStringLiteral("印刷履歴の「%1」は通常のファイルではないため、使いません。").arg(path));
    if (st.st_uid != ::geteuid())
        return refused(
            QStringLiteral("印刷履歴のファイル「%1」は他のユーザーのものなので、使いません。")
                .arg(path));
    // O_NOFOLLOW stops symbolic links but cannot notice a hard link, through which lines would
    // land in a file also known by another name. The link count shows it.
    if (st.st_nlink != 1)
        return refused(
            QStringLiteral("印刷履歴のファイル「%1」は別の名前にもつながっているため、使いません。")
                .arg(path));
    return Status::ok();
}

} // namespace

// The name comes from the account of the effective user, the same identity the ownership checks
// use. getpwuid_r returns 0 with a null result when there is no such account, hence both tests.
// USER is the next choice, and the numeric id the last, so a container without a matching account
// still gets a value.
QString HistoryUserName() {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QString::number(::geteuid()) : env;
}

// Opens name relative to folderFd; path serves the messages only. On success the descriptor
// belongs to the caller, who must close it. mode matters only when flags hold O_CREAT.
Result<int> OpenOwnHistoryFile(int folderFd, const QString& name, const QString& path, int flags,
                               mode_t mode) {
    const int fd = ::openat(folderFd, QFile::encodeName(name).constData(),
                            flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        // Saved at once, since building the message may make calls that change errno.
        const int err = errno;
        // With O_NOFOLLOW, this is how open reports a symbolic link at the last part of the path.
        if (err == ELOOP)
            return refused(QStringLiteral("印刷履歴の「%1」はシンボリックリンクなので、"
                                          "たどりません。")
                               .arg(path))
                .error();
        // A FIFO with no reader, say: nothing that holds lines.
        if (err == ENXIO || err == EISDIR)
            return refused(
                       QStringLiteral("印刷履歴の「%1」は通常のファイルではないため、使いません。")
                           .arg(path))
                .error();
        return Error{err, QStringLiteral("印刷履歴のファイル「%1」を開けません: %2")
                              .arg(path, SharedFolder::errorText(err))};
    }
    // Holds the descriptor while it is examined, so that a refusal closes it; release then hands
    // it on still open.
    UniqueFd owned(fd);
    const Status ours = checkOurRegularFile(fd, path);
    if (!ours)
        return ours.error();
    return owned.release();
}

namespace {

// Opens the private history at path without following a link at its name.
Result<int> openHistory(const QString& path, int flags) {
    return OpenOwnHistoryFile(AT_FDCWD, path, path, flags, 0600);
}

// line must already end in its newline. The order matters: the folder has to exist before its
// owner can be checked, and the file is created only after that check has passed.
Status writeLine(const QString& folder, const QString& path, QByteArray line) {
    Status made = makeFolders(folder);
    if (!made)
        return made;
    {
        // makeFolders accepts a folder that was already there, so its owner has to be checked
        // here. O_DIRECTORY makes the open fail for anything else at that path.
        UniqueFd dir(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0)
            return systemFailure(QStringLiteral("印刷履歴のフォルダ「%1」を開けません").arg(folder),
                                 errno);
        if (st.st_uid != ::geteuid())
            return refused(
                QStringLiteral("印刷履歴のフォルダ「%1」は他のユーザーのものなので、使いません。")
                    .arg(folder));
    }
    // Read access too, for the look at the last byte (AppendHistoryLine).
    const auto opened = openHistory(path, O_RDWR | O_APPEND | O_CREAT);
    if (!opened)
        return opened.status();
    // The descriptor changes hands here: AppendHistoryLine closes it on success and on failure, so
    // it must not be used or closed afterwards.
    return AppendHistoryLine(*opened, path, std::move(line));
}

} // namespace

// Takes over opened and closes it on every path. The descriptor needs O_APPEND, so that each write
// lands at the current end, and read access for the look at the last byte. line brings its own
// newline.
Status AppendHistoryLine(int opened, const QString& path, QByteArray line) {
    UniqueFd fd(opened);

    // A line cut short before (a full disk) would swallow this one: start afresh. The
    // last byte means something only while no other process is halfway through its
    // write, hence the lock; the writers of the tool hold it for one write each, and
    // one that cannot be had soon (a writer hanging on a network file system) only
    // costs the look.
    bool locked = false;
    // At most 200 tries with 10 ms between them, so about two seconds. Errors other than a held
    // lock or a signal, such as a file system without flock, end the tries at once. Without the
    // lock the line is still appended.
    for (int tries = 0; tries < 200 && !locked; ++tries) {
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (!locked)
            ::usleep(10000);
    }
    struct stat st {};
    if (locked && ::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        char last = '\n';
        // If the file ends in a torn piece such as {"time":"20, the line goes in as a newline
        // followed by the record. The piece then stands as a line of its own, which a scan skips
        // with a note, and the new record stays readable. pread leaves the file position alone.
        if (::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
            line.prepend('\n');
    }
    // One write for the whole line: appends of other processes land before or after it.
    ssize_t n;
    // Repeated only when the call failed outright, which means nothing was written; repeating
    // after a partial write would duplicate the start of the line.
    do {
        n = ::write(fd.get(), line.constData(), size_t(line.size()));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return systemFailure(QStringLiteral("印刷履歴のファイル「%1」に書き込めません").arg(path),
                             errno);
    // The rest is not sent in a second write, because another process's line could land between
    // the two pieces. The record counts as lost and the caller gets a failure: ENOSPC when the
    // closing newline went in, otherwise the errno of that write.
    if (n < line.size()) {
        // Ends the torn piece, so that the next line starts on a line of its own; when
        // even that fails, it says why.
        const int err = ::write(fd.get(), "\n", 1) < 0 ? errno : ENOSPC;
        return systemFailure(
            QStringLiteral("印刷履歴のファイル「%1」に一行を書き切れません").arg(path), err);
    }
    // A network file system may report a failed write only at close, so the result counts. release
    // comes first, or the destructor would close the same number a second time. Closing also gives
    // up the lock.
    if (::close(fd.release()) != 0)
        return systemFailure(QStringLiteral("印刷履歴のファイル「%1」に書き込めません").arg(path),
                             errno);
    return Status::ok();
}

PrintHistory::PrintHistory() : m_folder(defaultFolder()) {
    // Without settings there is no shared folder to add; printing says why it cannot
    // read them.
    const Result<QString> shared = ReadSetting(SettingKey::HistoryFolder);
    if (shared)
        m_sharedFolder = *shared;
    else
        qCWarning(lcSettings).noquote()
            << "the shared history folder is not known:" << shared.error().description;
}

PrintHistory::PrintHistory(QString folder, QString sharedFolder)
    : m_folder(std::move(folder)), m_sharedFolder(std::move(sharedFolder)) {}

QString PrintHistory::defaultFolder() {
    // The base directory rules ignore a relative path.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // cleanPath drops a trailing slash, so "/var/s/" gives "/var/s/tavlo" without a doubled one.
    return QDir::cleanPath(base) + QStringLiteral("/tavlo");
}

QString PrintHistory::filePath() const {
    return m_folder + QLatin1Char('/') + kFileName;
}

PrintRecord PrintHistory::recordOf(const PrintReport& report) {
    PrintRecord r;
    r.poNumber = report.poNumber;
    r.savedSheet = report.savedFile;
    r.printerQueue = report.printerQueue;
    r.printSkipped = report.printSkipped;
    // A report uses 0 for no job. It is left as an empty optional here, so that the line says null
    // and messageFor does not claim a print.
    if (report.job != 0)
        r.jobId = report.job;
    r.pdfPath = report.pdfFile;
    r.marked = report.marked;
    r.skipped = report.skipped;
    r.waitedSeconds = report.waitedSeconds;
    r.error = report.failure;
    return r;
}

// The object is joined by hand because QJsonObject sorts its keys, while the history promises a
// fixed order of fields. Every text that could need escaping goes through jsonString. Without that
// a quote or a newline in a path would break the one-line format.
QByteArray PrintHistory::lineFor(const PrintRecord& r, const QDateTime& time) {
    QByteArray sha = "null";
    QString hashProblem;
    if (!r.savedSheet.isEmpty()) {
        // A sheet that cannot be hashed does not cost the record: sha256 stays null and the reason
        // goes into the message.
        const auto hash = sha256Of(r.savedSheet);
        if (hash)
            sha = '"' + *hash + '"';
        else
            hashProblem = hash.error().description;
    }
    // Only the PDF path uses this. The sheet's path and the queue name are written as "" when
    // empty, so a reader must expect both forms.
    const auto orNull = [](const QString& s) {
        return s.isEmpty() ? QByteArray("null") : jsonString(s);
    };
    QByteArray line;
    line += "{\"time\":" + jsonString(isoTime(time));
    line += ",\"user\":" + jsonString(HistoryUserName());
    line += ",\"host\":" + jsonString(QSysInfo::machineHostName());
    line += ",\"po\":" + jsonString(r.poNumber);
    line += ",\"file\":" + jsonString(r.savedSheet);
    line += ",\"sha256\":" + sha;
    line += ",\"printer\":" + jsonString(r.printerQueue);
    line += ",\"job\":" + (r.jobId ? QByteArray::number(*r.jobId) : QByteArray("null"));
    line += ",\"pdf\":" + orNull(r.pdfPath);
    line += ",\"marked\":" + QByteArray(r.marked ? "true" : "false");
    if (r.unmarked)
        line += ",\"unmarked\":true";
    line += ",\"skipped\":" + QByteArray(r.skipped == PrintReport::Skip::HeldElsewhere ? "\"held\""
                                         : r.skipped == PrintReport::Skip::AlreadyExtracted
                                             ? "\"extracted\""
                                             : "null");
    line += ",\"result\":" +
            jsonString(r.error ? QString::number(r.error->number) : QStringLiteral("ok"));
    line += ",\"message\":" + jsonString(messageFor(r, hashProblem));
    line += '}';
    return line;
}

Status PrintHistory::append(const PrintRecord& record) const {
    // One line for both files, so that a record read from both is known as one.
    const QByteArray line = lineFor(record, QDateTime::currentDateTime()) + '\n';
    // Both files are tried whatever happens to the other, and only then is either result looked
    // at. A private history that cannot be written does not keep the line from the shared one.
    const Status written = writeLine(m_folder, filePath(), line);
    const Status shared =
        m_sharedFolder.isEmpty() ? Status::ok() : SharedHistory(m_sharedFolder).append(line);
    // exchange returns the old value, so only the first failure finds false, and a success leaves
    // the flag alone. If both files keep failing, the first append returns the private failure
    // without touching the other flag, the second returns the shared one, and the third returns
    // ok.
    if (!written && !g_reported.exchange(true))
        return written;
    if (!shared && !g_sharedReported.exchange(true))
        return shared;
    return Status::ok();
}

Result<HistoryScan> PrintHistory::open() const {
    const QString path = filePath();
    // Opened without O_CREAT, so looking at the history never creates it.
    const auto opened = openHistory(path, O_RDONLY);
    if (!opened) {
        // No file, or no folder for it, just means that nothing was recorded yet. The scan gets a
        // null descriptor, and run then returns ok without calling back.
        if (opened.error().number == ENOENT || opened.error().number == ENOTDIR)
            return HistoryScan(nullptr, path);
        return opened.error();
    }
    // The scan takes over the descriptor. Copies share it through the pointer, and it is closed
    // when the last of them goes.
    return HistoryScan(std::make_shared<UniqueFd>(*opened), path);
}

Result<HistoryRead> PrintHistory::read(const HistoryFilter& filter) const {
    const Result<HistoryScan> scan = open();
    if (!scan)
        return scan.error();
    HistoryRead out;
    const Status s = scan->run(
        filter,
        [&](const HistoryEntry& e) {
            HistoryEntry kept = e;
            // The entry's line is valid during the callback only, and copying a QByteArray may
            // merely share its data. Building one from pointer and length copies the bytes, so the
            // entry can outlive the call.
            kept.line = QByteArray(e.line.constData(), e.line.size());
            out.entries.push_back(std::move(kept));
        },
        [&](const QString& note) { out.notes << note; });
    // A failure partway gives up the entries gathered so far: the caller gets the error alone, not
    // a shortened history.
    if (!s)
        return s.error();
    return out;
}

HistoryScan::HistoryScan(std::shared_ptr<UniqueFd> fd, QString path)
    : m_fd(std::move(fd)), m_path(std::move(path)) {}

Status HistoryScan::run(const HistoryFilter& filter, const OnEntry& onEntry, const OnNote& onNote,
                        Span span) const {
    if (!m_fd)
        return Status::ok();
    // Each run makes a reader of its own over the shared descriptor and starts from span, so
    // nothing is carried over from an earlier run.
    HistoryLines lines(m_fd->get(), m_path, span);
    HistoryEntry entry;
    for (;;) {
        // Three outcomes: a failure ends the scan with its status, false means the end of the
        // span, and true means entry holds a match. The same entry object is filled again on the
        // next round, so onEntry must copy whatever it wants to keep.
        const Result<bool> got = lines.nextEntry(filter, entry, onNote);
        if (!got)
            return got.status();
        if (!*got)
            return Status::ok();
        onEntry(entry);
    }
}

QString PrintHistory::unwritableLead() {
    return QStringLiteral("印刷履歴を書き込めません。印刷と抽出はそのまま続けます"
                          "（このお知らせは一度だけ表示します）。");
}

// Clears both flags, because append tracks the private and the shared file separately.
void PrintHistory::resetReportedForTesting() {
    g_reported = false;
    g_sharedReported = false;
}
