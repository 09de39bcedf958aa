#include "OfficeTestSupport.h"
#include "sheet/uno/OfficePipe.h"
#include "sheet/uno/UnoOffice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace OfficeTestSupport;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

// A listening socket at path, as a squatter would plant it; -1 on failure.
int listenAt(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof a.sun_path)
        return -1;
    std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 8) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A socket file nobody listens on any more, as a killed office leaves it.
bool leaveSocketAt(const QString& path) {
    const int fd = listenAt(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Bytes sent to the listener by everyone who connected so far.
qint64 bytesReceived(int listener) {
    qint64 total = 0;
    for (;;) {
        const int c = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0)
            return total;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;)
            total += n;
        ::close(c);
    }
}

bool isSocketOfOurs(const QString& path, mode_t* mode = nullptr) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (mode)
        *mode = st.st_mode & 0777;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

// The office on a machine another user shares: its pipe is where the tool looks,
// holds 128 random bits, is for this user alone and goes with the office; a squatter
// at the pipe's path is refused before a word is sent; a peer that accepts and never
// answers ends the start at its deadline; what killed tools left is swept when it is
// provably the tool's own. Real LibreOffice, real sockets in /tmp.
class TestOfficeOnSharedMachine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_planted; // removed after each test, whatever happened

    // A name of the tool's shape the test fixes, so that something can be planted at
    // its path before the office starts.
    static QString fixedPipeName() { return OfficePipe::randomName(); }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(QStringLiteral(TAVLO_TEMPLATE)));
        QCOMPARE(OfficePipe::socketFolder(), QStringLiteral("/tmp"));
    }
    void cleanup() {
        for (const QString& p : m_planted)
            ::unlink(QFile::encodeName(p).constData());
        m_planted.clear();
        QVERIFY(ourOfficeProcesses().isEmpty());
    }

    // Whatever TMPDIR says, the office listens in /tmp; both its sockets are this
    // user's alone, named unguessably, and gone once the office ends, however it ends.
    void officeSocketsAreOursAndGoWithTheOffice_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("shut down") << "shutdown";
        QTest::newRow("office killed") << "killed";
        QTest::newRow("office object destroyed") << "destroyed";
    }
    void officeSocketsAreOursAndGoWithTheOffice() {
        QFETCH(QString, ending);
        QTemporaryDir tmp;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // Even under a tool started with a permissive umask.
        const mode_t oldMask = ::umask(0);
        auto office = MakeUnoOffice();
        const Status started = office->start();
        ::umask(oldMask);
        qputenv("TMPDIR", oldTmp);
        QVERIFY2(started, qPrintable(started.description()));
        const qint64 pid = office->pid();

        const QString pipe = officeArgument(pid, "--accept=pipe,name=").section(';', 0, 0);
        QVERIFY2(QRegularExpression("^tavlo_[0-9a-f]{32}$").match(pipe).hasMatch(),
                 qPrintable(pipe));
        const QString profileUrl = officeArgument(pid, "-env:UserInstallation=");
        const QString accept = OfficePipe::socketPath(pipe);
        const QString instance = OfficePipe::socketPath(OfficePipe::instancePipeName(profileUrl));
        QVERIFY(accept.startsWith("/tmp/OSL_PIPE_" + QString::number(::getuid()) + "_"));
        // These are exactly the sockets the office listens on.
        QStringList expected{accept, instance};
        expected.sort();
        QCOMPARE(socketPathsOf(pid), expected);
        for (const QString& socket : expected) {
            mode_t mode = 0;
            QVERIFY2(isSocketOfOurs(socket, &mode), qPrintable(socket));
            // Connecting takes write permission: no one else may.
            QVERIFY2((mode & 022) == 0, qPrintable(QString::number(mode, 8)));
            QVERIFY(OfficePipe::isOfficeSocketPath(socket));
        }
        // The work folder follows TMPDIR.
        QCOMPARE(QDir(tmp.path()).entryList({"tavlo-office-*"}, QDir::Dirs).size(), 1);

        if (ending == "shutdown") {
            office->shutdown();
        } else if (ending == "killed") {
            QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
            QTRY_VERIFY(!processRunning(pid));
            QVERIFY(exists(accept));               // what the office itself leaves
            QVERIFY(!office->openDocumentCount()); // the loss shows at the next call
        } else {
            office.reset();
        }
        QVERIFY(!processGroupAlive(pid));
        QVERIFY2(!exists(accept), qPrintable(accept));
        QVERIFY2(!exists(instance), qPrintable(instance));
        office.reset();
        QCOMPARE(QDir(tmp.path()).entryList({"tavlo-office-*"}, QDir::Dirs), QStringList());
    }

    // Something at the pipe's path before the office: refused at once, nothing sent
    // to it, the office ended; another user's socket is left where it is.
    void squattedPipeIsRefusedBeforeAWordIsSent_data() {
        QTest::addColumn<QString>("squatter");
        QTest::addColumn<QString>("says");
        QTest::newRow("another user's listening socket")
            << "other user" << QStringLiteral("別のユーザー（uid %1）のソケット").arg(kOtherUser);
        QTest::newRow("a listening socket of ours, not the office's")
            << "own listener" << QStringLiteral("起動した表計算ソフトではありません");
        QTest::newRow("a link to a listening socket of ours")
            << "link" << QStringLiteral("ソケットではなくシンボリックリンク");
        QTest::newRow("a file of ours") << "file" << QStringLiteral("ソケットではなくファイル");
    }
    void squattedPipeIsRefusedBeforeAWordIsSent() {
        QFETCH(QString, squatter);
        QFETCH(QString, says);
        if (squatter == "other user" && ::geteuid() != 0)
            QSKIP("planting another user's socket needs root");
        const QString pipe = fixedPipeName();
        const QString path = OfficePipe::socketPath(pipe);
        m_planted << path;
        int listener = -1;
        if (squatter == "other user" || squatter == "own listener") {
            listener = listenAt(path);
            QVERIFY(listener >= 0);
            if (squatter == "other user")
                QVERIFY(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0);
        } else if (squatter == "link") {
            const QString real = m_dir.filePath(pipe);
            m_planted << real;
            listener = listenAt(real);
            QVERIFY(listener >= 0);
            QVERIFY(QFile::link(real, path));
        } else {
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        }

        UnoOfficeOptions options;
        options.pipeName = pipe;
        options.startTimeout = std::chrono::seconds(20);
        auto office = MakeUnoOffice(options);
        QElapsedTimer t;
        t.start();
        const Status s = office->start();
        QVERIFY(!s);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(s.number(), ErrorCode::Office);
        QVERIFY2(s.description().contains(path), qPrintable(s.description()));
        QVERIFY2(s.description().contains(says), qPrintable(s.description()));
        QVERIFY(!office->isRunning());
        QVERIFY(ourOfficeProcesses().isEmpty());
        if (listener >= 0) {
            QCOMPARE(bytesReceived(listener), qint64(0));
            ::close(listener);
        }
        if (squatter == "other user")
            QVERIFY(exists(path)); // not ours to remove
        if (squatter == "link")
            QVERIFY(isSocketOfOurs(m_dir.filePath(pipe))); // the link was not followed
    }

    // A listener that is the started process but hands the connection to a process
    // outside the office's group, which never answers: killing the office at the
    // deadline does not end that peer, the connection's own deadline ends the start.
    void peerThatAcceptsAndNeverAnswersEndsTheStartAtItsDeadline() {
        const QString script = m_dir.filePath("silent-office");
        const QString holderFile = m_dir.filePath("holder");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(#!/usr/bin/python3
import os, socket, sys, time
name = [a for a in sys.argv if a.startswith('--accept=')][0].split('name=')[1].split(';')[0]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind('/tmp/OSL_PIPE_%d_%s' % (os.getuid(), name))
s.listen(1)
if os.fork() == 0:
    os.setsid()
    holder = os.environ['TAVLO_TEST_HOLDER']
    c, _ = s.accept()
    got = c.recv(65536)
    with open(holder + '.tmp', 'w') as out:
        out.write('%d %d' % (os.getpid(), len(got)))
    os.rename(holder + '.tmp', holder)
    time.sleep(600)
time.sleep(600)
)");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("TAVLO_TEST_HOLDER", QFile::encodeName(holderFile));

        UnoOfficeOptions options;
        options.program = script;
        options.startTimeout = std::chrono::seconds(3);
        auto office = MakeUnoOffice(options);
        QElapsedTimer t;
        t.start();
        const Status s = office->start();
        const qint64 elapsed = t.elapsed();
        QTRY_VERIFY(QFile::exists(holderFile));
        QFile h(holderFile);
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QList<QByteArray> holder = h.readAll().split(' ');
        QCOMPARE(holder.size(), 2);
        const pid_t holderPid = pid_t(holder[0].toLongLong());
        QVERIFY(holderPid > 0);
        QVERIFY(processRunning(holderPid)); // still holding the connection
        ::kill(holderPid, SIGKILL);
        QTRY_VERIFY(!processRunning(holderPid));

        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        QVERIFY2(s.description().contains(QStringLiteral("応答しませんでした")),
                 qPrintable(s.description()));
        QVERIFY2(elapsed >= 2900 && elapsed < 8000, qPrintable(QString::number(elapsed)));
        QVERIFY(holder[1].toLongLong() > 0); // it passed the checks: the handshake began
        QVERIFY(!office->isRunning());
    }

    // The sweep at a start removes a stale work folder with the sockets it recorded
    // only when all of it is provably the tool's own; nothing is followed as a link.
    void staleWorkFoldersAreSweptOnlyWhenProvablyOurs() {
        QTemporaryDir parentDir;
        const QString parent = parentDir.path();
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0 && ::waitpid(child, nullptr, 0) == child);
        const qint64 dead = child; // a pid that is gone
        const auto privateDir = [](const QString& path) {
            QDir().mkpath(path + "/profile-x/user");
            return QFile::setPermissions(path,
                                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const auto officeSocketName = [](const QString& kind) {
            return OfficePipe::socketPath(kind == "ipc" ? "SingleOfficeIPC_" +
                                                              OfficePipe::randomHex().left(30)
                                                        : OfficePipe::randomName());
        };

        // A stale folder of a killed tool: its sockets, a link pointing out of it.
        const QString stale = parent + "/tavlo-office-stale1";
        QVERIFY(privateDir(stale));
        const QString acceptSocket = officeSocketName("accept");
        const QString ipcSocket = officeSocketName("ipc");
        const QString notASocket = officeSocketName("accept"); // a file of the same shape
        const QString outside = parent + "/victim.txt";
        m_planted << acceptSocket << ipcSocket << notASocket;
        QVERIFY(leaveSocketAt(acceptSocket));
        QVERIFY(leaveSocketAt(ipcSocket));
        QVERIFY(write(notASocket, "x"));
        QVERIFY(write(outside, "victim"));
        QVERIFY(QDir().mkpath(parent + "/victim-dir"));
        QVERIFY(write(parent + "/victim-dir/keep.txt", "keep"));
        QVERIFY(QFile::link(parent + "/victim-dir", stale + "/profile-x/user/link"));
        QVERIFY(write(stale + "/owner", QByteArray::number(dead)));
        QVERIFY(write(stale + "/sockets",
                      QFile::encodeName(
                          QStringList{acceptSocket, ipcSocket, notASocket, outside}.join('\n')) +
                          '\n'));

        // Folders that are not provably the tool's, each kept whole.
        struct Kept {
            QString name;
            QString why;
        };
        QList<Kept> kept;
        const auto keptDir = [&](const QString& name, const QString& why) {
            const QString dir = parent + "/" + name;
            const bool made = privateDir(dir) && write(dir + "/owner", QByteArray::number(dead));
            kept << Kept{name, why};
            return made;
        };
        QVERIFY(keptDir("tavlo-office-Open12", "readable by others"));
        QVERIFY(QFile::setPermissions(parent + "/tavlo-office-Open12",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup));
        QVERIFY(keptDir("tavlo-office-Alive1", "owner alive"));
        QVERIFY(write(parent + "/tavlo-office-Alive1/owner",
                      QByteArray::number(QCoreApplication::applicationPid())));
        QVERIFY(keptDir("tavlo-office-LinkOw", "owner file is a link"));
        QVERIFY(write(parent + "/dead-owner", QByteArray::number(dead)));
        QFile::remove(parent + "/tavlo-office-LinkOw/owner");
        QVERIFY(QFile::link(parent + "/dead-owner", parent + "/tavlo-office-LinkOw/owner"));
        QVERIFY(keptDir("tavlo-office-NoOwnr", "no owner file"));
        QFile::remove(parent + "/tavlo-office-NoOwnr/owner");
        QVERIFY(keptDir("linked-target", "target of a link"));
        QVERIFY(QFile::link(parent + "/linked-target", parent + "/tavlo-office-Link12"));
        kept << Kept{"tavlo-office-Link12", "a link"};
        QString otherUsers;
        if (::geteuid() == 0) {
            QVERIFY(keptDir("tavlo-office-Other1", "another user's"));
            QVERIFY(::chown(QFile::encodeName(parent + "/tavlo-office-Other1").constData(),
                            kOtherUser, kOtherUser) == 0);
            // Another user's socket recorded in a folder of ours stays too.
            otherUsers = officeSocketName("accept");
            m_planted << otherUsers;
            QVERIFY(leaveSocketAt(otherUsers));
            QVERIFY(::lchown(QFile::encodeName(otherUsers).constData(), kOtherUser, kOtherUser) ==
                    0);
            QFile sockets(stale + "/sockets");
            QVERIFY(sockets.open(QIODevice::Append));
            sockets.write(QFile::encodeName(otherUsers) + '\n');
        }

        UnoOfficeOptions options;
        options.workParent = parent;
        auto office = MakeUnoOffice(options);
        QVERIFY(office->start());

        QVERIFY(!exists(stale));
        QVERIFY(!exists(acceptSocket));
        QVERIFY(!exists(ipcSocket));
        QVERIFY(exists(notASocket));
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(parent + "/victim-dir/keep.txt"));
        if (!otherUsers.isEmpty())
            QVERIFY(exists(otherUsers));
        for (const Kept& k : kept)
            QVERIFY2(exists(parent + "/" + k.name + "/profile-x/user"),
                     qPrintable(k.name + ": " + k.why));
        office.reset();
    }
};

QTEST_GUILESS_MAIN(TestOfficeOnSharedMachine)
#include "tst_OfficeOnSharedMachine.moc"
