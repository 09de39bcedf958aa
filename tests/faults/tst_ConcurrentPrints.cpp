#include "CupsPdfOutput.h"
#include "OfficeTestSupport.h"
#include "PgTestServer.h"
#include "data/DemoDatabase.h"
#include "app/SharedPrinting.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Log.h"
#include "shell/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <set>
#include <unistd.h>

// An office's desktops printing the same customer's POs at once: eight real accounts,
// made for the test, each with its own home, settings and office, run `tavlo print
// --customer CL --done` over the same 200 POs at the same moment, through the real
// CUPS queue TavloPDF (cups-pdf writes each account's jobs into its home), on one
// SQLite file and on PostgreSQL through ODBC. Every PO is printed exactly once and
// marked once, counted in the accounts' print histories, in CUPS's job list and in
// cups-pdf's output; no run hangs, all end within the bound. Then the same with one
// run killed (SIGKILL) while it holds a PO: the others print that PO, once, and go on.
//
// SQLite runs the real executable. PostgreSQL is reached through psqlODBC, which the
// executable only takes from a test's hook: there this program runs `tavlo print`
// itself (--as-tool), the executable's own command code with that one hook set.
class ConcurrentPrintsTest : public QObject {
    Q_OBJECT

public:
    explicit ConcurrentPrintsTest(QString tool) : m_tool(std::move(tool)) {}

private:
    static constexpr int kRuns = 8;
    static constexpr int kPOs = 200;
    // What all the runs of one round may take together, however the machine is loaded.
    static constexpr int kBoundMs = 420000;
    static constexpr const char* kQueue = "TavloPDF";

    QString m_tool;
    QTemporaryDir m_work;
    QString m_tag;
    QString m_group;
    QStringList m_users;
    QString m_bin;
    QString m_db;
    QString m_share;
    bool m_made = false;
    QString m_server;   // of the round under way
    int m_firstJob = 0; // the round's jobs come after it

    QString home(const QString& user) const { return m_work.filePath(user); }
    static QString po(int i) { return QStringLiteral("LD%1").arg(i, 4, 10, QLatin1Char('0')); }

