#pragma once

#include "shell/Result.h"
#include "shell/ServerSql.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

// The database layer: the few operations of a connection and a query result the
// tool needs, over Qt SQL. It is the only code that touches Qt SQL drivers.
//
// Provider "SQLOLEDB" means SQL Server through the installed ODBC driver (FreeTDS).
// A data source "sqlite:<path>" opens an existing SQLite file instead.

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionTimeout(int seconds);
    int connectionTimeout() const;
    void setProvider(const QString& provider);
    QString provider() const;
    // "Data Source", "Initial Catalog", "USER ID", "Password" (names match in any case).
    void setProperty(const QString& name, const QString& value);
    QString property(const QString& name) const;

    Status open();
    void close();
    bool isOpen() const;
    // The kind of server an open connection talks to, as its driver reports it; a
    // SQL Server until a connection is open.
    ServerKind serverKind() const;

    // Runs a command whose result is not wanted; values are bound in order to '?'.
    Status execute(const QString& sql, const QVariantList& params = {});

    // The ODBC connection string open() would use, password replaced by "***".
    // A value that cannot be expressed (holding '}') is a failure.
    Result<QString> describeOdbcConnection() const;

    // Test hook: the ODBC driver used for "SQLOLEDB" (default "FreeTDS"). A driver
    // named "PostgreSQL..." gets PostgreSQL's connection attributes.
    void setOdbcDriverForTesting(const QString& driver);
    // Test hook: caps the login time-out of every connection (0 = as set).
    static void setLoginTimeoutCapForTesting(int seconds);

    // Connection name inside Qt SQL; used by Recordset only.
    QString qtConnectionName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

enum class CursorType { Unspecified = -1, ForwardOnly = 0, Static = 3 };
enum class LockType { Unspecified = -1, ReadOnly = 1 };

// A fresh result per query. Forward-only results stream; a static one reads every
// row at open, so it knows its count and leaves the connection free for the next query.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    Status open(const QString& sql, Connection& con, const QVariantList& params = {},
                CursorType cursor = CursorType::Unspecified, LockType lock = LockType::Unspecified);
    bool eof() const;
    Status moveNext();
    void close();

    // Column value of the current row by name, matched without regard to case (some
    // servers fold unquoted names). NULL is an invalid or null QVariant; a missing
    // column is a failure with ErrorCode::ColumnMissing.
    Result<QVariant> field(const QString& name) const;
    // Faster access: resolve a column once, then read by index.
    int columnIndex(const QString& name) const;
    QVariant valueAt(int index) const;
    int columnCount() const;
    QString columnName(int index) const;

    // Only on a static result.
    qint64 recordCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A forward-only read of one query's rows that hands out a column's text, UTF-8, with
// no value object per cell: a SQLite connection's rows are read straight from the
// statement, other drivers' through Qt SQL. The texts are those of fieldText and
// dateText below. A text stays valid until the next moveNext, close or the next text
// of the same column; the connection must stay open while the stream reads.
class RecordStream {
public:
    RecordStream();
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    Status open(const QString& sql, Connection& con, const QVariantList& params = {});
    bool eof() const;
    Status moveNext();
    void close();

    int columnIndex(const QString& name) const; // without regard to case; -1 when missing
    int columnCount() const;
    QString columnName(int index) const;

    // The current row's column as fieldText gives it.
    QByteArrayView text(int index) const;
    // The current row's column as dateText gives it.
    QByteArrayView dateText(int index) const;

    // Whether rows come straight from the database library (SQLite), not through Qt SQL.
    bool isDirect() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A database value as text: NULL gives empty text; numbers keep their exact digits;
// a date or date-time value gives its date, "YYYY/MM/DD".
QString fieldText(const QVariant& v);
// A date column as text "YYYY/MM/DD": date and date-time values, and text that reads
// as a date (DateValue), its time of day dropped; anything else unchanged, NULL empty.
QString dateText(const QVariant& v);
