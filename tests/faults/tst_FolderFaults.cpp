#include "FaultFixture.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace OfficeTestSupport;

// The sheet folder failing between two POs of a batch: made read-only (a read-only
// bind mount: root ignores file modes), filled up, or moved away. The first PO stays
// printed and marked; the failing one gets a clear message, keeps its previous sheet
// file byte for byte and stays unmarked; no work file is left behind.
//
// And the sheet folder shared with another local user, played by the test: a
// write-protected old sheet (also when the tool runs as root), links planted at the
// sheet's name or swapped in for the tool's work files while it works, a user's
// files that look like work files. No write goes through a link, nothing but a
// stale work folder of the tool's own is swept.
class FolderFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<WarmOffice> m_office;
    QString m_mount;
    QString m_shared; // a sheet folder of its own for each shared-folder test
    QString m_home;   // the user's files outside it
    QString m_victim; // a file of the user's that no write may reach

    // Everything in a folder, hidden entries and folders included.
    static QStringList allEntries(const QString& folder) {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static struct stat lstatOf(const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            st.st_mode = 0;
        return st;
    }
    static bool link(const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(),
                         QFile::encodeName(at).constData()) == 0;
    }
    static bool chmodPath(const QString& path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }
    static bool ageByAnHour(const QString& path) {
        const timespec hourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {hourAgo, hourAgo};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                           AT_SYMLINK_NOFOLLOW) == 0;
    }
    // The uid and gid of "nobody", when this test may give files to another user.
    static std::optional<std::pair<uid_t, gid_t>> anotherUser() {
        const passwd* pw = ::getpwnam("nobody");
        if (!pw || ::geteuid() != 0)
            return std::nullopt;
        return std::make_pair(pw->pw_uid, pw->pw_gid);
    }
    static bool isWorkFolder(const QString& name) {
        static const QRegularExpression work("^\\.tavlo-work-[0-9a-f]{32}$");
        return work.match(name).hasMatch();
    }
    // The tool's work folders in the temporary folder (this test's own).
    static QStringList tempWorkFolders() {
        QStringList found;
        for (const QString& name : allEntries(QDir::tempPath()))
            if (isWorkFolder(name))
                found << name;
        return found;
    }
    PrintReport generate(const QString& po, std::function<void()> pump = nullptr) {
        PrintPass::Parts parts = m_fx->parts(*m_office);
        if (pump)
            parts.pump = std::move(pump);
        return PrintPass(parts).runOne({po, true, false});
    }

    static bool fillLeaving(const QString& folder, qint64 freeBytes) {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
            return false;
        const qint64 avail = qint64(st.f_bavail) * qint64(st.f_frsize);
        return avail > freeBytes &&
               FaultFixture::write(folder + "/filler", QByteArray(avail - freeBytes, 'f'));
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-folder-faults"));
        // A temporary folder of this test's own, so that what the tool leaves in it can
        // be told from what other runs leave in the system's.
        const QString tmp = m_fx->dir() + "/tmp";
        QVERIFY(QDir().mkpath(tmp));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        m_office = makeWarmOffice();
        m_mount = m_fx->dir() + "/mnt";
        m_home = m_fx->dir() + "/home";
        m_victim = m_home + "/victim.xls";
    }
    void cleanupTestCase() { verifyOfficeEnded(*m_office); }
    void init() {
        m_fx->db().exec("DELETE FROM TBL_PO_H");
        m_fx->db().exec("DELETE FROM TBL_PO_M");
        for (const char* po : {"F1", "F2", "F3"})
            m_fx->addPO(po, 45);
        QVERIFY(QDir().mkpath(m_mount));
        // Shared with everyone, without the sticky bit that would keep others from
        // renaming what the tool makes.
        m_shared = m_fx->dir() + "/shared";
        QDir(m_shared).removeRecursively();
        QVERIFY(QDir().mkpath(m_shared));
        QVERIFY(chmodPath(m_shared, 0777));
        QDir(m_home).removeRecursively();
        QVERIFY(QDir().mkpath(m_home));
        QVERIFY(FaultFixture::write(m_victim, "VICTIM"));
    }
    void cleanup() {
        QCOMPARE(tempWorkFolders(), QStringList());
        // Failing tests included: nothing stays mounted.
        while (FaultFixture::run("mountpoint", {"-q", m_mount}))
            if (!FaultFixture::run("umount", {m_mount}))
                FaultFixture::run("umount", {"-l", m_mount});
        verifyNothingLeftOpen(*m_office);
    }

    void folderFailingMidBatchKeepsTheOldSheet_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<qint64>("code");
        QTest::newRow("read-only bind mount") << "ro" << ErrorCode::SheetFolder;
        QTest::newRow("full after the template copy") << "full" << ErrorCode::SheetFile;
        QTest::newRow("moved away") << "moved" << ErrorCode::SheetFolder;
    }
    void folderFailingMidBatchKeepsTheOldSheet() {
        QFETCH(QString, fault);
        QFETCH(qint64, code);
        const QString real = m_fx->dir() + "/real-" + fault;
        QVERIFY(QDir().mkpath(real));
        QString out;
        if (fault == "ro")
            QVERIFY2(FaultFixture::run("mount", {"--bind", real, m_mount}, &out), qPrintable(out));
        if (fault == "full")
            QVERIFY2(FaultFixture::run("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", m_mount},
                                       &out),
                     qPrintable(out));
        const QString folder = fault == "moved" ? real : m_mount;
        m_fx->setFolder(folder);
        QVERIFY(FaultFixture::write(m_fx->sheetPath("F2"), "F2 OLD SHEET"));
        const QString moved = real + ".moved";

        bool faulted = false;
        const auto failure =
            PrintPass(m_fx->parts(*m_office))
                .run({{"F1", true, true}, {"F2", true, true}, {"F3", true, true}},
                     [&](int current, int, const QString&) {
                         if (current != 2)
                             return true;
                         if (fault == "ro")
                             faulted = FaultFixture::run("mount",
                                                         {"-o", "remount,bind,ro", m_mount}, &out);
                         if (fault == "full") // room for the template copy, not for the workbook
                             faulted = fillLeaving(m_mount, 40 * 1024);
                         if (fault == "moved")
                             faulted = QDir().rename(real, moved);
                         return true;
                     })
                .failure();
        QVERIFY2(faulted, qPrintable(out));
        const QString after = fault == "moved" ? moved : folder;
        QStringList expected{"F1.xls", "F2.xls"};
        if (fault == "full")
            expected.append("filler");
        QCOMPARE(FaultFixture::entries(after), expected);
        QCOMPARE(FaultFixture::read(after + "/F2.xls"), QByteArray("F2 OLD SHEET"));
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("F2"));
        QCOMPARE(failure->error().number, code);
        if (fault == "full")
            QVERIFY2(failure->error().description.contains("空き容量"),
                     qPrintable(failure->error().description));
        QVERIFY2(failure->error().description.contains(folder),
                 qPrintable(failure->error().description));
        QCOMPARE(FaultFixture::flag("F1"), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag("F2"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("F3"), QStringLiteral("0"));
        const QString problem = sheetProblem(*m_office, after + "/F1.xls", "F1", 3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // An old sheet the user may not write to by its mode stays as it is, byte for
    // byte and mode, with a message that names it, before the office does anything;
    // the same for something that is no file. Root, who could write, is held to it.
    void oldSheetThatMayNotBeReplacedIsKeptAndNamed_data() {
        QTest::addColumn<QString>("old");
        QTest::newRow("read-only, ours") << "0444";
        QTest::newRow("read-only, another user's") << "0444 nobody";
        QTest::newRow("a folder") << "folder";
    }
    void oldSheetThatMayNotBeReplacedIsKeptAndNamed() {
        QFETCH(QString, old);
        m_fx->setFolder(m_shared);
        const QString sheet = m_fx->sheetPath("F2");
        const auto other = anotherUser();
        if (old.contains("nobody") && !other)
            QSKIP("files of another user need root");
        if (old == "folder") {
            QVERIFY(QDir().mkpath(sheet));
        } else {
            QVERIFY(FaultFixture::write(sheet, "F2 OLD SHEET"));
            if (other && old.contains("nobody"))
                QVERIFY(::chown(QFile::encodeName(sheet).constData(), other->first,
                                other->second) == 0);
            QVERIFY(chmodPath(sheet, mode_t(old.left(4).toInt(nullptr, 8))));
        }
        const struct stat before = lstatOf(sheet);
        const QStringList entriesBefore = allEntries(m_shared);

        const auto r = generate("F2");
        QVERIFY(!r);
        QCOMPARE(r.error().number, ErrorCode::SheetFile);
        QVERIFY2(r.error().description.contains(QDir::toNativeSeparators(sheet)),
                 qPrintable(r.error().description));
        QCOMPARE(allEntries(m_shared), entriesBefore);
        const struct stat after = lstatOf(sheet);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        if (old != "folder")
            QCOMPARE(FaultFixture::read(sheet), QByteArray("F2 OLD SHEET"));
    }

    // The new sheet file keeps the permission bits and the group of the one it
    // replaces, whatever the umask, when that one is the user's own; over another
    // user's file, whatever its mode, and as a first one it gets the umask's.
    void replacedSheetKeepsOnlyTheUsersOwnPermissions_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("owner"); // of the old file and its group
        QTest::addColumn<int>("expected");
        QTest::newRow("0640") << 0640 << "ours" << 0640;
        QTest::newRow("0600") << 0600 << "ours" << 0600;
        QTest::newRow("0660, ours in another group") << 0660 << "our file, their group" << 0660;
        QTest::newRow("0664, another user's") << 0664 << "theirs" << 0600;
        QTest::newRow("0666, another user's") << 0666 << "theirs" << 0600;
        QTest::newRow("no old file") << -1 << "ours" << 0640;
    }
    void replacedSheetKeepsOnlyTheUsersOwnPermissions() {
        QFETCH(int, mode);
        QFETCH(QString, owner);
        QFETCH(int, expected);
        m_fx->setFolder(m_shared);
        const QString sheet = m_fx->sheetPath("F2");
        gid_t group = ::getegid();
        if (mode >= 0) {
            QVERIFY(FaultFixture::write(sheet, "F2 OLD SHEET"));
            if (owner != "ours") {
                const auto other = anotherUser();
                if (!other)
                    QSKIP("files of another user need root");
                const bool theirs = owner == "theirs";
                QVERIFY(::chown(QFile::encodeName(sheet).constData(),
                                theirs ? other->first : uid_t(-1), other->second) == 0);
                if (!theirs)
                    group = other->second;
            }
            QVERIFY(chmodPath(sheet, mode_t(mode)));
        }
        const mode_t oldMask = ::umask(mode >= 0 ? 0077 : 0027);
        const auto r = generate("F2");
        ::umask(oldMask);
        QVERIFY2(r, qPrintable(r ? QString() : r.error().description));
        const struct stat st = lstatOf(sheet);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(expected));
        QCOMPARE(st.st_gid, group);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(allEntries(m_shared), QStringList{"F2.xls"});
        const QString problem = sheetProblem(*m_office, sheet, "F2", 3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A link planted at the sheet's name is replaced by the sheet itself; what it
    // pointed at is never written.
    void linkAtTheSheetNameIsReplacedNotFollowed() {
        m_fx->setFolder(m_shared);
        const QString sheet = m_fx->sheetPath("F2");
        QVERIFY(link(m_victim, sheet));
        const auto r = generate("F2");
        QVERIFY2(r, qPrintable(r ? QString() : r.error().description));
        QCOMPARE(FaultFixture::read(m_victim), QByteArray("VICTIM"));
        QVERIFY(S_ISREG(lstatOf(sheet).st_mode));
        const QString problem = sheetProblem(*m_office, sheet, "F2", 3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // While the office fills the workbook, the co-user moves every hidden entry of the
    // folder (the tool's work files) away and puts a link under its name: to the
    // victim for a file, for a folder to a folder of links to the victim or to the
    // victim's own folder. The sheet still arrives whole as a regular file; the victim
    // and everything in its folder stay as they were.
    void workFilesSwappedWhileTheToolWorksAreNeverWrittenThrough_data() {
        QTest::addColumn<bool>("toHome");
        QTest::newRow("link to a folder of links to the victim") << false;
        QTest::newRow("link to the victim's own folder") << true;
    }
    void workFilesSwappedWhileTheToolWorksAreNeverWrittenThrough() {
        QFETCH(bool, toHome);
        m_fx->setFolder(m_shared);
        QVERIFY(FaultFixture::write(m_fx->sheetPath("F2"), "F2 OLD SHEET"));
        // In the victim's folder, a file under each name the tool might write.
        QVERIFY(FaultFixture::write(m_home + "/F2.xls", "VICTIM"));
        const QString links = m_fx->dir() + "/links";
        QDir(links).removeRecursively();
        QVERIFY(QDir().mkpath(links));
        QVERIFY(link(m_victim, links + "/F2.xls"));
        const QStringList homeBefore = allEntries(m_home);

        QStringList swapped;
        const auto attack = [&] {
            for (const QString& name : allEntries(m_shared)) {
                if (!name.startsWith('.') || name.endsWith(".stolen") || swapped.contains(name))
                    continue;
                const QString path = m_shared + "/" + name;
                const bool folder = S_ISDIR(lstatOf(path).st_mode);
                if (!QFile::rename(path, path + ".stolen") &&
                    ::rename(QFile::encodeName(path).constData(),
                             QFile::encodeName(path + ".stolen").constData()) != 0)
                    continue;
                link(folder ? (toHome ? m_home : links) : m_victim, path);
                swapped << name;
            }
        };
        const auto r = generate("F2", attack);
        QVERIFY2(!swapped.isEmpty(), "the tool left nothing to swap while it worked");
        QVERIFY2(r, qPrintable(r ? QString() : r.error().description));
        QCOMPARE(FaultFixture::read(m_victim), QByteArray("VICTIM"));
        QCOMPARE(FaultFixture::read(m_home + "/F2.xls"), QByteArray("VICTIM"));
        QCOMPARE(allEntries(m_home), homeBefore);
        QVERIFY(S_ISLNK(lstatOf(links + "/F2.xls").st_mode));
        const QString sheet = m_fx->sheetPath("F2");
        QVERIFY(S_ISREG(lstatOf(sheet).st_mode));
        const QString problem = sheetProblem(*m_office, sheet, "F2", 3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // What the co-user planted is theirs: it stays.
        for (const QString& name : swapped)
            QVERIFY(S_ISLNK(lstatOf(m_shared + "/" + name).st_mode));
    }

    // The office's copy of what it saved: never through a link, never into a pipe
    // (which would hold it until a reader came); the victim stays as it was.
    void officeSaveNeverWritesThroughALink_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to the victim") << "link";
        QTest::newRow("pipe") << "fifo";
    }
    void officeSaveNeverWritesThroughALink() {
        QFETCH(QString, planted);
        auto opened = m_office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(opened);
        std::unique_ptr<OfficeDocument> doc = std::move(opened.value());
        const QString target = m_shared + "/copy.xls";
        if (planted == "link")
            QVERIFY(link(m_victim, target));
        else
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0666) == 0);
        const Status stored = doc->storeCopy(target);
        const Status pdf = doc->exportPdf(m_shared + "/copy.pdf");
        doc->close();
        QVERIFY(!stored);
        QCOMPARE(stored.number(), ErrorCode::SheetFile);
        QVERIFY2(pdf, qPrintable(pdf.description()));
        QCOMPARE(FaultFixture::read(m_victim), QByteArray("VICTIM"));
        QVERIFY(planted == "link" ? S_ISLNK(lstatOf(target).st_mode)
                                  : S_ISFIFO(lstatOf(target).st_mode));
    }

    // The sweep before each generation takes only a stale work folder of the tool's
    // own; the user's files that look like work files of any kind, finished sheets
    // whose PO numbers look like them, a look-alike folder not of ours, and a link to
    // a folder of the user's all stay, however old.
    void sweepTakesOnlyStaleWorkFoldersOfTheTool() {
        m_fx->setFolder(m_shared);
        m_fx->addPO(".F9.tmp-Stale123", 1);
        QVERIFY(generate(".F9.tmp-Stale123"));
        const QString killed = m_shared + "/.tavlo-work-" + QString(32, '7');
        QVERIFY(QDir().mkpath(killed));
        QVERIFY(chmodPath(killed, 0700));
        QVERIFY(FaultFixture::write(killed + "/F2.xls", "HALF"));
        const QString notOurs = m_shared + "/.tavlo-work-" + QString(32, '8');
        QVERIFY(QDir().mkpath(notOurs));
        QVERIFY(FaultFixture::write(notOurs + "/notes.txt", "the user's"));
        if (const auto other = anotherUser()) {
            const QString theirs = m_shared + "/.tavlo-work-" + QString(32, '9');
            QVERIFY(QDir().mkpath(theirs));
            QVERIFY(chmodPath(theirs, 0700));
            QVERIFY(::chown(QFile::encodeName(theirs).constData(), other->first, other->second) ==
                    0);
        }
        QVERIFY(link(m_home, m_shared + "/.tavlo-work-" + QString(32, 'a')));
        for (const char* name : {".my backup.tmp-20260101.xls", ".F3.tmp-Abcd1234.xls",
                                 ".~lock..F3.tmp-Abcd1234.xls#"})
            QVERIFY(FaultFixture::write(m_shared + "/" + name, "the user's"));
        for (const QString& name : allEntries(m_shared))
            QVERIFY(ageByAnHour(m_shared + "/" + name));
        QStringList expected = allEntries(m_shared);
        expected.removeAll(QFileInfo(killed).fileName());
        expected << "F2.xls";
        expected.sort();

        QVERIFY(generate("F2"));
        QCOMPARE(allEntries(m_shared), expected);
        QCOMPARE(FaultFixture::read(notOurs + "/notes.txt"), QByteArray("the user's"));
        QCOMPARE(allEntries(m_home), QStringList{"victim.xls"});
        const QString problem =
            sheetProblem(*m_office, m_fx->sheetPath(".F9.tmp-Stale123"), ".F9.tmp-Stale123", 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(FolderFaultsTest)
#include "tst_FolderFaults.moc"
