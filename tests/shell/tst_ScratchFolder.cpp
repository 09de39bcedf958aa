#include "shell/ScratchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = ScratchFolder::Kind;

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The folder a process of the tool that was killed leaves: made by this binary
// started anew, which ends without removing it.
QString leftBehind(Kind kind, const QString& parent) {
    QProcess maker;
    maker.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--leave"), QString::number(int(kind)), parent});
    if (!maker.waitForFinished(10000) || maker.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(maker.readAllStandardOutput()).trimmed();
}

} // namespace

// The tool's private folders in the temporary folder: private while they live, gone
// with their owner, and removed by a later start only when provably a leftover of
// this user's own: a folder of the tool's name, private, whose maker is gone.
class ScratchFolderTest : public QObject {
    Q_OBJECT

private slots:
    // Made private under an unguessable name that says what it holds, and removed
    // whole with its object, links inside removed and not followed, read-only folders
    // inside emptied all the same.
    void madePrivateAndRemovedWhole() {
        QTemporaryDir parent;
        QVERIFY(write(parent.filePath("outside"), "keep"));
        QString path;
        {
            ScratchFolder folder;
            QVERIFY(folder.make(Kind::Pdf, parent.path()));
            path = folder.path();
            QVERIFY2(QRegularExpression("^tavlo-pdf-[A-Za-z0-9]{6}$")
                         .match(QFileInfo(path).fileName())
                         .hasMatch(),
                     qPrintable(path));
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(st.st_uid, ::geteuid());
            QVERIFY(write(folder.filePath("sheet.pdf"), "%PDF"));
            QVERIFY(QFile::link(parent.filePath("outside"), folder.filePath("link")));
            QVERIFY(QDir(path).mkpath("sub/deeper"));
            QVERIFY(write(path + "/sub/deeper/file", "x"));
            QVERIFY(::chmod(QFile::encodeName(path + "/sub").constData(), 0500) == 0);

            ScratchFolder moved(std::move(folder));
            QCOMPARE(moved.path(), path);
            QVERIFY(!folder.isMade());
        }
        QVERIFY(!exists(path));
        QCOMPARE(read(parent.filePath("outside")), QByteArray("keep"));
    }

    void kindsHaveTheirOwnNames() {
        QTemporaryDir parent;
        const QList<QPair<Kind, QString>> kinds{{Kind::Settings, "settings"},
                                                {Kind::Sheet, "sheet"},
                                                {Kind::Pdf, "pdf"},
                                                {Kind::Preview, "preview"},
                                                {Kind::Office, "office"}};
        for (const auto& [kind, name] : kinds) {
            ScratchFolder folder;
            QVERIFY(folder.make(kind, parent.path()));
            QVERIFY2(QFileInfo(folder.path()).fileName().startsWith("tavlo-" + name + "-"),
                     qPrintable(folder.path()));
        }
    }

    void makeFailsWithTheReason() {
        ScratchFolder folder;
        const Status s = folder.make(Kind::Pdf, QStringLiteral("/nonexistent/folder"));
        QVERIFY(!s);
        QCOMPARE(s.number(), qint64(ENOENT));
        QVERIFY2(s.description().contains("/nonexistent/folder"), qPrintable(s.description()));
        QVERIFY(!folder.isMade());
    }

