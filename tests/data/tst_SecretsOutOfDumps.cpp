/*
 * Checks that a process holding the database password leaves it out of core dumps, and that the
 * connection string is gone from memory once connected. For the dumps the test starts its own
 * binary again as a child, waits for one line reporting the child's state, lets it die by a signal
 * and searches its working folder for cores. A control row without a secret has to dump, which
 * gives the missing cores of the other rows their meaning. The memory check runs in the test
 * process itself and counts copies through /proc/self.
 */
#include "TestDb.h"
#include "cli/SettingsCommand.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// A process that holds the database password leaves it in no core dump, and the
// connection string does not outlive the opening of the connection. The crashing
// processes are children of this test (the test binary started again with --child).

namespace {

const QString kApp = QStringLiteral("tavlo-test-dumps");
// Long and odd enough that no core holds it by chance.
const QString kStoredPassword = QStringLiteral("Kern-Geheimnis-4711-Xq");

bool pgAvailable() {
    return qEnvironmentVariableIntValue("TAVLO_PG_PORT") != 0;
}

QString pgPassword() {
    return qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD");
}

void pointSettingsAtPostgres() {
    QVERIFY(
        WriteSetting("SERVER", "NAME",
                     QStringLiteral("127.0.0.1,%1").arg(qEnvironmentVariable("TAVLO_PG_PORT"))));
    QVERIFY(WriteSetting("DATABASE", "DBNAME", "postgres"));
    QVERIFY(WriteSetting("SERVER", "USERID", "postgres"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", pgPassword()));
}

// QString keeps text as 16-bit units, so a search of raw memory needs this form. Each unit is two
// bytes: a text of 3 units gives 6 bytes.
QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Where the kernel puts a core: a plain name is a file in the working folder.
QString corePattern() {
    QFile f(QStringLiteral("/proc/sys/kernel/core_pattern"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

QStringList coreFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("core*")}, QDir::Files);
}

// Copies of a byte pattern in this process's memory, not counting the pattern itself.
// Memory is read through a mapping of its own, which is skipped: reading into the heap
// would leave copies of what was read behind in freed blocks.
int copiesInMemory(const QByteArray& pattern) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> regions = maps.readAll().split('\n');
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return -1;
    constexpr size_t kChunk = 1 << 20;
    auto* window = static_cast<char*>(
        ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (window == MAP_FAILED) {
        ::close(mem);
        return -1;
    }
    const auto windowBegin = reinterpret_cast<quintptr>(window);
    const auto own = reinterpret_cast<quintptr>(pattern.constData());
    // Neighbouring windows share one byte less than the pattern: for 5 bytes they share 4. A match
    // cut by the end of one window is then whole in the next, and none is whole in both. The
    // pattern must not be empty, since the subtraction would wrap.
    const size_t overlap = static_cast<size_t>(pattern.size()) - 1;
    int copies = 0;
    for (const QByteArray& region : regions) {
        const QList<QByteArray> fields = region.simplified().split(' ');
        // The address range comes first in a line, then the permissions. The empty piece after the
        // last newline has too few fields and is dropped here, as are regions without read
        // permission.
        if (fields.size() < 2 || !fields[1].startsWith('r') || region.contains("[vvar]") ||
            region.contains("[vsyscall]"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quintptr begin = range.value(0).toULongLong(nullptr, 16);
        const quintptr end = range.value(1).toULongLong(nullptr, 16);
        if (begin <= windowBegin && windowBegin < end)
            continue;
        for (quintptr at = begin; at < end; at += kChunk - overlap) {
            const size_t want = std::min<size_t>(kChunk, end - at);
            // In /proc/self/mem the file offset is the address itself. A failed read gives up the
            // rest of this region, and the scan goes on with the next one.
            const ssize_t n = ::pread(mem, window, want, static_cast<off_t>(at));
            if (n <= 0)
                break;
            const QByteArrayView seen(window, n);
            for (qsizetype i = seen.indexOf(pattern); i >= 0; i = seen.indexOf(pattern, i + 1)) {
                // A match inside the overlap is found again in the next window.
                if (static_cast<size_t>(i) >= kChunk - overlap && static_cast<size_t>(n) == kChunk)
                    break;
                if (at + static_cast<quintptr>(i) != own)
                    ++copies;
            }
            if (static_cast<size_t>(n) < want)
                break;
        }
    }
    ::explicit_bzero(window, kChunk);
    ::munmap(window, kChunk);
    ::close(mem);
    return copies;
}

// The stack below the caller still holds whatever the calls before left there (Qt's
// driver makes a short-lived copy of the connection string on it); that is not what
// is checked here.
[[gnu::noinline]] void scrubDeadStack() {
    // volatile keeps the compiler from dropping writes to an array that is not read afterwards.
    volatile char area[256 * 1024];
    for (auto& c : area)
        c = 0;
}

// ---- the child ----

int runChild(const QString& mode) {
    // Brings the process into the state named by mode, reports it on stdout and then waits to be
    // killed. A failure returns 3 before the report, so the parent finds no ready line and shows
    // stderr instead.
    InitGlobals(kApp);
    if (mode == QLatin1String("read")) {
        if (!ReadSetting("SERVER", "PASSWORD"))
            return 3;
    } else if (mode == QLatin1String("set")) {
        // The arguments name the entry but not the password, which comes in through stdin. The
        // parent leaves that pipe open, so the command has to finish after one line.
        QTextStream in(stdin);
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        if (RunSettingsCommand({"set", "SERVER", "PASSWORD"}, in, o, e) != 0)
            return 3;
    } else if (mode.startsWith(QLatin1String("open"))) {
        gCon().setOdbcDriverForTesting("PostgreSQL Unicode");
        const Status s = DBOpen();
        if (!s) {
            std::fprintf(stderr, "%s\n", qPrintable(s.description()));
            return 3;
        }
    }
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    // The parent splits this into fields: "ready 0 1" means not dumpable, with an unlimited core
    // size. The flush is needed because stdout is a pipe here and the process does not exit
    // normally, so the line would stay in the buffer.
    std::printf("ready %d %d\n", ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0),
                core.rlim_cur == RLIM_INFINITY ? 1 : 0);
    std::fflush(stdout);
    if (mode == QLatin1String("open-abort"))
        std::abort();
    for (;;)
        ::pause();
}

} // namespace

class SecretsOutOfDumpsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(kApp, TestDb::NoDatabase); }
    // Runs after each row, also after a failed one, so no open connection reaches the next.
    void cleanup() { DBClose(); }

    // A signal of 0 means the parent sends none, because that child aborts by itself.
    void crashWhileHoldingThePasswordWritesNoCore_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::newRow("holding nothing (the control: it dumps)") << "plain" << SIGSEGV;
        QTest::newRow("stored password read") << "read" << SIGABRT;
        QTest::newRow("password given to settings set") << "set" << SIGSEGV;
        QTest::newRow("connection open") << "open" << SIGSEGV;
        QTest::newRow("connection open, then abort()") << "open-abort" << 0;
    }

