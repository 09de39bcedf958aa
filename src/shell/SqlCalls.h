#pragma once

#include "shell/Result.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Connection;
class QSqlDatabase;
class QSqlError;
struct sqlite3;

// The Qt SQL and SQLite calls the connection and its two kinds of result share; for
// the database layer's own files only.
namespace SqlCalls {

// The driver's own code and text, unchanged. No message may carry a password, so none
// is built from the connection string: the drivers' texts name host, port, database
// and user, never the password, and rewriting their words would give it away.
Error sqlError(const QSqlError& e);
// The number and text Qt SQL's SQLite driver would report.
Error sqliteError(sqlite3* db, int code);

// The SQLite connection under Qt SQL's driver, or null for any other driver. Debian's
// driver uses the system's SQLite library, the one this layer links.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// A forward-only query on the open connection, run with the values bound in order.
Result<QSqlQuery> runQuery(Connection& con, const QString& sql, const QVariantList& params);
// The names of a query's columns, in order.
QStringList columnNames(const QSqlQuery& q);
// Moves the query to its next row; eof tells whether there was none. A failure on the
// way is the driver's error.
Status next(QSqlQuery& q, bool& eof);

} // namespace SqlCalls
