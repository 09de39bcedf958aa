#include "OfficeLogCapture.h"
#include "OfficeTestSupport.h"
#include "sheet/uno/OfficeSeed.h"
#include "sheet/uno/UnoOffice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace OfficeTestSupport;

namespace {

const QString kOffice = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A seed as the office layer leaves it, made from a small stand-in profile.
QString makeSeed(const QString& parent, const QString& program) {
    const QString profile = parent + QStringLiteral("/made-profile");
    QDir().mkpath(profile + QStringLiteral("/user/config"));
    writeFile(profile + QStringLiteral("/user/registrymodifications.xcu"), "<items/>");
    writeFile(profile + QStringLiteral("/user/config/a.dat"), "data");
    const QString seed = parent + QStringLiteral("/cache/tavlo/office-profile");
    OfficeSeed(seed, program).keepFrom(profile);
    return seed;
}

QStringList filesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// The per-user office profile that spares each office its set-up start.
class TestOfficeSeed : public QObject {
    Q_OBJECT

private slots:
    // The first office sets up a profile and leaves it as the seed; the next starts on
    // a copy of it, without setting up one again, and still does its work.
    void secondOfficeStartsOnTheSeedOfTheFirst() {
        QTemporaryDir dir;
        UnoOfficeOptions options;
        options.seedFolder = dir.filePath(QStringLiteral("seed"));
        {
            OfficeLogCapture log;
            auto office = MakeUnoOffice(options);
            QVERIFY(office->start());
            office->shutdown();
            QVERIFY2(log.has(QStringLiteral("set up its new profile")),
                     qPrintable(log.lines().join('\n')));
        }
        QFileInfo seed(options.seedFolder);
        QVERIFY(seed.isDir());
        QCOMPARE(seed.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        const QStringList seeded = filesUnder(options.seedFolder + QStringLiteral("/profile"));
        QVERIFY(!seeded.isEmpty());

        OfficeLogCapture log;
        auto office = MakeUnoOffice(options);
        auto doc = office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY2(doc, doc ? "" : qPrintable(doc.error().description));
        QVERIFY(*(*doc)->sheetCount() >= 2);
        (*doc)->close();
        office->shutdown();
        const QString lines = log.lines().join('\n');
        QVERIFY2(log.has(QStringLiteral("office profile copied from")), qPrintable(lines));
        QVERIFY2(!log.has(QStringLiteral("set up its new profile")), qPrintable(lines));
        // What an office did on its copy never flows back into the seed.
        QCOMPARE(filesUnder(options.seedFolder + QStringLiteral("/profile")), seeded);
        QVERIFY(ourOfficeProcesses().isEmpty());
    }

    // The office's graphics self-tests leave their log in the profile when they run;
    // an office on the seed must not run them (a headless office never records the
    // version it has run, so it would run them at every start).
    void officeOnTheSeedRunsNoGraphicsSelfTests() {
        QTemporaryDir dir;
        UnoOfficeOptions options;
        options.seedFolder = dir.filePath(QStringLiteral("seed"));
        options.workParent = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(options.workParent));
        QVERIFY(MakeUnoOffice(options)->start());
        const QString seededLog =
            options.seedFolder + QStringLiteral("/profile/user/GraphicsRenderTests.log");
        QFile::remove(seededLog);

        auto office = MakeUnoOffice(options);
        QVERIFY(office->start());
        const QStringList work =
            QDir(options.workParent).entryList({QStringLiteral("tavlo-office-*")}, QDir::Dirs);
        QCOMPARE(work.size(), 1);
        const QString folder = options.workParent + QLatin1Char('/') + work.first();
        const QStringList profiles =
            QDir(folder).entryList({QStringLiteral("profile-*")}, QDir::Dirs);
        QCOMPARE(profiles.size(), 1);
        const QString user = folder + QLatin1Char('/') + profiles.first() + QStringLiteral("/user");
        QVERIFY(QFileInfo(user + QStringLiteral("/registrymodifications.xcu")).isFile());
        // The document's work shows the office fully up before the profile is looked at.
        auto doc = office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(doc);
        (*doc)->close();
        QVERIFY(!QFileInfo::exists(user + QStringLiteral("/GraphicsRenderTests.log")));
        office->shutdown();

        // Without the seed the same office runs them: the check above can fail.
        UnoOfficeOptions plain;
        plain.workParent = dir.filePath(QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(plain.workParent));
        auto unseeded = MakeUnoOffice(plain);
        QVERIFY(unseeded->start());
        QDirIterator it(plain.workParent, {QStringLiteral("GraphicsRenderTests.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        unseeded->shutdown();
    }

    void seedIsCopiedWhole() {
        QTemporaryDir dir;
        const QString seed = makeSeed(dir.path(), kOffice);
        const QString into = dir.filePath(QStringLiteral("into"));
        QVERIFY(QDir().mkpath(into));
        QVERIFY(OfficeSeed(seed, kOffice).copyInto(into));
        QCOMPARE(filesUnder(into), QStringList({QStringLiteral("user/config/a.dat"),
                                                QStringLiteral("user/registrymodifications.xcu")}));
        QCOMPARE(readFile(into + QStringLiteral("/user/config/a.dat")), QByteArray("data"));
        // The cache folders it had to make are the user's alone.
        for (const QString& made : {QStringLiteral("/cache"), QStringLiteral("/cache/tavlo")}) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(dir.path() + made).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
        }
    }

    // Each way a seed may be unsafe or stale; none of it is copied, and the profile
    // folder is left empty for the office to set up.
    void unsafeOrStaleSeedIsNotUsed_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("seed folder open to others") << "mode";
        QTest::newRow("seed folder is a link") << "folder link";
        QTest::newRow("link inside the profile") << "inner link";
        QTest::newRow("fifo inside the profile") << "fifo";
        QTest::newRow("stamp of another office") << "stamp";
        QTest::newRow("office changed since") << "program";
        QTest::newRow("file of another user") << "owner";
        QTest::newRow("no seed") << "missing";
    }
    void unsafeOrStaleSeedIsNotUsed() {
        QFETCH(QString, fault);
        QTemporaryDir dir;
        // A stand-in executable, so that changing "the office" is possible here.
        const QString program = dir.filePath(QStringLiteral("soffice.bin"));
        QVERIFY(writeFile(program, "v1"));
        QString seed = makeSeed(dir.path(), program);
        QVERIFY(QFileInfo(seed + QStringLiteral("/stamp")).isFile());
        const QString secret = dir.filePath(QStringLiteral("elsewhere.txt"));
        QVERIFY(writeFile(secret, "not a profile"));
        const QByteArray user = QFile::encodeName(seed + QStringLiteral("/profile/user"));

        if (fault == "mode") {
            QVERIFY(::chmod(QFile::encodeName(seed).constData(), 0755) == 0);
        } else if (fault == "folder link") {
            const QString link = dir.filePath(QStringLiteral("link-to-seed"));
            QVERIFY(QFile::link(seed, link));
            seed = link;
        } else if (fault == "inner link") {
            QVERIFY(QFile::link(secret, QFile::decodeName(user) + QStringLiteral("/x.xcu")));
        } else if (fault == "fifo") {
            QVERIFY(::mkfifo((user + "/pipe").constData(), 0600) == 0);
        } else if (fault == "stamp") {
            QVERIFY(writeFile(seed + QStringLiteral("/stamp"), "0123"));
        } else if (fault == "program") {
            QVERIFY(writeFile(program, "version 2, another size"));
        } else if (fault == "owner") {
            if (::geteuid() != 0)
                QSKIP("giving a file to another user needs root");
            QVERIFY(::chown((user + "/registrymodifications.xcu").constData(), 65534, 65534) == 0);
        } else if (fault == "missing") {
            seed = dir.filePath(QStringLiteral("no-such-seed"));
        }

        const QString into = dir.filePath(QStringLiteral("into"));
        QVERIFY(QDir().mkpath(into));
        QVERIFY(!OfficeSeed(seed, program).copyInto(into));
        QCOMPARE(filesUnder(into), QStringList());
        QCOMPARE(readFile(secret), QByteArray("not a profile"));
    }

    // A seed of another office version is replaced; a name held by something that is
    // not a seed of ours stays as it is.
    void keepingReplacesOnlyASeedOfOurs() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("soffice.bin"));
        QVERIFY(writeFile(program, "v1"));
        const QString seed = makeSeed(dir.path(), program);
        QVERIFY(writeFile(program, "version 2, another size"));
        const QString into = dir.filePath(QStringLiteral("into"));
        QVERIFY(QDir().mkpath(into));
        QVERIFY(!OfficeSeed(seed, program).copyInto(into));
        makeSeed(dir.path(), program);
        QVERIFY(OfficeSeed(seed, program).copyInto(into));
        // Nothing of the replaced seed or of the making is left beside it.
        QCOMPARE(QDir(QFileInfo(seed).absolutePath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("office-profile")}));

        const QString target = dir.filePath(QStringLiteral("someone-elses"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(target + QStringLiteral("/keep.txt"), "keep"));
        const QString link = dir.filePath(QStringLiteral("seed-link"));
        QVERIFY(QFile::link(target, link));
        const QString profile = dir.filePath(QStringLiteral("made-profile"));
        OfficeSeed(link, program).keepFrom(profile);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(filesUnder(target), QStringList({QStringLiteral("keep.txt")}));
    }
};

QTEST_GUILESS_MAIN(TestOfficeSeed)
#include "tst_OfficeSeed.moc"