    void crashWhileHoldingThePasswordWritesNoCore() {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        const bool opens = mode.startsWith(QLatin1String("open"));
        if (opens && !pgAvailable())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        QString password = kStoredPassword;
        if (opens) {
            pointSettingsAtPostgres();
            password = pgPassword();
        } else {
            // The "set" row stores a different text first, so the new password reaches the child
            // through stdin and not through the settings.
            QVERIFY(WriteSetting("SERVER", "PASSWORD", mode == "set" ? "earlier-pw" : password));
        }

        // Declared before the process so that it is destroyed after it: on an early return the
        // child is killed before its working folder is removed.
        QTemporaryDir work;
        QProcess child;
        child.setWorkingDirectory(work.path());
        // Runs in the forked child before the exec, which keeps resource limits. The call can fail
        // where the hard limit is lower, so the child reports the limit it really has.
        child.setChildProcessModifier([] {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &unlimited);
        });
        child.start(QCoreApplication::applicationFilePath(), {"--child", mode});
        QVERIFY(child.waitForStarted());
        if (mode == "set")
            child.write((password + "\n").toUtf8());
        QByteArray ready;
        while (!ready.contains('\n') && child.waitForReadyRead(20000))
            ready += child.readAllStandardOutput();
        QVERIFY2(ready.startsWith("ready "), child.readAllStandardError().constData());
        const QList<QByteArray> reported = ready.trimmed().split(' ');
        const bool holdsSecret = mode != "plain";
        QCOMPARE(reported.value(1), QByteArray(holdsSecret ? "0" : "1"));
        if (signal != 0)
            ::kill(static_cast<pid_t>(child.processId()), signal);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList cores = coreFiles(work.path());
        for (const QString& core : cores) {
            QFile f(work.filePath(core));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(password.toUtf8()) && !bytes.contains(utf16(password)),
                     "the password is in a core dump");
        }
        const QString pattern = corePattern();
        // A pattern starting with | pipes the core to a program, and one with a slash names a path
        // of its own. A plain name such as "core", together with an unlimited size, lands in the
        // working folder.
        const bool coresAreFilesHere =
            reported.value(2) == "1" && !pattern.startsWith('|') && !pattern.contains('/');
        if (!holdsSecret) {
            if (!coresAreFilesHere)
                QSKIP(qPrintable(QStringLiteral("core dumps do not become files in the working "
                                                "folder here (core_pattern \"%1\"): the other "
                                                "rows check the dumpable flag only")
                                     .arg(pattern)));
            QVERIFY2(!cores.isEmpty(), "the control wrote no core: the other rows prove nothing");
        } else {
            QCOMPARE(cores, QStringList());
        }
    }

    void connectionStringIsWipedOnceOpen() {
        if (!pgAvailable())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        pointSettingsAtPostgres();
        gCon().setOdbcDriverForTesting("PostgreSQL Unicode");
        const Status s = DBOpen();
        QVERIFY2(s, qPrintable(s.description()));
        QCOMPARE(QSqlDatabase::database(gCon().qtConnectionName(), false).databaseName(),
                 QString());
        // The connection works without it.
        QVERIFY(gCon().execute("SELECT 1"));

        // Our own copies of the connection string and the database handle's are gone.
        // Built piece by piece so no whole copy is made here but the one searched for.
        QByteArray pattern;
        // Growing the array would leave partial copies in freed blocks. The fixed parts take 40
        // bytes in UTF-16, which leaves room for a password of 108 units.
        pattern.reserve(256);
        pattern += utf16(QStringLiteral("UID=postgres;PWD={"));
        pattern += utf16(pgPassword());
        pattern += utf16(QStringLiteral("};"));
        scrubDeadStack();
        // The pattern's own buffer is not counted, so 0 means no other copy. If /proc cannot be
        // read, the result is -1 and fails here too.
        QCOMPARE(copiesInMemory(pattern), 0);
        DBClose();
        scrubDeadStack();
        QCOMPARE(copiesInMemory(pattern), 0);
    }
};

int main(int argc, char** argv) {
    // The child branch comes before QTest sees the arguments, since --child is not an option it
    // knows.
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLatin1(argv[2]));
    }
    QCoreApplication app(argc, argv);
    SecretsOutOfDumpsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SecretsOutOfDumps.moc"
