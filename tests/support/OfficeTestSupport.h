#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// Checks shared by the tests that drive the real office: its PDFs as pdfinfo reads
// them, and its processes and what they hold open, read from /proc.
namespace OfficeTestSupport {

// Pages of a PDF as pdfinfo reports them, -1 when it cannot be read.
inline int pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page size line of pdfinfo for every page ("595.304 x 841.89 pts (A4)").
inline QStringList pdfPageSizes(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("9999"), path});
    if (!p.waitForFinished(30000))
        return {};
    QStringList sizes;
    const auto out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    for (const auto& line : out)
        if (line.startsWith(QStringLiteral("Page")) && line.contains(QStringLiteral("size:")))
            sizes << line.section(QStringLiteral("size:"), 1).trimmed();
    return sizes;
}

inline bool processGroupAlive(qint64 pgid) {
    if (pgid <= 0)
        return false;
    return ::kill(-pid_t(pgid), 0) == 0 || errno == EPERM;
}

// A process that exists and is not a zombie waiting for a parent that is gone.
inline bool processRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && s.size() > close + 2 && s[close + 2] != 'Z' && s[close + 2] != 'X';
}

// soffice.bin processes that are children of this test process.
inline QList<qint64> ourOfficeProcesses() {
    QList<qint64> found;
    const auto self = QByteArray::number(qint64(::getpid()));
    for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const qsizetype open = s.indexOf('('), close = s.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QByteArray comm = s.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = s.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self && comm.startsWith("soffice"))
            found << pid;
    }
    return found;
}

inline QByteArray commandLineOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Running processes whose command line holds needle (a tool's offices, found by the
// temporary folder it was given).
inline QList<qint64> processesNaming(const QByteArray& needle) {
    QList<qint64> found;
    for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && commandLineOf(pid).contains(needle) && processRunning(pid))
            found << pid;
    }
    return found;
}

// The value of the process's argument that starts with prefix (an office's pipe or
// profile); empty when it has none.
inline QString officeArgument(qint64 pid, const QByteArray& prefix) {
    for (const QByteArray& a : commandLineOf(pid).split('\0'))
        if (a.startsWith(prefix))
            return QString::fromUtf8(a.mid(prefix.size()));
    return QString();
}

// The paths of the unix sockets a process holds open, sorted.
inline QStringList socketPathsOf(qint64 pid) {
    QSet<QByteArray> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t n =
            ::readlink(QFile::encodeName(fds + "/" + fd).constData(), target, sizeof target - 1);
        const QByteArray link(target, n > 0 ? n : 0);
        if (link.startsWith("socket:["))
            inodes << link.mid(8, link.size() - 9);
    }
    QStringList paths;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && inodes.contains(f[6]) && f[7].startsWith('/'))
            paths << QFile::decodeName(f[7]);
    }
    // A connection accepted on a socket shows its path too.
    paths.removeDuplicates();
    paths.sort();
    return paths;
}

// Something is at path, a socket or a dangling link included (never followed).
inline bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace OfficeTestSupport
