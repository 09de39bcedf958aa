#include "PgTestServer.h"
#include "TestDb.h"
#include "data/POHold.h"
#include "data/POTables.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;

// Holding a PO for a run that prints and marks it, on each kind of server the tests
// reach: a SQLite file, and PostgreSQL through ODBC (the server of
// scripts/start-postgres.sh). Another run is another connection of the same settings,
// holding and extracting as the tool's own holds do.
class POHoldTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    bool m_pgReady = false;

    // Whether the server of the current data row is there to be tested.
    bool serverMissing() const {
        QFETCH_GLOBAL(QString, server);
        return server == QLatin1String("postgres") && !m_pgReady;
    }
    // Points the tool at the server of the current data row, with an empty table.
    void useServer() {
        QFETCH_GLOBAL(QString, server);
        if (server == QLatin1String("postgres")) {
            QVERIFY(PgTestServer::use("tavlo_hold", "tavlo_hold", "hold-pw"));
        } else {
            gCon().setOdbcDriverForTesting("FreeTDS");
            m_db->useSqlite();
            QVERIFY(WriteSetting("DATABASE", "DBNAME", QString()));
        }
        exec("DELETE FROM TBL_PO_H");
    }

    static void exec(const QString& sql, const QVariantList& params = {}) {
        Connection c;
        Status s = DBOpenOwn(c);
        if (s)
            s = c.execute(sql, params);
        QVERIFY2(s, qPrintable(sql + ": " + s.description()));
    }
    static void header(const QString& po, const QVariant& flag) {
        exec("INSERT INTO TBL_PO_H (PO番号, 伝票抽出) VALUES (?, ?)", {po, flag});
    }
    static QString flags(const QString& po) {
        Connection c;
        QStringList out;
        if (!DBOpenOwn(c))
            return "<no connection>";
        Recordset rs;
        if (!rs.open("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ? ORDER BY 伝票抽出", c, {po}))
            return "<no query>";
        while (!rs.eof()) {
            out << fieldText(rs.valueAt(0));
            if (!rs.moveNext())
                return "<read failed>";
        }
        return out.join(',');
    }
    static Result<POHold::Taking> take(const QString& po, std::chrono::milliseconds wait,
                                       const std::function<void()>& whileWaiting = {}) {
        return POHold::take(po, wait, whileWaiting);
    }
    // Another run holding a PO as the tool's hold does.
    struct OtherRun {
        std::unique_ptr<POHold> hold;
        bool takes(const QString& po) {
            auto t = POHold::take(po, 0ms);
            if (!t || t->outcome != POHold::Outcome::Taken)
                return false;
            hold = std::move(t.value().hold);
            return true;
        }
    };

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-hold"));
        if (PgTestServer::port() != 0) {
            using PgTestServer::admin;
            QVERIFY(admin("DROP DATABASE IF EXISTS tavlo_hold WITH (FORCE)"));
            QVERIFY(admin("DROP ROLE IF EXISTS tavlo_hold"));
            QVERIFY(admin("CREATE ROLE tavlo_hold LOGIN PASSWORD 'hold-pw'"));
            QVERIFY(admin("CREATE DATABASE tavlo_hold OWNER tavlo_hold ENCODING 'UTF8'"));
            QVERIFY(PgTestServer::use("tavlo_hold", "tavlo_hold", "hold-pw"));
            // The flag as text, so that an empty one can be stored as on SQL Server.
            exec("CREATE TABLE TBL_PO_H (PO番号 varchar(20), 得意先CD varchar(10), 伝票抽出 "
                 "varchar(10))");
            m_pgReady = true;
        }
    }
    void initTestCase_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }
    void cleanup() {
        DBClose();
        gCon().setOdbcDriverForTesting("FreeTDS");
    }

    // A PO not yet extracted is taken; while this run holds it another run waits its
    // whole wait and is told the PO is held elsewhere; a hold dropped without its mark
    // leaves the flag as it was and lets the PO be taken at once.
    void aHeldPOWaitsOthersOutAndIsLetGoWithoutItsMark() {
        if (serverMissing())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        useServer();
        header("H1", 0);
        auto mine = take("H1", 0ms);
        QVERIFY2(mine, qPrintable(mine.error().description));
        QCOMPARE(mine->outcome, POHold::Outcome::Taken);
        QVERIFY(mine->hold);
        QElapsedTimer timer;
        timer.start();
        int tries = 0;
        auto other = take("H1", 400ms, [&] { ++tries; });
        QVERIFY2(other, qPrintable(other.error().description));
        QCOMPARE(other->outcome, POHold::Outcome::HeldElsewhere);
        QVERIFY(!other->hold);
        QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(tries >= 1);
        mine.value().hold.reset();
        QCOMPARE(flags("H1"), QStringLiteral("0"));
        auto again = take("H1", 0ms);
        QVERIFY(again);
        QCOMPARE(again->outcome, POHold::Outcome::Taken);
    }

    // The mark made in the hold is the one that set the flag; afterwards the PO is
    // extracted for every run that holds it, and marking it again sets nothing.
    void theMarkInTheHoldSetsTheFlagOnceForAll() {
        if (serverMissing())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        useServer();
        header("M1", QVariant());
        auto mine = take("M1", 0ms);
        QVERIFY(mine && mine->outcome == POHold::Outcome::Taken);
        const auto marked = mine.value().hold->markAndRelease();
        QVERIFY2(marked, qPrintable(marked.error().description));
        QCOMPARE(*marked, POTables::Marking::Set);
        QCOMPARE(flags("M1"), QStringLiteral("1"));
        auto later = take("M1", 5s);
        QVERIFY(later);
        QCOMPARE(later->outcome, POHold::Outcome::AlreadyExtracted);
        Connection c;
        QVERIFY(DBOpenOwn(c));
        const auto again = POTables::markExtracted(c, "M1");
        QVERIFY(again);
        QCOMPARE(*again, POTables::Marking::AlreadySet);
    }

    // Another run that extracts the PO while this run waits for it ends the wait at
    // once: the PO is extracted, there is nothing left to wait for.
    void aPOExtractedWhileWaitedForEndsTheWait() {
        if (serverMissing())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        useServer();
        header("W1", 0);
        OtherRun other;
        QVERIFY(other.takes("W1"));
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        auto mine = take("W1", 60s, [&] {
            if (!done && timer.elapsed() > 200) {
                done = true;
                QVERIFY(other.hold->markAndRelease());
            }
        });
        QVERIFY2(mine, qPrintable(mine.error().description));
        QCOMPARE(mine->outcome, POHold::Outcome::AlreadyExtracted);
        QVERIFY(done);
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    }

    // What the flag says, read inside the hold by the searches' reading: NULL, empty
    // and zero are still to extract, anything else extracted; two header rows of one
    // PO are taken together, and the PO waits to be extracted while either does. A
    // PO without header row has nothing to hold.
    void theFlagIsReadInsideTheHold_data() {
        QTest::addColumn<QVariantList>("flags");
        QTest::addColumn<int>("outcome");
        const int taken = int(POHold::Outcome::Taken);
        const int extracted = int(POHold::Outcome::AlreadyExtracted);
        QTest::newRow("null") << QVariantList{QVariant()} << taken;
        QTest::newRow("empty") << QVariantList{QString("")} << taken;
        QTest::newRow("zero as text") << QVariantList{QString(" 0.0 ")} << taken;
        QTest::newRow("one") << QVariantList{1} << extracted;
        QTest::newRow("two") << QVariantList{2} << extracted;
        QTest::newRow("twins, one still to extract") << QVariantList{2, 0} << taken;
        QTest::newRow("twins, both extracted") << QVariantList{1, 2} << extracted;
        QTest::newRow("no header") << QVariantList{} << int(POHold::Outcome::NoHeader);
    }
    void theFlagIsReadInsideTheHold() {
        if (serverMissing())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        useServer();
        QFETCH(QVariantList, flags);
        QFETCH(int, outcome);
        for (const QVariant& f : flags)
            header("F1", f);
        auto t = take("F1", 0ms);
        QVERIFY2(t, qPrintable(t.error().description));
        QCOMPARE(int(t->outcome), outcome);
        QCOMPARE(bool(t->hold), outcome == int(POHold::Outcome::Taken));
        if (t->hold) {
            // Marking twins sets both rows, the extracted one included.
            QCOMPARE(*t.value().hold->markAndRelease(), POTables::Marking::Set);
            QCOMPARE(this->flags("F1"), QStringList(QList<QString>(flags.size(), "1")).join(','));
        }
    }

    // PostgreSQL holds rows: another PO is free while one is held. SQLite holds the
    // whole file: every other PO waits for the run that holds one.
    void anotherPOIsFreeWhereTheServerHoldsRows() {
        if (serverMissing())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        useServer();
        QFETCH_GLOBAL(QString, server);
        header("R1", 0);
        header("R2", 0);
        OtherRun other;
        QVERIFY(other.takes("R1"));
        auto mine = take("R2", 0ms);
        QVERIFY2(mine, qPrintable(mine.error().description));
        QCOMPARE(mine->outcome, server == QLatin1String("postgres")
                                    ? POHold::Outcome::Taken
                                    : POHold::Outcome::HeldElsewhere);
    }

    // The shared connection reads the held PO while the hold is open (the sheet is
    // made from it), and closes before the mark is committed.
    void theSharedConnectionReadsTheHeldPO() {
        if (serverMissing())
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        useServer();
        header("S1", 0);
        auto mine = take("S1", 0ms);
        QVERIFY(mine && mine->outcome == POHold::Outcome::Taken);
        {
            ScopedDB db;
            QVERIFY(db.isOk());
            const auto h = POTables::readHeader(gCon(), "S1");
            QVERIFY2(h, qPrintable(h.error().description));
            QVERIFY(h->has_value());
        }
        QCOMPARE(*mine.value().hold->markAndRelease(), POTables::Marking::Set);
    }
};

QTEST_GUILESS_MAIN(POHoldTest)
#include "tst_POHold.moc"
