#include "FaultFixture.h"
#include "PgTestServer.h"
#include "cli/CommandLineText.h"
#include "cli/PrintCommand.h"

#include <QElapsedTimer>
#include <QTcpServer>

using namespace OfficeTestSupport;

// The database failing under a print run: unreachable or silent from the start, or
// lost between two POs or between a PO's sheet and its mark. POs done before the
// loss stay printed and marked; the failing PO is never marked.
class DatabaseFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<WarmOffice> m_office;
    int m_pgPort = 0;

    static Status pgAdmin(const QString& sql, const QString& database = "postgres") {
        return PgTestServer::admin(sql, database);
    }
    // A PostgreSQL database with both tables and the POs D1..D3, for the shared connection.
    void usePostgres() {
        QVERIFY(PgTestServer::createPODatabase("tavlo_faults"));
        for (const char* po : {"D1", "D2", "D3"}) {
            QVERIFY(pgAdmin(QString("INSERT INTO TBL_PO_H (PO番号, 得意先名, 運賃請求, ロス率, "
                                    "ロス請求の有無, 伝票抽出) VALUES ('%1', '客', 0, 1, 0, 0)")
                                .arg(po),
                            "tavlo_faults"));
            QVERIFY(pgAdmin(QString("INSERT INTO TBL_PO_M (PO番号, PO行, 数量, 下代) VALUES "
                                    "('%1', 1, 2, 3.5)")
                                .arg(po),
                            "tavlo_faults"));
        }
        QVERIFY(PgTestServer::use("tavlo_faults", "postgres",
                                  qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD")));
    }
    static bool losePostgres() {
        return pgAdmin("ALTER DATABASE tavlo_faults WITH ALLOW_CONNECTIONS false") &&
               pgAdmin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "'tavlo_faults'");
    }
    static bool restorePostgres() {
        return pgAdmin("ALTER DATABASE tavlo_faults WITH ALLOW_CONNECTIONS true").isOk();
    }

private slots:
    void initTestCase() {
        // The command line's messages as a Japanese locale has them.
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-db-faults"));
        m_office = makeWarmOffice();
        m_pgPort = qEnvironmentVariableIntValue("TAVLO_PG_PORT");
    }
    void cleanupTestCase() {
        verifyOfficeEnded(*m_office);
        if (m_pgPort) {
            restorePostgres();
            QVERIFY(pgAdmin("DROP DATABASE IF EXISTS tavlo_faults WITH (FORCE)"));
        }
    }
    void init() {
        m_fx->db().useSqlite();
        m_fx->db().exec("DELETE FROM TBL_PO_H");
        m_fx->db().exec("DELETE FROM TBL_PO_M");
        for (const char* po : {"D1", "D2", "D3"})
            m_fx->addPO(po, 1);
        QDir(m_fx->folder()).removeRecursively();
        m_fx->setFolder(m_fx->dir() + "/sheets");
    }
    void cleanup() {
        DBClose();
        gCon().setOdbcDriverForTesting("FreeTDS");
        Connection::setLoginTimeoutCapForTesting(0);
        QVERIFY(!gCon().isOpen());
    }

    // Nothing reaches the office or the folder; the run ends within its bound.
    void unreachableDatabaseFailsTheRunClearly_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("boundMs");
        QTest::newRow("closed port") << false << 5000;
        QTest::newRow("listener that never answers") << true << 2000 + 5000;
    }
    void unreachableDatabaseFailsTheRunClearly() {
        QFETCH(bool, silent);
        QFETCH(int, boundMs);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (!silent)
            server.close();
        Connection::setLoginTimeoutCapForTesting(2);
        QVERIFY(WriteSetting("SERVER", "NAME", QStringLiteral("127.0.0.1,%1").arg(port)));
        QVERIFY(WriteSetting("SERVER", "PASSWORD", "pw"));
        QString err;
        QTextStream stream(&err);
        QElapsedTimer t;
        t.start();
        const int code = RunPrintCommandWith({"--done", "--save-only", "D1", "D2"}, stream,
                                             m_fx->parts(*m_office));
        const qint64 elapsed = t.elapsed();
        QCOMPARE(code, 1);
        QVERIFY2(elapsed < boundMs, qPrintable(QString::number(elapsed)));
        QVERIFY2(err.contains("D1") && err.contains("エラー"), qPrintable(err));
        QVERIFY2(err.contains("残りの 1 件"), qPrintable(err));
        QVERIFY(FaultFixture::entries(m_fx->folder()).isEmpty());
        QCOMPARE(m_office->officePid(), -1);
        m_fx->db().useSqlite();
        QCOMPARE(FaultFixture::flag("D1"), QStringLiteral("0"));
    }

    // A connection that fails is logged under tavlo.db with the server, the database
    // and the driver's error, and never with the password.
    void aFailedConnectionIsLoggedWithoutThePassword() {
        if (!m_pgPort)
            QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
        usePostgres();
        const QString password = QStringLiteral("Wrong-Pw-4711");
        QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
        static QStringList logged;
        logged.clear();
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& c, const QString& m) {
                if (QByteArray(c.category).startsWith("tavlo."))
                    logged << QString::fromUtf8(c.category) + QStringLiteral(": ") + m;
            });
        const Status s = DBOpen();
        qInstallMessageHandler(before);
        QVERIFY(!s);
        QCOMPARE(logged.size(), 1);
        const QString line = logged.front();
        QVERIFY2(line.startsWith(QStringLiteral("tavlo.db: ")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("127.0.0.1,%1").arg(m_pgPort)) &&
                     line.contains(QStringLiteral("tavlo_faults")) &&
                     line.contains(QString::number(s.number())),
                 qPrintable(line));
        for (const QString& secret : {password, QStringLiteral("PWD"), QStringLiteral("DRIVER=")})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void databaseLostMidBatch_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("afterSheet"); // lost between D2's sheet and its mark
        QTest::newRow("SQLite file moved away before D2") << "sqlite" << false;
        QTest::newRow("SQLite file moved away before D2's mark") << "sqlite" << true;
        QTest::newRow("PostgreSQL lost before D2") << "pg" << false;
        QTest::newRow("PostgreSQL lost before D2's mark") << "pg" << true;
        // Not between D2's sheet and its mark: the PO's hold keeps the table from
        // being altered under it until its mark is committed.
        QTest::newRow("PostgreSQL table renamed before D2") << "pg-rename" << false;
    }
    void databaseLostMidBatch() {
        QFETCH(QString, server);
        QFETCH(bool, afterSheet);
        if (server.startsWith("pg")) {
            if (m_pgPort == 0)
                QSKIP("TAVLO_PG_PORT not set: run through scripts/test");
            usePostgres();
        }
        const QString moved = m_fx->db().dbPath() + ".moved";
        const auto lose = [&] {
            if (server == "pg-rename")
                return pgAdmin("ALTER TABLE TBL_PO_H RENAME TO TBL_PO_H_GONE", "tavlo_faults")
                    .isOk();
            return server == "pg" ? losePostgres() : QFile::rename(m_fx->db().dbPath(), moved);
        };
        const auto restore = [&] {
            if (server == "pg-rename")
                return pgAdmin("ALTER TABLE TBL_PO_H_GONE RENAME TO TBL_PO_H", "tavlo_faults")
                    .isOk();
            return server == "pg" ? restorePostgres() : QFile::rename(moved, m_fx->db().dbPath());
        };
        QVERIFY(FaultFixture::write(m_fx->sheetPath("D2"), "D2 OLD SHEET"));
        bool lost = false;
        QString po; // the PO in hand
        PrintPass::Parts parts = m_fx->parts(*m_office);
        // The connection is closed before the office work: losing the database here
        // strikes the mark that follows the sheet.
        parts.pump = [&] {
            if (po == "D2" && afterSheet && !lost)
                lost = lose();
        };
        const auto failure = PrintPass(parts)
                                 .run({{"D1", true, true}, {"D2", true, true}, {"D3", true, true}},
                                      [&](int current, int, const QString& next) {
                                          po = next;
                                          if (current == 2 && !afterSheet)
                                              lost = lose();
                                          return true;
                                      })
                                 .failure();
        QVERIFY(lost);
        QVERIFY(restore());
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("D2"));
        QVERIFY2(!failure->error().description.isEmpty() &&
                     PrintReportLead(*failure).contains("D2"),
                 qPrintable(PrintReportLead(*failure)));
        // A file moved away under the PO's hold, whose connection stays open, refuses
        // the mark itself (SQLITE_READONLY_DBMOVED); a file missing at the hold's open
        // is the tool's own error.
        if (server == "sqlite")
            QCOMPARE(failure->error().number,
                     afterSheet ? qint64(1032) : ErrorCode::DatabaseMissing);
        QCOMPARE(FaultFixture::flag("D1"), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag("D2"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("D3"), QStringLiteral("0"));
        QVERIFY(FaultFixture::isWorkbook(FaultFixture::read(m_fx->sheetPath("D1"))));
        // Lost before its sheet: the old file stays; lost before its mark: the sheet
        // is complete and the PO is offered again.
        const QByteArray d2 = FaultFixture::read(m_fx->sheetPath("D2"));
        QVERIFY(afterSheet ? FaultFixture::isWorkbook(d2) : d2 == "D2 OLD SHEET");
        // What the message says: the sheet saved where it is and not marked, or not made.
        const QString path = QFileInfo(m_fx->sheetPath("D2")).absoluteFilePath();
        QCOMPARE(failure->failedStage,
                 afterSheet ? PrintReport::Stage::Mark : PrintReport::Stage::Sheet);
        QCOMPARE(PrintReportLead(*failure),
                 afterSheet ? QStringLiteral("PO番号「D2」のシートは「%1」に保存しましたが、"
                                             "抽出済みにできませんでした。")
                                  .arg(path)
                            : QStringLiteral("PO番号「D2」のシートを作成できませんでした。"
                                             "抽出済みにはしていません。"));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), (QStringList{"D1.xls", "D2.xls"}));
        QVERIFY(!gCon().isOpen());
    }
};

QTEST_GUILESS_MAIN(DatabaseFaultsTest)
#include "tst_DatabaseFaults.moc"
