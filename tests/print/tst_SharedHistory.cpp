#include "print/MergedHistory.h"
#include "print/PrintHistory.h"
#include "print/SharedHistory.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

const passwd* nobody() {
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

QByteArray record(const char* time, const QString& user, const char* po, const char* job) {
    return QStringLiteral("{\"time\":\"%1\",\"user\":\"%2\",\"host\":\"pc9\",\"po\":\"%3\","
                          "\"printer\":\"Q\",\"job\":%4,\"marked\":false,\"result\":\"ok\"}\n")
        .arg(QLatin1String(time), user, QLatin1String(po), QLatin1String(job))
        .toUtf8();
}

} // namespace

// The office's shared history folder as a desktop writes it and everyone reads it:
// real files in a real folder, a colleague's file owned by another account (as root).
class SharedHistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_private;
    QString m_shared;

    QString ownFile() const { return m_shared + QLatin1Char('/') + SharedHistory::ownFileName(); }
    PrintHistory history() const { return PrintHistory(m_private, m_shared); }
    static PrintRecord printed(const QString& po) {
        PrintRecord r;
        r.poNumber = po;
        r.printerQueue = QStringLiteral("TavloPDF");
        r.jobId = 42;
        return r;
    }

private slots:
    void init() {
        static int n = 0;
        m_private = m_dir.filePath(QStringLiteral("state%1").arg(++n));
        m_shared = m_dir.filePath(QStringLiteral("share%1").arg(n));
        QVERIFY(QDir().mkpath(m_shared));
        QVERIFY(::chmod(QFile::encodeName(m_shared).constData(), 01777) == 0);
        PrintHistory::resetReportedForTesting();
    }

    // Each desktop appends to "<user>@<host>.jsonl" the very line its private
    // history gets, in a file colleagues may read and no one else write; in a
    // set-group-id folder the file is the folder's group's.
    void appendsTheSameLineToTheDesktopsOwnFile() {
        const passwd* other = nobody();
        if (other) {
            QVERIFY(::chown(QFile::encodeName(m_shared).constData(), 0, other->pw_gid) == 0);
            QVERIFY(::chmod(QFile::encodeName(m_shared).constData(), 03775) == 0);
        }
        const mode_t mask = ::umask(002);
        const Status s = history().append(printed(QStringLiteral("PO-1")));
        ::umask(mask);
        QVERIFY2(s, qPrintable(s.error().description));
        QVERIFY(history().append(printed(QStringLiteral("PO-2"))));
        const QString expectedName = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name) +
                                     QLatin1Char('@') + QSysInfo::machineHostName() +
                                     QStringLiteral(".jsonl");
        QCOMPARE(SharedHistory::ownFileName(), expectedName);
        const QByteArray shared = readAll(ownFile());
        QCOMPARE(shared, readAll(history().filePath()));
        QCOMPARE(shared.count('\n'), 2);
        const struct stat st = statOf(ownFile());
        QCOMPARE(st.st_mode & 07777, mode_t(0644));
        QCOMPARE(st.st_uid, ::geteuid());
        if (other)
            QCOMPARE(st.st_gid, other->pw_gid);
    }

    // What sits at the desktop's name and is not its own regular file is never
    // appended to, nor followed; the private history still gets the line, and the
    // failure is told once.
    void refusesWhatIsNotItsOwnFile_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link") << "link";
        QTest::newRow("colleague's file") << "foreign";
        QTest::newRow("hard link") << "hardlink";
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("no folder") << "missing";
    }
    void refusesWhatIsNotItsOwnFile() {
        QFETCH(QString, planted);
        const QString target = m_dir.filePath(QStringLiteral("target-") + planted);
        QVERIFY(write(target, "kept\n"));
        const QByteArray own = QFile::encodeName(ownFile());
        if (planted == QLatin1String("link")) {
            QVERIFY(::symlink(QFile::encodeName(target).constData(), own.constData()) == 0);
        } else if (planted == QLatin1String("foreign")) {
            const passwd* other = nobody();
            if (!other)
                QSKIP("another account's file needs root");
            QVERIFY(write(ownFile(), "kept\n"));
            QVERIFY(::chown(own.constData(), other->pw_uid, other->pw_gid) == 0);
        } else if (planted == QLatin1String("hardlink")) {
            QVERIFY(::link(QFile::encodeName(target).constData(), own.constData()) == 0);
        } else if (planted == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(own.constData(), 0644) == 0);
        } else {
            QVERIFY(QDir(m_shared).removeRecursively());
        }
        const Status first = history().append(printed(QStringLiteral("PO-1")));
        QVERIFY(!first);
        QVERIFY2(first.error().description.contains(m_shared),
                 qPrintable(first.error().description));
        QVERIFY(history().append(printed(QStringLiteral("PO-2"))));
        QCOMPARE(readAll(target), QByteArray("kept\n"));
        if (planted == QLatin1String("foreign"))
            QCOMPARE(readAll(ownFile()), QByteArray("kept\n"));
        QCOMPARE(readAll(history().filePath()).count('\n'), 2);
    }

    // Reading: the own records and a colleague's, merged in time order, the line both
    // files hold once; a colleague's line for someone else, a file named for another
    // than its owner and a link are passed over with notes.
    void mergesEveryonesRecordsInTimeOrder() {
        const passwd* other = nobody();
        if (!other)
            QSKIP("a colleague's file needs root and the account nobody");
        const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        QVERIFY(history().append(printed(QStringLiteral("PO-OWN"))));
        const QString theirs = m_shared + QStringLiteral("/nobody@pc9.jsonl");
        QVERIFY(write(theirs, record("2000-01-01T09:00:00+09:00", "nobody", "PO-A", "1") +
                                  record("2000-01-01T09:30:00+09:00", me, "PO-LIE", "2") +
                                  record("2100-01-01T09:00:00+09:00", "nobody", "PO-A", "3")));
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), other->pw_uid, other->pw_gid) == 0);
        QVERIFY(write(m_shared + QStringLiteral("/mallory@pc8.jsonl"),
                      record("2000-01-01T10:00:00+09:00", "mallory", "PO-A", "4")));
        QVERIFY(::symlink(QFile::encodeName(theirs).constData(),
                          QFile::encodeName(m_shared + QStringLiteral("/nobody@pc7.jsonl"))
                              .constData()) == 0);

        QStringList notes;
        const auto note = [&](const QString& n) { notes << n; };
        Result<MergedHistory> merged = MergedHistory::open(history(), note);
        QVERIFY(merged);
        QStringList seen;
        QVERIFY(merged.value().run(
            {},
            [&](const HistoryEntry& e) {
                seen << e.fields.value(QLatin1String("po")).toString() + QLatin1Char('/') +
                            e.fields.value(QLatin1String("user")).toString();
            },
            note));
        QCOMPARE(seen, QStringList({QStringLiteral("PO-A/nobody"), QStringLiteral("PO-OWN/") + me,
                                    QStringLiteral("PO-A/nobody")}));
        QCOMPARE(notes.size(), 3);
        QVERIFY(notes.filter(QStringLiteral("mallory@pc8.jsonl」は持ち主")).size() == 1);
        QVERIFY(notes.filter(QStringLiteral("nobody@pc7.jsonl」はシンボリックリンク")).size() == 1);
        QVERIFY(notes.filter(QStringLiteral("の 2 行目は持ち主（nobody）ではない")).size() == 1);

        // The last print of each PO asked for, from every file: the colleague's later
        // print of PO-A, the desktop's own of PO-OWN, none for a PO never printed nor
        // for the line that named another user.
        const auto last = merged->lastPrints({QStringLiteral("PO-A"), QStringLiteral("PO-OWN"),
                                              QStringLiteral("PO-LIE"), QStringLiteral("PO-NONE")});
        QVERIFY(last);
        QCOMPARE(last->size(), 2);
        QCOMPARE(last->value(QStringLiteral("PO-A")).user, QStringLiteral("nobody"));
        QCOMPARE(last->value(QStringLiteral("PO-A")).host, QStringLiteral("pc9"));
        QCOMPARE(last->value(QStringLiteral("PO-A")).seconds,
                 *MergedHistory::secondsOf(QStringLiteral("2100-01-01T09:00:00+09:00")));
        QCOMPARE(last->value(QStringLiteral("PO-OWN")).user, me);
    }

    // Only records whose sheet reached a printer count as prints: a sheet saved
    // without printer, a failure, a mark.
    void lastPrintIsTheLastRecordWithAJob() {
        QDir().mkpath(m_private);
        QVERIFY(write(history().filePath(),
                      record("2026-01-01T09:00:00+09:00", "a", "PO-1", "5") +
                          record("2026-01-02T09:00:00+09:00", "b", "PO-1", "null") +
                          record("2026-01-03T09:00:00+09:00", "c", "PO-2", "null") +
                          "{\"po\":\"PO-1\", torn\n"));
        QVERIFY(::chmod(QFile::encodeName(history().filePath()).constData(), 0600) == 0);
        const Result<MergedHistory> merged = MergedHistory::open(history(), {});
        QVERIFY(merged);
        const auto last = merged->lastPrints({QStringLiteral("PO-1"), QStringLiteral("PO-2")});
        QVERIFY(last);
        QCOMPARE(last->keys(), QList<QString>{QStringLiteral("PO-1")});
        QCOMPARE(last->value(QStringLiteral("PO-1")).user, QStringLiteral("a"));
    }
};

QTEST_GUILESS_MAIN(SharedHistoryTest)
#include "tst_SharedHistory.moc"
