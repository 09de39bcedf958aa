#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

// What a cups-pdf queue writes for the tests' prints, found where the queue writes it,
// and removed once a test is done with it (otherwise every run adds its PDFs).
namespace CupsPdfOutput {

// The folder cups-pdf writes this account's jobs into: "Out" in its configuration
// (its own default where there is none), with ${HOME} and ${USER} standing for the
// account's home folder and name in the password database. cups-pdf looks the job's
// owner up there: a test's private $HOME plays no part.
inline QString folder() {
    const passwd* pw = getpwuid(getuid());
    const QString home = pw ? QFile::decodeName(pw->pw_dir) : QString();
    const QString user = pw ? QFile::decodeName(pw->pw_name) : QString();
    QString out = QStringLiteral("/var/spool/cups-pdf/${USER}");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!conf.atEnd()) {
            const QString line = QString::fromUtf8(conf.readLine()).trimmed();
            if (line.startsWith(QLatin1String("Out ")) || line.startsWith(QLatin1String("Out\t")))
                out = line.mid(4).trimmed();
        }
    }
    return out.replace(QLatin1String("${HOME}"), home).replace(QLatin1String("${USER}"), user);
}

// The files the queue wrote for jobs titled `title`. cups-pdf names a job's file after
// its title, at times without a short extension ("PO-1.xls" gives "PO-1.pdf"), at
// times followed by stray text of its own, and adds "-job_<id>" where a name is taken:
// a name that starts with the title (or its stem) and goes on with ".", "_" or "-".
inline QStringList files(const QString& title) {
    QString stem = title;
    if (const qsizetype dot = stem.lastIndexOf('.'); dot > 0 && stem.size() - dot <= 5)
        stem.truncate(dot);
    const QDir dir(folder());
    QStringList found;
    for (const QString& name :
         dir.entryList({stem + QStringLiteral(".*"), stem + QStringLiteral("_*"),
                        stem + QStringLiteral("-*")},
                       QDir::Files))
        if (name.endsWith(QLatin1String(".pdf")))
            found << dir.filePath(name);
    return found;
}

// Waits until the queue has no job left to finish, so that what it was sent is
// written whole (a queue deleted before that cuts its files short). A queue that is
// gone has nothing left to finish. False when the deadline passed first.
inline bool waitForQueue(const QString& queue, int ms = 30000) {
    const QDeadlineTimer deadline(ms);
    while (true) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {"-W", "not-completed", "-o", queue});
        if (lpstat.waitForFinished(10000) &&
            (lpstat.exitCode() != 0 || lpstat.readAllStandardOutput().trimmed().isEmpty()))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

// Once the queue has finished its jobs, removes what it wrote for these job titles.
inline void removePrinted(const QString& queue, const QStringList& titles) {
    waitForQueue(queue);
    for (const QString& title : titles)
        for (const QString& file : files(title))
            QFile::remove(file);
}

// Removes, when it goes, what the queue wrote for the job titles it is given: also
// when the test fails half-way.
class Printed {
public:
    Printed(QString queue, QStringList titles)
        : m_queue(std::move(queue)), m_titles(std::move(titles)) {}
    ~Printed() { removePrinted(m_queue, m_titles); }
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;

private:
    QString m_queue;
    QStringList m_titles;
};

} // namespace CupsPdfOutput
