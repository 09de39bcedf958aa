#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <unistd.h>

// Checks shared by the tests that drive the real office.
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

} // namespace OfficeTestSupport
