#pragma once

#include <QByteArrayView>
#include <QString>

struct sqlite3;

// The kinds of database server the tool talks to. SQL Server is the one it is made
// for; PostgreSQL (over ODBC as well) and SQLite files serve tests and demonstrations.
enum class ServerKind { SqlServer, PostgreSql, Sqlite };

// Two readings the tool makes of stored values, once in C++ for what the windows and
// the sheet show and once as SQL for each kind of server, so that a query selects rows
// by the same reading instead of by the server's own comparison of stored text. The
// SQL names a column (a fixed name of the tool's, never a value from outside) and
// takes no parameters of its own.
namespace ServerSql {

// An expression giving the calendar day of the column as DateValue::read gives it,
// and NULL where that gives none (empty text included); it compares with a bound
// QDate. Date and date-time types give their day; text gives the day it names.
// On SQL Server (2012 or later: TRY_CONVERT) text after a time of day's hour and
// minute is not looked at, and only spaces count as blanks around the text.
QString dayOf(ServerKind kind, const QString& column);

// A condition true where the column is NULL or isZeroOrEmptyText holds for its text.
QString isZeroOrEmpty(ServerKind kind, const QString& column);
// Whether a value's text (UTF-8) is empty or the number zero written out: an optional
// sign, zeros with an optional decimal point, an optional exponent, blanks around.
// A numeric value's text is its digits, so a numeric zero is zero here.
bool isZeroOrEmptyText(QByteArrayView text);

// Gives a SQLite connection the two readings as functions (SQLite has no SQL of its own
// for them); an SQLite result code.
int addSqliteFunctions(sqlite3* db);

} // namespace ServerSql
