#include "shell/ServerSql.h"

#include <QTest>

// The SQL of each server kind goes into statements that ODBC drivers scan for
// parameter markers and escape clauses before the server sees them. SQL Server's is
// tested by no server here, so its shape is checked at least: a stray '?' would take
// a bound value meant for another marker, an unbalanced quote or parenthesis would
// swallow the rest of the statement.
class ServerSqlTest : public QObject {
    Q_OBJECT

private slots:
    void statementsScanSafely_data() {
        QTest::addColumn<QString>("sql");
        const struct {
            ServerKind kind;
            const char* name;
        } kinds[] = {{ServerKind::SqlServer, "SQL Server"},
                     {ServerKind::PostgreSql, "PostgreSQL"},
                     {ServerKind::Sqlite, "SQLite"}};
        for (const auto& k : kinds) {
            QTest::addRow("%s day", k.name) << ServerSql::dayOf(k.kind, QStringLiteral("PO発行日"));
            QTest::addRow("%s flag", k.name)
                << ServerSql::isZeroOrEmpty(k.kind, QStringLiteral("伝票抽出"));
        }
    }
    void statementsScanSafely() {
        QFETCH(QString, sql);
        bool quoted = false;
        int depth = 0;
        for (const QChar c : sql) {
            if (c == QLatin1Char('\'')) {
                quoted = !quoted;
                continue;
            }
            QVERIFY2(c != QLatin1Char('?') && c != QLatin1Char('{') && c != QLatin1Char('}'),
                     qPrintable(sql));
            if (!quoted) {
                depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
                QVERIFY2(depth >= 0, qPrintable(sql));
            }
        }
        QVERIFY2(!quoted && depth == 0, qPrintable(sql));
        QVERIFY(sql.contains(QStringLiteral("PO発行日")) ||
                sql.contains(QStringLiteral("伝票抽出")));
    }
};

QTEST_GUILESS_MAIN(ServerSqlTest)
#include "tst_ServerSql.moc"
