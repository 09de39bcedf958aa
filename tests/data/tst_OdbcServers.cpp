/*
 * Runs the tool's ODBC connection and PO table code against a PostgreSQL server and against
 * loopback ports that the tests open themselves. Tests that need PostgreSQL skip when no port is
 * given. Those with tables of their own recreate a database through admin, on a separate
 * connection; usePostgres then stores the driver and the settings, and ScopedDB or DBOpen connects
 * the shared gCon() with them. Settings written by one test stay for the next, while cleanup
 * closes gCon() and resets the driver and the timeout cap.
 */
#include "StoredForms.h"
#include "TestDb.h"
#include "data/DemoDatabase.h"
#include "data/POTables.h"
#include "sheet/HeaderCellMap.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/DateValue.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The ODBC path against real servers: PostgreSQL through psqlODBC (started by
// scripts/test on loopback), and FreeTDS against ports that refuse or never answer.
class OdbcServersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Zero stands for no server: an unset or non-numeric TAVLO_PG_PORT gives it, and the
    // PostgreSQL tests or parts of tests then do not run.
    int m_pgPort = 0;

    // Runs one statement as the postgres role in the postgres database, apart from gCon().
    // Dropping a test database needs such a connection, because PostgreSQL refuses to drop the
    // database a session is connected to. A failure is logged here with the server's words, since
    // the caller's QVERIFY would show only that something failed.
    static Status admin(const QString& sql) {
        Connection c;
        c.setProvider("SQLOLEDB");
        c.setOdbcDriverForTesting("PostgreSQL Unicode");
        c.setProperty("Data Source", "127.0.0.1," + qEnvironmentVariable("TAVLO_PG_PORT"));
        c.setProperty("Initial Catalog", "postgres");
        c.setProperty("USER ID", "postgres");
        c.setProperty("Password", qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD"));
        Status s = c.open();
        if (s) {
            s = c.execute(sql);
        }
        if (!s) {
            qWarning() << "admin:" << sql << s.number() << s.description();
        }
        return s;
    }

    // Stores the driver and the settings but opens nothing: the caller's next ScopedDB or DBOpen
    // connects with them.
    void usePostgres(const QString& user, const QString& password,
                     const QString& database = QStringLiteral("tavlo_test")) {
        gCon().setOdbcDriverForTesting("PostgreSQL Unicode");
        QVERIFY(WriteSetting("SERVER", "NAME", QStringLiteral("127.0.0.1,%1").arg(m_pgPort)));
        QVERIFY(WriteSetting("DATABASE", "DBNAME", database));
        QVERIFY(WriteSetting("SERVER", "USERID", user));
        QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
    }

private slots:
    void initTestCase() {
        // Built once and kept for the whole class, because the settings the tests write go to its
        // directory. Its SQLite file is not used here, as no test calls useSqlite.
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-odbc"));
        m_pgPort = qEnvironmentVariableIntValue("TAVLO_PG_PORT");
    }
    void cleanup() {
        DBClose();
        // The override sits on the shared connection, so without this a PostgreSQL test would
        // leave its driver to the FreeTDS tests after it. Qt Test calls cleanup after a failed or
        // skipped test too.
        gCon().setOdbcDriverForTesting("FreeTDS");
        Connection::setLoginTimeoutCapForTesting(0);
    }

    // Takes a few orders through the table operations as an ordinary role that owns its database:
    // create, fill, list customers, search, read lines, stream, mark and unmark.
    void tableOperationsWorkOverOdbc() {
        if (m_pgPort == 0) {
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        }
        // The database goes before the role, since PostgreSQL does not drop a role that still owns
        // one. IF EXISTS covers both the first run and a run that left them behind.
        QVERIFY(admin("DROP DATABASE IF EXISTS tavlo_test"));
        QVERIFY(admin("DROP ROLE IF EXISTS tavlo_user"));
        // A password that would add attributes if it were pasted into the connection string.
        const QString password = QStringLiteral("p;w=d'x;DATABASE=postgres;日本語");
        // CREATE ROLE takes the password as an SQL literal, not as a parameter, so its quote is
        // doubled: d'x becomes d''x. The connection settings get the password unchanged.
        QString quoted = password;
        quoted.replace("'", "''");
        QVERIFY(admin("CREATE ROLE tavlo_user LOGIN PASSWORD '" + quoted + "'"));
        QVERIFY(admin("CREATE DATABASE tavlo_test OWNER tavlo_user ENCODING 'UTF8'"));
        usePostgres("tavlo_user", password);
        {
            ScopedDB db;
            QVERIFY2(db.isOk(), qPrintable(db.status().description()));
            // Unquoted names fold to lower case on this server; reading by name must cope.
            QVERIFY(gCon().execute(
                "CREATE TABLE TBL_PO_H (PO番号 varchar(20), PO発行日 date, 得意先CD varchar(10), "
                "得意先名 varchar(40), 納品先名 varchar(40), 請求先CD varchar(10), 請求先名 "
                "varchar(40), "
                "発注元担当者CD varchar(10), 発注元担当者名 varchar(20), 客先契約番号 varchar(20), "
                "運賃請求 numeric(18,4), 伝票抽出 int)"));
            QVERIFY(gCon().execute("CREATE TABLE TBL_PO_M (PO番号 varchar(20), PO行 int, 数量 "
                                   "numeric(18,4), 下代 numeric(18,4), 品名1 varchar(40))"));
            // Q2 goes in before Q1, so the order Q1, Q2 expected below cannot be the order of
            // insertion. The flags cover 0, NULL and 1: the first two count as not extracted, the
            // last as extracted.
            const QVariantList rows[] = {
                {"Q2", "2026-12-02", "C1", "日本語顧客", 0},
                {"Q1", "2026-12-01", "C1", "日本語顧客", QVariant()},
                {"Q3", "2026-12-03", "C1", "日本語顧客", 1},
            };
            for (const auto& r : rows) {
                QVERIFY(
                    gCon().execute("INSERT INTO TBL_PO_H (PO番号, PO発行日, 得意先CD, 得意先名, "
                                   "伝票抽出, 運賃請求) VALUES (?, CAST(? AS date), ?, ?, ?, 0)",
                                   r));
            }
            for (int n : {2, 3, 1}) {
                QVERIFY(gCon().execute("INSERT INTO TBL_PO_M VALUES ('Q1', ?, "
                                       "99999999999999.9999, 1.2345, '品')",
                                       {n}));
            }
        }
        ScopedDB db;
        QVERIFY(db.isOk());
        // The password reached the server intact and did not switch the database.
        Recordset cur;
        QVERIFY(cur.open("SELECT current_database()", gCon()));
        QCOMPARE(fieldText(cur.valueAt(0)), QStringLiteral("tavlo_test"));
        cur.close();

        auto customers = POTables::customerList(gCon());
        QVERIFY2(customers, qPrintable(customers.error().description));
        // The three headers share one code and one name and must come back as a single customer.
        QCOMPARE(int(customers->size()), 1);
        QCOMPARE(customers->front().name, QStringLiteral("日本語顧客"));

        QStringList found;
        QVERIFY(POTables::searchPOs(gCon(), "C1", "日本語顧客", "2026/12/01", "2026/12/31",
                                    [&](const auto& c, const auto& r) {
                                        found << r.text(c.poNumber) + "@" + r.text(c.issueDate);
                                    }));
        // Q3 lies inside the date range too, but its flag of 1 keeps it out. Q1, whose flag is
        // NULL, is found just like Q2 with its 0.
        QCOMPARE(found, (QStringList{"Q1@2026/12/01", "Q2@2026/12/02"}));

        auto lines = POTables::readLines(gCon(), "Q1");
        QVERIFY(lines);
        QCOMPARE(int(lines->size()), 3);
        QCOMPARE(lines->at(0).text("PO行"), QStringLiteral("1"));
        // Exact digits, not a rounded double.
        QCOMPARE(lines->at(0).text("数量"), QStringLiteral("99999999999999.9999"));
        {
            // A stream over this driver goes through Qt SQL, with the same texts.
            const QString sql = "SELECT * FROM TBL_PO_H ORDER BY PO番号";
            // The texts read through Recordset are the reference that the stream's texts are
            // compared with, cell by cell in the same row order.
            Recordset rs;
            QVERIFY(rs.open(sql, gCon()));
            QStringList viaValues;
            while (!rs.eof()) {
                for (int i = 0; i < rs.columnCount(); ++i)
                    viaValues << fieldText(rs.valueAt(i));
                QVERIFY(rs.moveNext());
            }
            rs.close();
            RecordStream stream;
            QVERIFY(stream.open(sql, gCon()));
            QVERIFY(!stream.isDirect());
            const int issued = stream.columnIndex("PO発行日");
            QStringList viaStream, dates;
            while (!stream.eof()) {
                for (int i = 0; i < stream.columnCount(); ++i)
                    viaStream << QString::fromUtf8(stream.text(i));
                dates << QString::fromUtf8(stream.dateText(issued));
                QVERIFY(stream.moveNext());
            }
            QCOMPARE(viaStream, viaValues);
            // Three rows of twelve columns. Without this count, two empty lists would also compare
            // as equal.
            QCOMPARE(viaStream.size(), 3 * 12);
            QCOMPARE(dates, (QStringList{"2026/12/01", "2026/12/02", "2026/12/03"}));
        }

        auto h = POTables::readHeader(gCon(), "Q1");
        // Two questions in one line: whether the read worked, and whether it found a header for
        // this number.
        QVERIFY(h && h->has_value());
        // The INSERT above stored 運賃請求 as 0, which has to read as 無し.
        QCOMPARE(POCodes::freightCharge(h->value()).value(), QStringLiteral("無し"));

        // Marking must take Q1 out of the search and leave Q2 in it; unmarking must bring Q1 back.
        // The search is the measure here, not the stored flag, which was NULL to begin with.
        QVERIFY(POTables::markExtracted(gCon(), "Q1"));
        found.clear();
        QVERIFY(POTables::searchPOs(
            gCon(), "C1", "日本語顧客", "2026/12/01", "2026/12/31",
            [&](const auto& c, const auto& r) { found << r.text(c.poNumber); }));
        QCOMPARE(found, QStringList{"Q2"});

        const Result<bool> undone = POTables::unmarkExtracted(gCon(), "Q1");
        // The first test is that the call did not fail, the second is the bool it returned.
        QVERIFY(undone && *undone);
        found.clear();
        QVERIFY(POTables::searchPOs(
            gCon(), "C1", "日本語顧客", "2026/12/01", "2026/12/31",
            [&](const auto& c, const auto& r) { found << r.text(c.poNumber); }));
        QCOMPARE(found, (QStringList{"Q1", "Q2"}));
    }

    // The forms a server's date columns arrive in over ODBC, as PostgreSQL's date,
    // timestamp and timestamp(6) give them (a SQL Server's date, datetime and
    // datetime2): the search's last day counts whole, and the result list, the sheet's
    // date cells and the detail window's date all show the day only.
    void serverDateTypesGiveWholeDays_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("date") << "date";
        QTest::newRow("timestamp (datetime)") << "timestamp(3)";
        QTest::newRow("timestamp(6) (datetime2)") << "timestamp(6)";
    }
    void serverDateTypesGiveWholeDays() {
        if (m_pgPort == 0) {
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        }
        QFETCH(QString, type);
        // Runs once for each data row, as PO発行日 has another type each time and the table must be
        // made anew.
        QVERIFY(admin("DROP DATABASE IF EXISTS tavlo_dates"));
        QVERIFY(admin("CREATE DATABASE tavlo_dates ENCODING 'UTF8'"));
        usePostgres("postgres", qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD"), "tavlo_dates");
        {
            ScopedDB db;
            QVERIFY2(db.isOk(), qPrintable(db.status().description()));
            QStringList columns;
            // PO発行日 gets the type under test and the flag is an int; the remaining header columns
            // are plain text.
            for (const QString& c : DemoDatabase::headerColumns()) {
                columns << c + (c == "PO発行日"   ? " " + type
                                : c == "伝票抽出" ? QStringLiteral(" int")
                                                  : QStringLiteral(" varchar(40)"));
            }
            QVERIFY(gCon().execute("CREATE TABLE TBL_PO_H (" + columns.join(", ") + ")"));
            // The times sit at the edges of days. E2 is in the last milliseconds of the 15th, E3
            // is the first moment of the 16th and E4 is half a second before the 15th begins.
            // Neither .997 nor .5 needs more than three fraction digits, so timestamp(3) does not
            // round them into the next day. E5 is on the last day with a four-digit year, where an
            // upper bound of "the day after" would need five digits.
            const QStringList rows[] = {
                {"E1", "2026-12-15 10:30:00.123456"}, {"E2", "2026-12-15 23:59:59.997"},
                {"E3", "2026-12-16 00:00:00"},        {"E4", "2026-12-14 23:59:59.5"},
                {"E5", "9999-12-31 10:30:00"},
            };
            for (const auto& r : rows) {
                // The text becomes a timestamp(6) first, so the three types start from the same
                // moment. The second cast then shortens it: E2 turns into plain 2026-12-15 for
                // date.
                QVERIFY(gCon().execute("INSERT INTO TBL_PO_H (PO番号, PO発行日, 得意先CD, "
                                       "得意先名, 伝票抽出) VALUES (?, CAST(CAST(? AS "
                                       "timestamp(6)) AS " +
                                           type + "), 'C1', '顧客', 0)",
                                       {r[0], r[1]}));
            }
        }
        ScopedDB db;
        QVERIFY(db.isOk());
        const auto search = [&](const QString& from, const QString& to) {
            QStringList found;
            const Status s = POTables::searchPOs(
                gCon(), "C1", "顧客", from, to, [&](const auto& c, const auto& r) {
                    found << r.text(c.poNumber) + "@" + r.text(c.issueDate);
                });
            // On failure the error text takes the place of the result, so QCOMPARE prints the
            // reason beside the expected list.
            return s ? found : QStringList{s.description()};
        };
        // With the same day at both ends, E2 at 23:59:59.997 must be in and E3 at midnight out. A
        // last day taken as its midnight would lose E1 and E2 in the timestamp columns.
        QCOMPARE(search("2026/12/15", "2026/12/15"),
                 (QStringList{"E1@2026/12/15", "E2@2026/12/15"}));
        QCOMPARE(search("2026/12/14", "2026/12/14"), QStringList{"E4@2026/12/14"});
        QCOMPARE(search("2026/12/16", "9999/12/31"),
                 (QStringList{"E3@2026/12/16", "E5@9999/12/31"}));
        // The listing of a batch by customer bounds the same days, either end open.
        const auto listed = [&](const std::optional<QDate>& from, const std::optional<QDate>& to) {
            const auto r = POTables::unextractedPOsOf(gCon(), "C1", QString(), from, to);
            return r ? r->poNumbers : QStringList{r.error().description};
        };
        QCOMPARE(listed(QDate(2026, 12, 15), QDate(2026, 12, 15)), (QStringList{"E1", "E2"}));
        QCOMPARE(listed(std::nullopt, QDate(2026, 12, 14)), QStringList{"E4"});
        QCOMPARE(listed(QDate(2026, 12, 16), std::nullopt), (QStringList{"E3", "E5"}));
        // Naming the last possible day must select the same rows as the open end above, E5 with
        // its time of 10:30 included.
        QCOMPARE(listed(QDate(2026, 12, 16), QDate(9999, 12, 31)), (QStringList{"E3", "E5"}));

        const auto h = POTables::readHeader(gCon(), "E2");
        QVERIFY(h && h->has_value());
        const QVariant issued = (*h)->value("PO発行日");
        QCOMPARE(DateValue::read(issued), QDate(2026, 12, 15)); // the detail window's date
        QCOMPARE(fieldText(issued), QStringLiteral("2026/12/15"));
        const auto writes = headerCellWrites(**h, 1, 0, 1);
        QVERIFY2(writes, qPrintable(writes.error().description));
        QStringList dateCells;
        // Keeps the two date addresses and puts the sheet index in front: BC3 on sheet 0 gives
        // 0BC3=2026/12/15. As the whole list is compared, a second write to either address on
        // another sheet would fail as well.
        for (const CellWrite& w : *writes) {
            if (w.address == "BC3" || w.address == "AU11") {
                dateCells << QString::number(w.sheet) + w.address + "=" + w.value.text;
            }
        }
        QCOMPARE(dateCells, (QStringList{"0BC3=2026/12/15", "1AU11=2026/12/15"}));
    }

    // Text columns on this server, as another system may have made them: the searches
    // select by the day and the flag the list and the sheet read, not by the text, and
    // the server parses no text it could refuse (a failed cast would fail the search).
    void textDatesAndFlagsReadAsTheListReadsThem() {
        if (m_pgPort == 0) {
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        }
        QVERIFY(admin("DROP DATABASE IF EXISTS tavlo_forms"));
        QVERIFY(admin("CREATE DATABASE tavlo_forms ENCODING 'UTF8'"));
        usePostgres("postgres", qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD"), "tavlo_forms");
        {
            ScopedDB db;
            QVERIFY2(db.isOk(), qPrintable(db.status().description()));
            // Checked before any data goes in, so that a mismatch further down is not put down to
            // a server taken for another kind.
            QCOMPARE(gCon().serverKind(), ServerKind::PostgreSql);
            QStringList columns;
            // All columns are text, the date and the flag included, so the server's types give the
            // search no help.
            for (const QString& c : DemoDatabase::headerColumns()) {
                columns << c + " varchar(40)";
            }
            QVERIFY(gCon().execute("CREATE TABLE TBL_PO_H (" + columns.join(", ") + ")"));
            const QString insert = "INSERT INTO TBL_PO_H (PO番号, 得意先CD, 得意先名, PO発行日, "
                                   "伝票抽出) VALUES (?, ?, ?, ?, ?)";
            for (const auto& c : StoredForms::kIssueDates) {
                // These rows share one customer and the flag "0", which leaves the stored date as
                // the only thing that decides whether a range finds them.
                QVERIFY(gCon().execute(insert, {c.po, StoredForms::kDatesCode,
                                                StoredForms::kDatesName, c.stored, "0"}));
            }
            for (const auto& f : StoredForms::kFlags) {
                // The PO number doubles as customer code, so flagMismatches can search for each
                // flag by itself. The date lies within the range of 2026/12/01 to 2026/12/31 it
                // asks for. toString gives the text column a text, the integer 2 as "2". The
                // customer name is a null that still carries the string type.
                QVERIFY(
                    gCon().execute(insert, {f.po, f.po, QVariant(QMetaType::fromType<QString>()),
                                            "2026-12-10", f.stored.toString()}));
            }
        }
        QStringList wrong = StoredForms::issueDateMismatches();
        // The helper returns one text for each disagreement, and joining them shows them all in
        // one failure.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        wrong = StoredForms::flagMismatches();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    void wrongPasswordIsRefusedWithoutShowingIt() {
        if (m_pgPort == 0) {
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        }
        // The role and the default database tavlo_test are those made by
        // tableOperationsWorkOverOdbc, which Qt Test runs earlier because slots run in the order
        // of their declaration.
        usePostgres("tavlo_user", "geheim-falsch");
        const Status s = DBOpen();
        QVERIFY(!s);
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(!s.description().contains("geheim-falsch"));
    }

    // The driver's words come through as the driver wrote them, whatever the password:
    // a one-letter password or one that is a word of the message changes nothing in it.
    void driverMessagesAreTheDriversWhateverThePassword_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("password");
        const struct {
            const char* driver;
            const char* failure;
            QStringList passwords;
        } cases[] = {
            {"PostgreSQL Unicode", "wrong password", {"a", "e", "password", "connection", "user"}},
            {"PostgreSQL Unicode", "closed port", {"a", "t", "server", "refused"}},
            {"FreeTDS", "closed port", {"a", "t", "connect", "data source", "Unable", "Server"}},
            {"FreeTDS", "silent listener", {"e", "expired"}},
        };
        // Each password becomes a row of its own, 17 in all, named after the driver, the failure
        // and the password.
        for (const auto& c : cases) {
            for (const QString& pw : c.passwords) {
                QTest::addRow("%s, %s, password \"%s\"", c.driver, c.failure, qPrintable(pw))
                    << c.driver << c.failure << pw;
            }
        }
    }

    // Fails the same login twice, once with the password under test and once with a neutral one,
    // and requires the same error number and text from both.
    void driverMessagesAreTheDriversWhateverThePassword() {
        QFETCH(QString, driver);
        QFETCH(QString, failure);
        QFETCH(QString, password);
        const bool postgres = driver.startsWith("PostgreSQL");
        if (postgres && m_pgPort == 0) {
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        }
        // Declared out here so that for the silent listener it still listens during both attempts.
        // For the closed port it serves only to have the system pick a free port, and is then
        // closed. For a wrong password it is not used, and the port stays PostgreSQL's.
        QTcpServer listener;
        quint16 port = static_cast<quint16>(m_pgPort);
        if (failure != "wrong password") {
            QVERIFY(listener.listen(QHostAddress::LocalHost));
            port = listener.serverPort();
            if (failure == "closed port") {
                listener.close();
            }
        }
        // The silent listener never answers, so each of the two attempts lasts until the login
        // timeout. The cap keeps that short.
        Connection::setLoginTimeoutCapForTesting(1);
        // Each call makes a new Connection, so the two logins differ in nothing but the password.
        auto attempt = [&](const QString& pw) {
            Connection c;
            c.setOdbcDriverForTesting(driver);
            c.setProvider("SQLOLEDB");
            c.setProperty("Data Source", QStringLiteral("127.0.0.1,%1").arg(port));
            c.setProperty("Initial Catalog", postgres ? "postgres" : "PO");
            c.setProperty("USER ID", postgres ? "postgres" : "sa");
            c.setProperty("Password", pw);
            return c.open();
        };
        const Status s = attempt(password);
        const Status plain = attempt(QStringLiteral("Zq-9-neutral"));
        QVERIFY(!s && !plain);
        QCOMPARE(s.number(), plain.number());
        // If the password were masked in the message, the password "a" would change every a in it,
        // and the two texts would differ.
        QCOMPARE(s.description(), plain.description());
        QVERIFY(!s.description().isEmpty());
        // Looks for a mask, for pieces of the connection string and for the neutral password.
        // Checking plain is enough, as s was just found to have the same text.
        for (const char* never : {"***", "PWD", "DRIVER=", "Zq-9-neutral"}) {
            QVERIFY2(!plain.description().contains(never), qPrintable(plain.description()));
        }
    }

    // FreeTDS writes every connection string it gets, password and all, to the file
    // TDSDUMP names; psqlODBC keeps a log of its own where odbcinst.ini asks for one.
    void loginsReachNoDriverLog() {
        QTemporaryDir dir;
        const QString dump = dir.path() + "/freetds.log";
        // Set before the first login, because FreeTDS takes the name of its dump file from the
        // environment.
        qputenv("TDSDUMP", QFile::encodeName(dump));
        qputenv("TDSDUMPCONFIG", QFile::encodeName(dir.path() + "/freetds-config.log"));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The system picked this port and it is free again after close, so a login to it is
        // refused instead of left waiting.
        const quint16 closed = probe.serverPort();
        probe.close();
        const QString password = QStringLiteral("Log-Geheim-4711-Zx");
        QVERIFY(WriteSetting("SERVER", "NAME", QStringLiteral("127.0.0.1,%1").arg(closed)));
        QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
        // The log opens during the first login; from the second on it gets them whole.
        QVERIFY(!DBOpen());
        QVERIFY(!DBOpen());
        if (m_pgPort != 0) {
            usePostgres("postgres", password);
            // usePostgres has just stored its default, tavlo_test. The postgres database is there
            // whether or not another test has created that one.
            QVERIFY(WriteSetting("DATABASE", "DBNAME", "postgres"));
            QVERIFY(!DBOpen());
            QVERIFY(WriteSetting("SERVER", "PASSWORD",
                                 qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD")));
            // After the refused login comes one that succeeds, so psqlODBC has handled both kinds
            // by the time its log is read.
            QVERIFY(DBOpen());
            DBClose();
        }
        // Taken back before the files are read, so that the tests after this one do not ask for a
        // dump.
        qunsetenv("TDSDUMP");
        qunsetenv("TDSDUMPCONFIG");
        QStringList logs = QDir(dir.path()).entryList(QDir::Files);
        // entryList returns bare names. They become full paths here, so the loop below can open
        // them together with the logs from the system's temporary directory. With no log written,
        // the list is empty and there is nothing to search.
        for (QString& log : logs) {
            log = dir.filePath(log);
        }
        // psqlODBC's own log, where odbcinst.ini switches it on (Debian's does).
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QDir tmp(QDir::tempPath());
        // The temporary directory is shared, so the pattern asks for this program's name and for
        // this process's id at the end.
        for (const QString& log :
             tmp.entryList({"psqlodbc_" + exe + "_*" + QString::number(getpid()) + ".log"})) {
            logs << tmp.filePath(log);
        }
        for (const QString& log : logs) {
            QFile f(log);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(log));
            // The admin password is looked for with a brace before it, the way a braced value
            // begins in a connection string. The same word elsewhere in the log does not count.
            QVERIFY2(!bytes.contains(
                         qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD").toUtf8().prepend('{')),
                     qPrintable(log));
        }
    }

    void braceInAValueIsRefusedBeforeConnecting() {
        QVERIFY(WriteSetting("SERVER", "NAME", "127.0.0.1,1"));
        // Refused when stored; one stored in clear by an earlier installation is refused
        // when connecting.
        QCOMPARE(WriteSetting("SERVER", "PASSWORD", "ab}c;DATABASE=x").number(),
                 ErrorCode::ConnectionValue);
        // WriteSetting does not take the value itself, so a harmless one creates the PASSWORD
        // line, which is then replaced in the file by hand.
        QVERIFY(WriteSetting("SERVER", "PASSWORD", "placeholder"));
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The search starts at the line break, so a key that merely ends in PASSWORD does not
        // match, and adding 1 moves on to the P. If the key is missing, -1 + 1 gives 0, which the
        // next check refuses.
        const qsizetype at = bytes.indexOf("\nPASSWORD=") + 1;
        QVERIFY(at > 0);
        // Replaces the text from the key up to the next line break and keeps the break, so the
        // following line stays whole.
        bytes.replace(at, bytes.indexOf('\n', at) - at, "PASSWORD=\"ab}c;DATABASE=x\"");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        // Shows that the edited line is read back as it stands, so the refusal below comes from
        // connecting and not from reading the setting.
        QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("ab}c;DATABASE=x"));
        const Status s = DBOpen();
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::ConnectionValue);
        // The message has to name the setting at fault without repeating its value.
        QVERIFY(s.description().contains("パスワード"));
        QVERIFY(!s.description().contains("ab}c"));
    }

    // Compares the described string only; c is never opened. The comma in Data Source splits off
    // the port, so db.example,1433 gives SERVER=db.example;PORT=1433. Values holding a ; or = stay
    // whole inside braces, as in {販売;x}, and the password appears as ***.
    void freeTdsConnectionStringIsBracedAndTerminated() {
        Connection c;
        c.setProvider("SQLOLEDB");
        c.setProperty("Data Source", "db.example,1433");
        c.setProperty("Initial Catalog", "販売;x");
        c.setProperty("USER ID", "u=1");
        c.setProperty("Password", "secret");
        auto shown = c.describeOdbcConnection();
        QVERIFY(shown);
        QCOMPARE(shown.value(),
                 QStringLiteral("DRIVER={FreeTDS};SERVER=db.example;PORT=1433;DATABASE={販売;x};"
                                "UID={u=1};PWD=***;TDS_Version=7.4;ClientCharset=UTF-8;"));
        // The server name stands in the string without braces, so the ; in db;UID=sa would begin
        // an attribute of its own. A port that is no number, braces and a blank must be refused
        // too.
        for (const char* bad : {"db.example,notaport", "db;UID=sa", "db{x}", "db example"}) {
            c.setProperty("Data Source", bad);
            QVERIFY2(!c.describeOdbcConnection(), bad);
        }
        // A backslash with an instance name is accepted and stays in SERVER as written.
        c.setProperty("Data Source", "db.example\\SQLEXPRESS");
        QVERIFY(c.describeOdbcConnection().value().contains("SERVER=db.example\\SQLEXPRESS;"));
    }

    void closedPortFailsFastWithTheDriversError() {
        // A closed loopback port refuses the connection instead of leaving it unanswered, so this
        // test sets no timeout cap.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QVERIFY(WriteSetting("SERVER", "NAME", QStringLiteral("127.0.0.1,%1").arg(port)));
        QVERIFY(WriteSetting("SERVER", "PASSWORD", "pw"));
        const Status s = DBOpen();
        QVERIFY(!s);
        QVERIFY(s.number() != 0);
        QVERIFY(!s.description().isEmpty());
        QCOMPARE(gConnected, qint16(0));
    }

    void silentServerFailsAtTheLoginTimeout() {
        // Accepts TCP (the kernel's backlog does) and never says a word.
        QTcpServer silent;
        // The listener must live until DBOpen returns. Once closed, its port would refuse the
        // connection, and the timeout would not be reached.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Only the login timeout ends this wait, so the cap decides how long the test takes.
        Connection::setLoginTimeoutCapForTesting(2);
        QVERIFY(WriteSetting("SERVER", "NAME",
                             QStringLiteral("127.0.0.1,%1").arg(silent.serverPort())));
        const Status s = DBOpen();
        QVERIFY(!s);
        QCOMPARE(gConnected, qint16(0));
        QVERIFY2(!s.description().isEmpty(), "no description");
    }
};

// The tests need an application object, for applicationFilePath among others, but no GUI, so they
// run without a display.
QTEST_GUILESS_MAIN(OdbcServersTest)
#include "tst_OdbcServers.moc"
