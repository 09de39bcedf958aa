#include "sheet/files/SharedFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

// A folder that other local users may write to, on the real file system: what a
// co-user plants before or while the tool works is never written through, a file's
// mode is honoured also by root, and only work folders that are provably ours are
// swept. The co-user is played by this process; files of another user are made
// when the test runs as root.
class SharedFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_folder; // the shared folder
    QString m_home;   // the user's own files, outside it
    QString m_victim; // a file of the user's that no write may reach

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    static bool link(const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(),
                         QFile::encodeName(at).constData()) == 0;
    }
    static struct stat lstatOf(const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            st.st_mode = 0;
        return st;
    }
    // Everything in the folder, hidden entries and folders included.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Modified an hour ago; a link itself, not its target.
    static bool age(const QString& path) {
        const timespec hourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {hourAgo, hourAgo};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                           AT_SYMLINK_NOFOLLOW) == 0;
    }
    static bool chmodPath(const QString& path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }
    static std::optional<std::pair<uid_t, gid_t>> nobody() {
        const passwd* pw = ::getpwnam("nobody");
        if (!pw || ::geteuid() != 0)
            return std::nullopt;
        return std::make_pair(pw->pw_uid, pw->pw_gid);
    }
    static QByteArray workName(int digit) {
        return ".tavlo-work-" + QByteArray(32, char('0' + digit));
    }

    SharedFolder folder() {
        auto f = SharedFolder::open(m_folder);
        if (!f)
            qFatal("the shared folder does not open: %s", qPrintable(f.error().description));
        return std::move(f).value();
    }
    static Status fill(SharedFolder::WorkFolder& work, const QString& name, QByteArray bytes,
                       const std::optional<SharedFolder::Permissions>& keep = {}) {
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        return work.createFile(name, source, keep);
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }
    void init() {
        m_folder = m_root.path() + "/shared";
        m_home = m_root.path() + "/home";
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QDir().mkpath(m_home));
        QVERIFY(chmodPath(m_folder, 0777)); // anyone may write, no sticky bit
        m_victim = m_home + "/PO.xls";
        QVERIFY(write(m_victim, "VICTIM"));
    }
    void cleanup() {
        QDir(m_folder).removeRecursively();
        QDir(m_home).removeRecursively();
        QDir(m_root.path() + "/stolen").removeRecursively();
        QDir(m_root.path() + "/theirs").removeRecursively();
    }

    // The write bit that applies: the owner's for our files, the others' for another
    // user's; root, whom the system lets write anything, is held to any write bit.
    void entryReadsWritabilityFromTheMode_data() {
        QTest::addColumn<bool>("othersFile");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("writable");
        const bool root = ::geteuid() == 0;
        QTest::newRow("ours, 0644") << false << 0644 << true;
        QTest::newRow("ours, 0444") << false << 0444 << false;
        QTest::newRow("ours, 0200") << false << 0200 << true;
        QTest::newRow("ours, 0066") << false << 0066 << root;
        QTest::newRow("another user's, 0644") << true << 0644 << root;
        QTest::newRow("another user's, 0666") << true << 0666 << true;
        QTest::newRow("another user's, 0444") << true << 0444 << false;
    }
    void entryReadsWritabilityFromTheMode() {
        QFETCH(bool, othersFile);
        QFETCH(int, mode);
        QFETCH(bool, writable);
        const QString path = m_folder + "/PO.xls";
        QVERIFY(write(path, "OLD"));
        if (othersFile) {
            const auto other = nobody();
            if (!other)
                QSKIP("files of another user need root");
            QVERIFY(::chown(QFile::encodeName(path).constData(), other->first, other->second) == 0);
        }
        QVERIFY(chmodPath(path, mode_t(mode)));
        const auto e = folder().entry("PO.xls");
        QVERIFY(e);
        QCOMPARE(e->kind, SharedFolder::Entry::Kind::File);
        QCOMPARE(int(e->mode), mode);
        QCOMPARE(e->writable, writable);
    }

    void entryTellsWhatTheNameHoldsWithoutFollowingIt() {
        QVERIFY(link(m_victim, m_folder + "/link.xls"));
        QVERIFY(QDir().mkpath(m_folder + "/dir.xls"));
        QVERIFY(::mkfifo(QFile::encodeName(m_folder + "/fifo.xls").constData(), 0666) == 0);
        QVERIFY(write(m_folder + "/file.xls", "x"));
        const SharedFolder f = folder();
        using Kind = SharedFolder::Entry::Kind;
        const QList<std::pair<QString, Kind>> cases{{"link.xls", Kind::Link},
                                                    {"dir.xls", Kind::Other},
                                                    {"fifo.xls", Kind::Other},
                                                    {"file.xls", Kind::File},
                                                    {"none.xls", Kind::Missing}};
        for (const auto& [name, kind] : cases) {
            const auto e = f.entry(name);
            QVERIFY2(e, qPrintable(name));
            QCOMPARE(e->kind, kind);
        }
        QCOMPARE(read(m_victim), QByteArray("VICTIM"));
    }

    // Mode 0700 whatever the umask takes (the set-group-id bit a parent hands down
    // kept); names of 128 random bits; gone with the object, files and all.
    void workFolderIsPrivateUnguessableAndGoes() {
        QVERIFY(chmodPath(m_folder, 02777));
        const mode_t oldMask = ::umask(0277);
        auto first = folder().makeWorkFolder();
        auto second = folder().makeWorkFolder();
        ::umask(oldMask);
        QVERIFY2(first, qPrintable(first ? QString() : first.error().description));
        QVERIFY(second);
        const QString a = first->path(), b = second->path();
        QVERIFY(a != b);
        for (const QString& path : {a, b}) {
            QCOMPARE(QFileInfo(path).path(), m_folder);
            QVERIFY(SharedFolder::isWorkFolderName(QFile::encodeName(QFileInfo(path).fileName())));
            const struct stat st = lstatOf(path);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 07777, mode_t(02700));
            QCOMPARE(st.st_uid, ::geteuid());
        }
        QVERIFY(fill(first.value(), "PO.xls", "NEW"));
        QCOMPARE(read(first->filePath("PO.xls")), QByteArray("NEW"));
        first = Result<SharedFolder::WorkFolder>(Error{});
        second = Result<SharedFolder::WorkFolder>(Error{});
        QCOMPARE(entries(m_folder), QStringList());
    }

    // A name inside is created afresh, never opened through what sits there.
    void createFileNeverWritesThroughWhatIsThere() {
        auto work = folder().makeWorkFolder();
        QVERIFY(work);
        QVERIFY(link(m_victim, work->filePath("PO.xls")));
        QVERIFY(!fill(work.value(), "PO.xls", "NEW"));
        QCOMPARE(read(m_victim), QByteArray("VICTIM"));
        QVERIFY(S_ISLNK(lstatOf(work->filePath("PO.xls")).st_mode));
    }

    // A co-user moves the work folder away once it exists and puts something of their
    // choice under its name: the file still goes into our folder and from there into
    // place as a regular file; the victim and what they planted stay as they were.
    void workFolderSwappedAfterItWasMadeIsNeverWrittenThrough_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("moved away only") << "";
        QTest::newRow("link to a folder holding a link to the victim") << "link-to-links";
        QTest::newRow("link to the victim's own folder") << "link-to-home";
        QTest::newRow("a folder of theirs holding a link to the victim") << "folder";
    }
    void workFolderSwappedAfterItWasMadeIsNeverWrittenThrough() {
        QFETCH(QString, planted);
        auto work = folder().makeWorkFolder();
        QVERIFY(work);
        const QString name = work->path();
        const QString stolen = m_root.path() + "/stolen";
        QVERIFY(QDir().mkpath(stolen));
        QVERIFY(QDir().rename(name, stolen + "/ours"));
        const QString theirs = m_root.path() + "/theirs";
        QVERIFY(QDir().mkpath(theirs));
        QVERIFY(link(m_victim, theirs + "/PO.xls"));
        if (planted == "link-to-links")
            QVERIFY(link(theirs, name));
        if (planted == "link-to-home")
            QVERIFY(link(m_home, name));
        if (planted == "folder") {
            QVERIFY(QDir().mkpath(name));
            QVERIFY(link(m_victim, name + "/PO.xls"));
        }
        const QStringList homeBefore = entries(m_home);

        const Status filled = fill(work.value(), "PO.xls", "NEW");
        QVERIFY2(filled, qPrintable(filled.description()));
        const Status moved = work.value().moveOut("PO.xls", "PO.xls");
        QVERIFY2(moved, qPrintable(moved.description()));
        work = Result<SharedFolder::WorkFolder>(Error{});

        QCOMPARE(read(m_victim), QByteArray("VICTIM"));
        QCOMPARE(entries(m_home), homeBefore);
        const struct stat st = lstatOf(m_folder + "/PO.xls");
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(read(m_folder + "/PO.xls"), QByteArray("NEW"));
        // What took the name is not ours: it stays.
        if (!planted.isEmpty())
            QVERIFY(lstatOf(name).st_mode != 0);
        QVERIFY(S_ISLNK(lstatOf(theirs + "/PO.xls").st_mode));
    }

    void moveOutReplacesALinkNotItsTarget() {
        QVERIFY(link(m_victim, m_folder + "/PO.xls"));
        auto work = folder().makeWorkFolder();
        QVERIFY(work);
        QVERIFY(fill(work.value(), "PO.xls", "NEW"));
        QVERIFY(work.value().moveOut("PO.xls", "PO.xls"));
        QCOMPARE(read(m_victim), QByteArray("VICTIM"));
        QVERIFY(S_ISREG(lstatOf(m_folder + "/PO.xls").st_mode));
        QCOMPARE(read(m_folder + "/PO.xls"), QByteArray("NEW"));
    }

    // A new file takes the umask; a replacing one the permissions it is given, the
    // group where the system lets us.
    void createdFileTakesTheGivenPermissions() {
        const mode_t oldMask = ::umask(0077);
        auto work = folder().makeWorkFolder();
        QVERIFY(work);
        const auto other = nobody();
        const gid_t group = other ? other->second : ::getegid();
        QVERIFY(fill(work.value(), "plain.xls", "1"));
        QVERIFY(fill(work.value(), "kept.xls", "2", SharedFolder::Permissions{0664, group}));
        ::umask(oldMask);
        QVERIFY(work.value().moveOut("plain.xls", "plain.xls"));
        QVERIFY(work.value().moveOut("kept.xls", "kept.xls"));
        QCOMPARE(lstatOf(m_folder + "/plain.xls").st_mode & 07777, mode_t(0600));
        const struct stat kept = lstatOf(m_folder + "/kept.xls");
        QCOMPARE(kept.st_mode & 07777, mode_t(0664));
        QCOMPARE(kept.st_gid, group);
    }

    // A replacing file takes over only what the user set on a file of their own: a
    // co-user's file at the name, whatever its mode, says nothing about the user's.
    void onlyAFileOfOursHandsOnItsPermissions_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a file of ours, 0640") << "ours" << true;
        QTest::newRow("another user's file, 0666") << "theirs" << false;
        QTest::newRow("a link to a file of ours") << "link" << false;
        QTest::newRow("nothing") << "missing" << false;
    }
    void onlyAFileOfOursHandsOnItsPermissions() {
        QFETCH(QString, at);
        QFETCH(bool, kept);
        const QString path = m_folder + "/PO.xls";
        if (at == "ours" || at == "theirs") {
            QVERIFY(write(path, "OLD"));
            QVERIFY(chmodPath(path, at == "ours" ? 0640 : 0666));
        }
        if (at == "theirs") {
            const auto other = nobody();
            if (!other)
                QSKIP("files of another user need root");
            QVERIFY(::chown(QFile::encodeName(path).constData(), other->first, other->second) == 0);
        }
        if (at == "link")
            QVERIFY(link(m_victim, path));
        const auto e = folder().entry("PO.xls");
        QVERIFY(e);
        const std::optional<SharedFolder::Permissions> permissions = e->kept();
        QCOMPARE(permissions.has_value(), kept);
        if (kept) {
            QCOMPARE(int(permissions->mode), 0640);
            QCOMPARE(permissions->group, lstatOf(path).st_gid);
        }
    }

    // A folder that hands its group down (set-group-id, the usual group share) gives
    // it to every file that reaches it from a work folder, as to one made there
    // directly, also where the old file's group would be kept otherwise.
    void aSetGroupIdFolderGivesItsGroupToWhatReachesIt() {
        const auto other = nobody();
        if (!other)
            QSKIP("a folder of a group that is not ours needs root");
        const gid_t group = other->second;
        QVERIFY(group != ::getegid());
        QVERIFY(::chown(QFile::encodeName(m_folder).constData(), uid_t(-1), group) == 0);
        QVERIFY(chmodPath(m_folder, 02775));
        const mode_t oldMask = ::umask(0002);
        auto work = folder().makeWorkFolder();
        QVERIFY(work);
        QVERIFY(fill(work.value(), "plain.xls", "1"));
        QVERIFY(fill(work.value(), "kept.xls", "2", SharedFolder::Permissions{0640, ::getegid()}));
        ::umask(oldMask);
        QVERIFY(work.value().moveOut("plain.xls", "plain.xls"));
        QVERIFY(work.value().moveOut("kept.xls", "kept.xls"));
        const struct stat plain = lstatOf(m_folder + "/plain.xls");
        QCOMPARE(plain.st_gid, group);
        QCOMPARE(plain.st_mode & 07777, mode_t(0664));
        const struct stat kept = lstatOf(m_folder + "/kept.xls");
        QCOMPARE(kept.st_gid, group);
        QCOMPARE(kept.st_mode & 07777, mode_t(0640));
    }

    // The office's copy into a path: never through a link, never into a pipe (which
    // would block) or a folder; a regular file is emptied and filled.
    void writeFileWritesOnlyRegularFiles_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("written");
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("regular file, longer") << "file" << true;
        QTest::newRow("link to the victim") << "link" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("pipe") << "fifo" << false;
        QTest::newRow("folder") << "dir" << false;
    }
    void writeFileWritesOnlyRegularFiles() {
        QFETCH(QString, at);
        QFETCH(bool, written);
        const QString path = m_folder + "/out.xls";
        if (at == "file")
            QVERIFY(write(path, "A MUCH LONGER OLD CONTENT"));
        if (at == "link")
            QVERIFY(link(m_victim, path));
        if (at == "dangling")
            QVERIFY(link(m_home + "/nothing.xls", path));
        if (at == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
        if (at == "dir")
            QVERIFY(QDir().mkpath(path));
        QByteArray bytes("NEW");
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        const Status s = SharedFolder::writeFile(path, source);
        QCOMPARE(s.isOk(), written);
        if (written)
            QCOMPARE(read(path), QByteArray("NEW"));
        else
            QVERIFY(!s.description().isEmpty());
        QCOMPARE(read(m_victim), QByteArray("VICTIM"));
        QVERIFY(!QFile::exists(m_home + "/nothing.xls"));
    }

    // Only a work folder of ours that no run holds, untouched for long and holding
    // nothing but our files goes; every look-alike stays, whatever its name.
    void sweepRemovesOnlyStaleWorkFoldersOfOurs() {
        // Runs that ended without cleaning up: a child makes a work folder with a file
        // in it and exits at once, as a killed tool would.
        auto leaveWorkFolder = [this]() -> QString {
            int pipeFds[2];
            if (::pipe(pipeFds) != 0)
                return {};
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(pipeFds[0]);
                auto f = SharedFolder::open(m_folder);
                auto work = f ? f->makeWorkFolder() : Result<SharedFolder::WorkFolder>(Error{});
                if (work && fill(work.value(), "T07.xls", "HALF")) {
                    const QByteArray path = QFile::encodeName(work->path());
                    (void)!::write(pipeFds[1], path.constData(), size_t(path.size()));
                }
                ::_exit(0); // no cleanup, as after a kill
            }
            ::close(pipeFds[1]);
            char buffer[4096];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            ::close(pipeFds[0]);
            int status = 0;
            ::waitpid(pid, &status, 0);
            return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
        };
        const QString stale = leaveWorkFolder();
        const QString fresh = leaveWorkFolder();
        QVERIFY(!stale.isEmpty() && !fresh.isEmpty());
        QVERIFY(QFileInfo::exists(stale + "/T07.xls"));
        auto held = folder().makeWorkFolder(); // a run at work, for longer than usual
        QVERIFY(held);

        auto lookAlike = [this](int digit, mode_t mode) {
            const QString path = m_folder + "/" + QFile::decodeName(workName(digit));
            QDir().mkpath(path);
            chmodPath(path, mode);
            return path;
        };
        lookAlike(1, 0755);
        QVERIFY(QDir().mkpath(lookAlike(2, 0700) + "/sub"));
        QVERIFY(link(m_victim, lookAlike(3, 0700) + "/PO.xls"));
        QVERIFY(write(m_folder + "/" + QFile::decodeName(workName(4)), "a file of that name"));
        QVERIFY(link(m_home, m_folder + "/" + QFile::decodeName(workName(5))));
        QVERIFY(write(m_home + "/T07.xls", "the user's"));
        chmodPath(m_home, 0700);
        QDir().mkpath(m_folder + "/.tavlo-work-" + QString(32, 'A'));
        chmodPath(m_folder + "/.tavlo-work-" + QString(32, 'A'), 0700);
        QDir().mkpath(m_folder + "/.tavlo-work-" + QString(31, '0'));
        chmodPath(m_folder + "/.tavlo-work-" + QString(31, '0'), 0700);
        for (const char* name : {".my backup.tmp-20260101.xls", ".T07.tmp-Stale123.xls",
                                 ".~lock..T07.tmp-Stale123.xls#", "T07.xls"})
            QVERIFY(write(m_folder + "/" + name, "the user's"));
        if (const auto other = nobody()) {
            const QString theirs = lookAlike(6, 0700);
            QVERIFY(write(theirs + "/T07.xls", "theirs"));
            QVERIFY(::chown(QFile::encodeName(theirs).constData(), other->first, other->second) ==
                    0);
        }
        for (const QString& name : entries(m_folder))
            if (m_folder + "/" + name != fresh)
                QVERIFY2(age(m_folder + "/" + name), qPrintable(name));
        const QStringList before = entries(m_folder);

        folder().sweepStaleWorkFolders(15 * 60);

        QStringList expected = before;
        expected.removeAll(QFileInfo(stale).fileName());
        QCOMPARE(entries(m_folder), expected);
        QVERIFY(QFileInfo::exists(fresh + "/T07.xls"));
        QVERIFY(QFileInfo::exists(held->path()));
        QCOMPARE(read(m_victim), QByteArray("VICTIM"));
        QCOMPARE(read(m_home + "/T07.xls"), QByteArray("the user's"));
        QCOMPARE(entries(m_home), (QStringList{"PO.xls", "T07.xls"}));
        QVERIFY(QFileInfo::exists(m_folder + "/" + QFile::decodeName(workName(2)) + "/sub"));
    }
};

QTEST_GUILESS_MAIN(SharedFolderTest)
#include "tst_SharedFolder.moc"
