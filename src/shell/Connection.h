#pragma once

#include "shell/Result.h"
#include "shell/ServerSql.h"

#include <QString>
#include <QVariant>

#include <memory>

struct OdbcLogin;

// One connection of the database layer, over Qt SQL.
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
    // The same, giving the number of rows the command changed (or, for some drivers,
    // matched).
    Result<qint64> executeCount(const QString& sql, const QVariantList& params = {});

    // A transaction that writes. On SQLite it takes the database's write lock at once
    // (BEGIN IMMEDIATE): it fails with SQLITE_BUSY when another connection holds it
    // beyond the busy timeout. Elsewhere the server locks what the statements touch.
    Status beginWrite();
    Status commit();
    Status rollback();
    // Whether a transaction begun here is still open.
    bool inTransaction() const;

    // The ODBC connection string open() would use, password replaced by "***".
    // A value that cannot be expressed (holding '}') is a failure.
    Result<QString> describeOdbcConnection() const;

    // Test hook: the ODBC driver used for "SQLOLEDB" (default "FreeTDS"). A driver
    // named "PostgreSQL..." gets PostgreSQL's connection attributes.
    void setOdbcDriverForTesting(const QString& driver);
    QString odbcDriver() const;
    // Test hook: caps the login time-out of every connection (0 = as set).
    static void setLoginTimeoutCapForTesting(int seconds);

    // Connection name inside Qt SQL; used by the query results only.
    QString qtConnectionName() const;

private:
    OdbcLogin login() const;

    struct Impl;
    std::unique_ptr<Impl> m;
};