    void removeLeftovers_data() {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("removed");
        QTest::newRow("maker killed") << "killed" << true;
        QTest::newRow("maker alive") << "alive" << false;
        // The maker's pid now belongs to another process: its start time tells.
        QTest::newRow("pid taken by another process") << "pid reused" << true;
        QTest::newRow("made before the machine restarted") << "other boot" << true;
        // A pid of another pid namespace (a container sharing the folder) says nothing
        // of the processes here.
        QTest::newRow("maker in another pid namespace") << "other namespace" << false;
        QTest::newRow("start time and boot unknown, maker gone") << "unknown parts" << true;
        // An office folder of an earlier version noted the pid only.
        QTest::newRow("pid-only note, maker gone") << "pid only" << true;
        QTest::newRow("pid-only note, process alive") << "pid only alive" << false;
        QTest::newRow("no note yet") << "no note" << false;
        QTest::newRow("unreadable note") << "garbage note" << false;
        QTest::newRow("note is a link") << "note link" << false;
        QTest::newRow("open to others") << "open" << false;
        QTest::newRow("a link to a leftover") << "link" << false;
        QTest::newRow("a file of the name") << "file" << false;
        QTest::newRow("another account's") << "other owner" << false;
        QTest::newRow("longer name") << "long name" << false;
        QTest::newRow("another kind") << "other kind" << false;
    }
    // Everything the sweep may not prove to be a leftover of this user stays as it
    // is, its content included.
    void removeLeftovers() {
        QFETCH(QString, plant);
        QFETCH(bool, removed);
        QTemporaryDir parent;
        ScratchFolder alive; // kept up for the rows that need a live maker
        QString path;
        if (plant == "alive") {
            QVERIFY(alive.make(Kind::Pdf, parent.path()));
            path = alive.path();
        } else if (plant == "other kind") {
            path = leftBehind(Kind::Preview, parent.path());
        } else {
            path = leftBehind(Kind::Pdf, parent.path());
        }
        QVERIFY2(!path.isEmpty() && QFileInfo(path).isDir(), qPrintable(path));
        const QString note = path + "/owner";
        QList<QByteArray> fields = read(note).simplified().split(' ');
        QCOMPARE(fields.size(), 4);
        QVERIFY2(fields[3].startsWith("pid:["), fields[3].constData());
        if (plant == "pid reused") {
            fields[0] = QByteArray::number(qint64(::getpid())); // alive, started at another time
            QVERIFY(write(note, fields.join(' ') + '\n'));
        } else if (plant == "other boot") {
            fields[0] = QByteArray::number(qint64(::getpid()));
            fields[1] = "1";
            fields[2] = "00000000-0000-0000-0000-000000000000";
            QVERIFY(write(note, fields.join(' ') + '\n'));
        } else if (plant == "other namespace") {
            fields[3] = "pid:[1]";
            QVERIFY(write(note, fields.join(' ') + '\n'));
        } else if (plant == "unknown parts") {
            fields[1] = fields[2] = "-";
            QVERIFY(write(note, fields.join(' ') + '\n'));
        } else if (plant == "pid only") {
            QVERIFY(write(note, fields[0]));
        } else if (plant == "pid only alive") {
            QVERIFY(write(note, QByteArray::number(qint64(::getpid()))));
        } else if (plant == "no note") {
            QVERIFY(QFile::remove(note));
        } else if (plant == "garbage note") {
            QVERIFY(write(note, "twelve"));
        } else if (plant == "note link") {
            QVERIFY(QFile::rename(note, parent.filePath("dead note")));
            QVERIFY(QFile::link(parent.filePath("dead note"), note));
        } else if (plant == "open") {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        } else if (plant == "link" || plant == "file") {
            const QString aside = parent.filePath("aside");
            QVERIFY(QFile::rename(path, aside));
            if (plant == "link")
                QVERIFY(QFile::link(aside, path));
            else
                QVERIFY(write(path, "the user's"));
        } else if (plant == "other owner") {
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder to another account");
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        } else if (plant == "long name") {
            const QString longer = path + "7";
            QVERIFY(QFile::rename(path, longer));
            path = longer;
        }
        QVERIFY(write(path + (plant == "file" ? QString() : "/content"), "left"));
        const QString aside = parent.filePath("aside");

        ScratchFolder::removeLeftovers(Kind::Pdf, parent.path());

        QCOMPARE(exists(path), !removed);
        if (!removed)
            QCOMPARE(read(path + (plant == "file" ? QString() : "/content")), QByteArray("left"));
        if (plant == "link")
            QVERIFY2(QFileInfo(aside).isDir() && exists(aside + "/owner"), "not followed");
        if (plant == "other owner")
            QVERIFY(::chown(QFile::encodeName(path).constData(), 0, 0) == 0);
    }

    // A maker killed between making its folder and putting its note in place leaves a
    // folder that names no one: it goes once it is clearly older than any note takes
    // to write, and only while it holds nothing more than half a note.
    void removeLeftoversKilledBeforeTheirNote_data() {
        QTest::addColumn<QByteArray>("holds");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        QTest::newRow("empty, long ago") << QByteArray() << 3600 << true;
        QTest::newRow("half a note, long ago") << QByteArray("owner.new") << 3600 << true;
        QTest::newRow("empty, just made") << QByteArray() << 0 << false;
        QTest::newRow("half a note, just made") << QByteArray("owner.new") << 5 << false;
        QTest::newRow("something else, long ago") << QByteArray("settings.ini") << 3600 << false;
    }
    void removeLeftoversKilledBeforeTheirNote() {
        QFETCH(QByteArray, holds);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        QTemporaryDir parent;
        const QString path = leftBehind(Kind::Settings, parent.path());
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::remove(path + "/owner"));
        if (!holds.isEmpty())
            QVERIFY(write(path + "/" + QString::fromLatin1(holds), "12"));
        const timespec when[2] = {{::time(nullptr) - ageSeconds, 0},
                                  {::time(nullptr) - ageSeconds, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0) == 0);

        ScratchFolder::removeLeftovers(Kind::Settings, parent.path());

        QCOMPARE(exists(path), !removed);
        if (!removed && !holds.isEmpty())
            QCOMPARE(read(path + "/" + QString::fromLatin1(holds)), QByteArray("12"));
    }

    // The folder of each kind its own: what the sweep is shown first is the folder it
    // removes, and only that.
    void removeLeftoversShowsEachFolderFirst() {
        QTemporaryDir parent;
        const QString left = leftBehind(Kind::Office, parent.path());
        const QString other = leftBehind(Kind::Settings, parent.path());
        QVERIFY(!left.isEmpty() && !other.isEmpty());
        QVERIFY(write(left + "/sockets", "recorded"));
        QList<QByteArray> seen;
        ScratchFolder::removeLeftovers(Kind::Office, parent.path(), [&](int dirFd) {
            seen << ScratchFolder::readOwnFile(dirFd, "sockets", 100).value_or("?");
        });
        QCOMPARE(seen, QList<QByteArray>{"recorded"});
        QVERIFY(!exists(left));
        QVERIFY(exists(other));
    }
};

int main(int argc, char** argv) {
    // The maker of a leftover: makes the folder, tells its path and ends as a killed
    // run would, without removing it.
    if (argc == 4 && QByteArray(argv[1]) == "--leave") {
        auto* folder = new ScratchFolder;
        if (!folder->make(Kind(QByteArray(argv[2]).toInt()), QString::fromLocal8Bit(argv[3])))
            return 1;
        std::fputs(QFile::encodeName(folder->path()).append('\n').constData(), stdout);
        std::fflush(stdout);
        ::_exit(0);
    }
    QCoreApplication app(argc, argv);
    ScratchFolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ScratchFolder.moc"