    static bool run(const QString& program, const QStringList& args, const QByteArray& in = {}) {
        QProcess p;
        p.start(program, args);
        p.write(in);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            qWarning().noquote() << program << args.join(' ') << p.readAllStandardError();
            return false;
        }
        return true;
    }

    // The program as that account, in a session of its own: its own home and XDG
    // folders, no desktop, the group's umask. setpriv execs, so the process started is
    // the program itself and can be killed as such.
    void startAs(QProcess& p, const QString& user, const QString& program,
                 const QStringList& args) const {
        const QString h = home(user);
        const passwd* pw = getpwnam(QFile::encodeName(user).constData());
        QStringList full{"--reuid=" + QString::number(pw->pw_uid),
                         "--regid=" + QString::number(pw->pw_gid),
                         "--init-groups",
                         "--",
                         "env",
                         "-i",
                         "PATH=/usr/bin:/bin",
                         "LC_ALL=C.UTF-8",
                         "HOME=" + h,
                         "USER=" + user,
                         "LOGNAME=" + user,
                         "XDG_CONFIG_HOME=" + h + "/config",
                         "XDG_CACHE_HOME=" + h + "/cache",
                         "XDG_DATA_HOME=" + h + "/data",
                         "XDG_STATE_HOME=" + h + "/state",
                         "XDG_CONFIG_DIRS=" + h + "/no-system",
                         "TMPDIR=" + h,
                         "sh",
                         "-c",
                         "umask 002; exec \"$@\"",
                         "sh",
                         program};
        p.start(QStringLiteral("setpriv"), full + args);
    }
    bool as(const QString& user, const QStringList& args, const QByteArray& in = {}) const {
        QProcess p;
        startAs(p, user, m_bin + "/tavlo", args);
        p.write(in);
        p.closeWriteChannel();
        const bool ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning().noquote() << user << args.join(' ') << p.readAllStandardError();
        return ok;
    }

    // The POs of customer CL, all to be printed, through a connection of the test's.
    static Status fillPOs(Connection& con) {
        if (Status s = con.execute("DELETE FROM TBL_PO_H"); !s)
            return s;
        if (Status s = con.execute("DELETE FROM TBL_PO_M"); !s)
            return s;
        for (int i = 1; i <= kPOs; ++i) {
            if (Status s =
                    con.execute("INSERT INTO TBL_PO_H (PO番号, PO発行日, 得意先CD, 得意先名, "
                                "発注先名, 運賃請求, ロス率, ロス請求の有無, 伝票抽出) "
                                "VALUES (?, ?, 'CL', '負荷試験', '発注先', 0, 1, 0, 0)",
                                {po(i), QDate(2026, 12, 1 + i % 28)});
                !s)
                return s;
            if (Status s = con.execute("INSERT INTO TBL_PO_M (PO番号, PO行, 商品CD, 品名1, 数量, "
                                       "下代) VALUES (?, 1, 'P1', '品', 1, 2.5)",
                                       {po(i)});
                !s)
                return s;
        }
        return Status::ok();
    }
    static Status openSqlite(Connection& con, const QString& path) {
        con.setProvider("SQLOLEDB");
        con.setProperty("Data Source", "sqlite:" + path);
        return con.open();
    }
    static Status openPostgres(Connection& con) {
        con.setProvider("SQLOLEDB");
        con.setOdbcDriverForTesting(PgTestServer::kDriver);
        con.setProperty("Data Source", QStringLiteral("127.0.0.1,%1").arg(PgTestServer::port()));
        con.setProperty("Initial Catalog", "tavlo_load");
        con.setProperty("USER ID", "tavlo_load");
        con.setProperty("Password", "load-pw");
        return con.open();
    }
    Status openServer(Connection& con, const QString& server) const {
        return server == QLatin1String("sqlite") ? openSqlite(con, m_db) : openPostgres(con);
    }

    // The database, the accounts' settings and outputs, ready for a round.
    void prepare(const QString& server) {
        if (server == QLatin1String("postgres")) {
            QVERIFY(PgTestServer::admin("DROP DATABASE IF EXISTS tavlo_load WITH (FORCE)"));
            QVERIFY(PgTestServer::admin("DROP ROLE IF EXISTS tavlo_load"));
            QVERIFY(PgTestServer::admin("CREATE ROLE tavlo_load LOGIN PASSWORD 'load-pw'"));
            QVERIFY(PgTestServer::createPODatabase("tavlo_load", "tavlo_load"));
        }
        {
            Connection con;
            QVERIFY(openServer(con, server));
            QVERIFY(con.beginWrite());
            QVERIFY(fillPOs(con));
            QVERIFY(con.commit());
        }
        QDir(m_share).removeRecursively();
        QVERIFY(QDir().mkpath(m_share));
        QVERIFY(run("chgrp", {m_group, m_share}) && run("chmod", {"2775", m_share}));
        for (const QString& user : std::as_const(m_users)) {
            QFile::remove(home(user) + "/state/tavlo/history.jsonl");
            QDir(home(user) + "/PDF").removeRecursively();
            if (server == QLatin1String("sqlite")) {
                QVERIFY(as(user, {"settings", "set", "SERVER", "NAME", "sqlite:" + m_db}));
                QVERIFY(as(user, {"settings", "set", "DATABASE", "DBNAME", ""}));
            } else {
                QVERIFY(as(user, {"settings", "set", "SERVER", "NAME",
                                  QStringLiteral("127.0.0.1,%1").arg(PgTestServer::port())}));
                QVERIFY(as(user, {"settings", "set", "DATABASE", "DBNAME", "tavlo_load"}));
                QVERIFY(as(user, {"settings", "set", "SERVER", "USERID", "tavlo_load"}));
                QVERIFY(as(user, {"settings", "set", "SERVER", "PASSWORD"}, "load-pw\n"));
            }
            QVERIFY(as(user, {"settings", "set", "DIRSET", "POPATH", m_share}));
            QVERIFY(as(user, {"settings", "set", "PRINTER", "Defprinter", kQueue}));
        }
    }

    // The highest job id CUPS knows now: the round's jobs come after it.
    static int lastJobId() {
        int last = 0;
        for (const auto& [id, user] : jobs())
            last = std::max(last, id);
        return last;
    }
    // Every job of the queue CUPS still lists, completed or not: id and owner.
    static std::map<int, QString> jobs() {
        QProcess p;
        p.start("lpstat", {"-W", "all", "-o", kQueue});
        p.waitForFinished(30000);
        std::map<int, QString> out;
        static const QRegularExpression line(QStringLiteral("^\\S+-(\\d+)\\s+(\\S+)"));
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (const auto m = line.match(l); m.hasMatch())
                out[m.captured(1).toInt()] = m.captured(2);
        return out;
    }
    std::map<int, QString> jobsOfTheRound(int after) const {
        std::map<int, QString> out;
        for (const auto& [id, user] : jobs())
            if (id > after && m_users.contains(user))
                out[id] = user;
        return out;
    }

    // What a round did, counted from each of its three witnesses.
    struct Counts {
        std::map<QString, int> printed; // history lines with a job, per PO
        std::map<QString, int> marked;  // history lines that marked, per PO
        std::set<int> historyJobs;
        std::map<QString, int> pdfs; // cups-pdf's output files, per PO
        int skippedHeld = 0;
        int foundExtracted = 0;
    };
    Counts count() const {
        Counts c;
        static const QRegularExpression stem(QStringLiteral("^(LD\\d{4})"));
        for (const QString& user : m_users) {
            QFile f(home(user) + "/state/tavlo/history.jsonl");
            if (f.open(QIODevice::ReadOnly))
                while (!f.atEnd()) {
                    const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
                    const QString p = o["po"].toString();
                    if (!o["job"].isNull()) {
                        ++c.printed[p];
                        c.historyJobs.insert(o["job"].toInt());
                    }
                    c.marked[p] += o["marked"].toBool() ? 1 : 0;
                    c.skippedHeld += o["skipped"].toString() == "held" ? 1 : 0;
                    c.foundExtracted += o["skipped"].toString() == "extracted" ? 1 : 0;
                }
            for (const QString& name : QDir(home(user) + "/PDF").entryList({"*.pdf"}, QDir::Files))
                if (const auto m = stem.match(name); m.hasMatch())
                    ++c.pdfs[m.captured(1)];
        }
        return c;
    }

    // Whether some run holds a PO now: SQLite's write lock is taken, or PostgreSQL has
    // a transaction holding rows of the header table.
    bool somePOHeld(const QString& server) const {
        Connection con;
        if (server == QLatin1String("sqlite")) {
            con.setConnectionTimeout(0);
            if (!openSqlite(con, m_db))
                return false;
            if (con.beginWrite()) {
                con.rollback().ignore(); // a probe: nothing was written
                return false;
            }
            return true;
        }
        if (!openPostgres(con))
            return false;
        Recordset rs;
        return rs.open("SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                       "WHERE c.relname = 'tbl_po_h' AND l.mode = 'RowShareLock' AND l.pid <> "
                       "pg_backend_pid()",
                       con) &&
               !rs.eof() && rs.valueAt(0).toInt() > 0;
    }

    struct Round {
        Round() : runs(kRuns), endedMs(kRuns) { clock.start(); }
        std::vector<std::unique_ptr<QProcess>> runs;
        QElapsedTimer clock;
        std::vector<qint64> endedMs;
    };
    void start(Round& round, int index, const QString& server) const {
        auto p = std::make_unique<QProcess>();
        const QStringList print{"print", "--customer", "CL", "--done"};
        if (server == QLatin1String("sqlite"))
            startAs(*p, m_users[index], m_bin + "/tavlo", print);
        else
            startAs(*p, m_users[index], m_bin + "/tavlo-pg", QStringList{"--as-tool"} + print);
        QVERIFY(p->waitForStarted(10000));
        // Its progress is looked for on the error output.
        p->setReadChannel(QProcess::StandardError);
        round.runs[size_t(index)] = std::move(p);
    }
    // Waits for every run within the bound; the ones still running then are killed.
    bool finish(Round& round) const {
        const QDeadlineTimer deadline(kBoundMs);
        bool allEnded = true;
        for (size_t i = 0; i < round.runs.size(); ++i) {
            QProcess& p = *round.runs[i];
            if (p.state() != QProcess::NotRunning &&
                !p.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
                allEnded = false;
                p.kill();
                p.waitForFinished(10000);
            }
            round.endedMs[i] = round.clock.elapsed();
        }
        return allEnded;
    }

    // Every run from the first given on ended by itself with status 0; the time the
    // last of them took is logged.
    void verifyRunsEnded(const Round& round, int first, const QString& what) const {
        for (int i = first; i < kRuns; ++i) {
            QProcess& p = *round.runs[size_t(i)];
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     qPrintable(m_users[i] + ": " + p.readAllStandardError().right(2000)));
        }
        qInfo().noquote() << QStringLiteral("%1: the runs ended after %2 s (the last)")
                                 .arg(what)
                                 .arg(*std::max_element(round.endedMs.begin() + first,
                                                        round.endedMs.end()) /
                                      1000.0);
    }

    void verifyEveryPOPrintedOnce(const QString& server, int firstJob) const {
        QVERIFY2(CupsPdfOutput::waitForQueue(kQueue, 300000), "the queue did not finish");
        const Counts c = count();
        const std::map<int, QString> cups = jobsOfTheRound(firstJob);
        QStringList wrong;
        for (int i = 1; i <= kPOs; ++i) {
            const QString p = po(i);
            const auto of = [&](const std::map<QString, int>& m) {
                const auto it = m.find(p);
                return it == m.end() ? 0 : it->second;
            };
            if (of(c.printed) != 1 || of(c.marked) != 1 || of(c.pdfs) != 1)
                wrong << QStringLiteral("%1: printed %2, marked %3, cups-pdf files %4")
                             .arg(p)
                             .arg(of(c.printed))
                             .arg(of(c.marked))
                             .arg(of(c.pdfs));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        // CUPS got one job for each print the histories tell of, and no other.
        std::set<int> cupsIds;
        for (const auto& [id, user] : cups)
            cupsIds.insert(id);
        QCOMPARE(int(cups.size()), kPOs);
        QVERIFY(cupsIds == c.historyJobs);
        Connection con;
        QVERIFY(openServer(con, server));
        Recordset rs;
        QVERIFY(rs.open("SELECT COUNT(*) FROM TBL_PO_H WHERE 伝票抽出 = 1", con));
        QCOMPARE(rs.valueAt(0).toInt(), kPOs);
        qInfo().noquote() << QStringLiteral("%1: %2 prints, %3 POs found extracted by the "
                                            "other runs, %4 skipped as held")
                                 .arg(server)
                                 .arg(c.historyJobs.size())
                                 .arg(c.foundExtracted)
                                 .arg(c.skippedHeld);
    }

private slots:
    void initTestCase() {
        if (::getuid() != 0)
            QSKIP("making accounts needs root");
        QVERIFY(m_work.isValid());
        QVERIFY(QFile::setPermissions(m_work.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadGroup |
                                                         QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::ExeOther));
        m_tag = QStringLiteral("tvc%1").arg(::getpid());
        m_group = m_tag + "-office";
        QVERIFY(run("groupadd", {"--system", m_group}));
        m_made = true;
        for (int i = 1; i <= kRuns; ++i) {
            const QString user = QStringLiteral("%1-%2").arg(m_tag).arg(i);
            QVERIFY(
                run("useradd", {"--system", "--no-create-home", "--home-dir", home(user), "--shell",
                                "/usr/sbin/nologin", "--user-group", "--groups", m_group, user}));
            m_users << user;
            QVERIFY(QDir().mkpath(home(user)));
            QVERIFY(run("chown", {user + ":", home(user)}) && run("chmod", {"0700", home(user)}));
        }
        // The tool and its template where the accounts reach them.
        m_bin = m_work.filePath("bin");
        QVERIFY(QDir().mkpath(m_bin + "/XLSDEF"));
        QVERIFY(QFile::copy(m_tool, m_bin + "/tavlo"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), m_bin + "/tavlo-pg"));
        QVERIFY(QFile::copy(TAVLO_TEMPLATE, m_bin + "/XLSDEF/MST_PO.xls"));
        QVERIFY(run("chmod", {"-R", "a+rX", m_bin}));
        // The office's database file and sheet folder, both the group's.
        const QString dbDir = m_work.filePath("db");
        QVERIFY(QDir().mkpath(dbDir));
        m_db = dbDir + "/office.db";
        QVERIFY(DemoDatabase::createSchema(m_db));
        QVERIFY(run("chgrp", {"-R", m_group, dbDir}) && run("chmod", {"2775", dbDir}) &&
                run("chmod", {"0664", m_db}));
        m_share = m_work.filePath("share");
    }
    void cleanupTestCase() {
        if (!m_made)
            return;
        for (const QString& user : std::as_const(m_users)) {
            QDir(home(user) + "/PDF").removeRecursively();
            // With the account goes its own group.
            run("userdel", {"-f", user});
        }
        run("groupdel", {m_group});
        if (PgTestServer::port() != 0) {
            // Left for the next round to drop, should the server refuse now.
            PgTestServer::admin("DROP DATABASE IF EXISTS tavlo_load WITH (FORCE)").ignore();
            PgTestServer::admin("DROP ROLE IF EXISTS tavlo_load").ignore();
        }
    }

    // Each round on the server its data row names, made ready afresh.
    void init() {
        m_server = QString::fromLatin1(QTest::currentDataTag());
        if (m_server == QLatin1String("postgres") && PgTestServer::port() == 0)
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        prepare(m_server);
        m_firstJob = lastJobId();
    }

    void eightRunsPrintEachPOOnce_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }
    void eightRunsPrintEachPOOnce() {
        const QString server = m_server;
        const int firstJob = m_firstJob;
        Round round;
        for (int i = 0; i < kRuns; ++i)
            start(round, i, server);
        QVERIFY2(finish(round), "a run did not end within the bound");
        verifyRunsEnded(round, 0, server + QStringLiteral(", eight runs"));
        verifyEveryPOPrintedOnce(server, firstJob);
    }

    // One run killed while it holds its first PO, nothing printed yet, the others
    // waiting for that PO: the server lets go of it with the run's connection, another
    // run prints it, once, and every run left ends within the bound. (The run is
    // stopped the moment it is seen holding, so that the kill finds it inside the
    // hold before its print; a run killed between its print and its commit would
    // leave a printed PO unmarked, to be printed again.)
    void aRunKilledWhileHoldingAPOLeavesItToTheOthers_data() { eightRunsPrintEachPOOnce_data(); }
    void aRunKilledWhileHoldingAPOLeavesItToTheOthers() {
        const QString server = m_server;
        const int firstJob = m_firstJob;
        Round round;
        start(round, 0, server);
        const pid_t victim = pid_t(round.runs[0]->processId());
        QDeadlineTimer held(60000);
        while (!somePOHeld(server) && !held.hasExpired())
            QThread::msleep(10);
        QVERIFY2(!held.hasExpired(), "the first run never held a PO");
        QVERIFY(::kill(victim, SIGSTOP) == 0);
        QVERIFY(jobsOfTheRound(firstJob).empty());
        for (int i = 1; i < kRuns; ++i)
            start(round, i, server);
        // The others have listed the POs and wait for the held one.
        QDeadlineTimer listed(30000);
        for (int i = 1; i < kRuns; ++i)
            while (!round.runs[size_t(i)]->peek(1 << 16).contains("1 / ") && !listed.hasExpired())
                round.runs[size_t(i)]->waitForReadyRead(50);
        QVERIFY(!listed.hasExpired());
        QThread::msleep(500);
        QVERIFY(somePOHeld(server));
        QVERIFY(jobsOfTheRound(firstJob).empty());
        QVERIFY(::kill(victim, SIGKILL) == 0);
        QVERIFY(round.runs[0]->waitForFinished(10000));
        QCOMPARE(round.runs[0]->exitStatus(), QProcess::CrashExit);
        QVERIFY2(finish(round), "a run did not end within the bound");
        verifyRunsEnded(round, 1, server + QStringLiteral(", one run killed"));
        // The killed run's office went with it.
        QDeadlineTimer gone(15000);
        while (!OfficeTestSupport::processesNaming(QFile::encodeName(home(m_users[0]))).isEmpty() &&
               !gone.hasExpired())
            QThread::msleep(100);
        QVERIFY(OfficeTestSupport::processesNaming(QFile::encodeName(home(m_users[0]))).isEmpty());
        verifyEveryPOPrintedOnce(server, firstJob);
    }
};

namespace {

// `tavlo print` as the executable runs it, on psqlODBC.
int runAsTool(int argc, char** argv) {
    int code = 2;
    {
        QCoreApplication app(argc, argv);
        InitGlobals(QStringLiteral("tavlo"));
        QuietLogsForCommandLine();
        TerminationSignals::install(false);
        gCon().setOdbcDriverForTesting(QString::fromLatin1(PgTestServer::kDriver));
        QFile errFile;
        errFile.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
        QTextStream err(&errFile);
        QTextStream out(stdout);
        const QStringList args = app.arguments().mid(2);
        if (args.value(0) == QLatin1String("print"))
            code = RunPrintCommand(args.mid(1), out, err);
    }
    TerminationSignals::endByReceivedSignal();
    return code;
}

} // namespace

// The first argument is the tool (or --as-tool and a command); the rest go to the
// test framework.
int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--as-tool") == 0)
        return runAsTool(argc, argv);
    QCoreApplication app(argc, argv);
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    ConcurrentPrintsTest test(tool);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, int(rest.size()), rest.data());
}
#include "tst_ConcurrentPrints.moc"
