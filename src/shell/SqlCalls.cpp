/*
 * Wraps Qt SQL and SQLite calls so that failures come back as Error values with a number and
 * displayable text. runQuery prepares, binds and executes on a connection that is already open,
 * then hands over the query; callers step through it with next, which must run once before the
 * first row can be read. Qt failures from both go through sqlError.
 */
#include "shell/SqlCalls.h"

#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/MessageText.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

namespace SqlCalls {

Error sqlError(const QSqlError& e) {
    // Several diagnostics arrive joined by ';'; the first names the failure.
    qint64 number = static_cast<qint64>(e.type());
    // Takes the first part that is a non-zero number: "0; 1205;3621" gives 1205. With none, the
    // QSqlError type set above stays.
    for (const QString& part : e.nativeErrorCode().split(QLatin1Char(';'))) {
        bool ok = false;
        const qint64 n = part.trimmed().toLongLong(&ok);
        if (ok && n != 0) {
            number = n;
            break;
        }
    }
    QString text = e.text().trimmed();
    if (text.isEmpty()) {
        text = e.databaseText().trimmed();
    }
    // The server's text may quote stored values.
    return Error{number, DisplayedMessage(text)};
}

// SQLite keeps the message of the latest call on db, so call this before making another one there.
Error sqliteError(sqlite3* db, int code) {
    return Error{code, DisplayedMessage(QString::fromUtf8(sqlite3_errmsg(db)).trimmed())};
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) {
        return nullptr;
    }
    const QVariant h = db.driver()->handle();
    // The variant holds the pointer itself under its type name; the cast below is valid only after
    // this match.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(h.constData());
}

Result<QSqlQuery> runQuery(Connection& con, const QString& sql, const QVariantList& params) {
    if (!con.isOpen()) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("データベースに接続されていません。")};
    }
    // The false keeps Qt from opening a closed connection on lookup.
    QSqlQuery q(QSqlDatabase::database(con.qtConnectionName(), false));
    // Scrollable queries make some drivers open server cursors; read forward only.
    q.setForwardOnly(true);
    // Asks for exact numbers, which conversion to double could round.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) {
        return sqlError(q.lastError());
    }
    for (const QVariant& p : params) {
        q.addBindValue(p);
    }
    if (!q.exec()) {
        return sqlError(q.lastError());
    }
    return q;
}

QStringList columnNames(const QSqlQuery& q) {
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) {
        names << rec.fieldName(i);
    }
    return names;
}

Status next(QSqlQuery& q, bool& eof) {
    eof = !q.next();
    // QSqlQuery::next returns false both after the last row and on failure; only lastError tells
    // them apart. After a failure eof is true as well, so check the Status first.
    if (eof && q.lastError().isValid()) {
        return Status::fail(sqlError(q.lastError()));
    }
    return Status::ok();
}

} // namespace SqlCalls
