#pragma once

#include "shell/Connection.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

// An isolated settings store and print history (own XDG dirs, own application name,
// no keyring of the machine) and a SQLite file with the two PO tables that the tool
// is pointed at.
class TestDb {
public:
    enum Use { WithDatabase, NoDatabase };
    explicit TestDb(const QString& appName, Use use = WithDatabase);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString dir() const { return m_dir.path(); }
    QString dbPath() const { return m_dir.path() + QStringLiteral("/po.db"); }
    // Points SERVER/NAME at the SQLite file.
    void useSqlite() const;
    // Points SERVER/NAME somewhere else (a missing file makes every open fail).
    void setServer(const QString& dataSource) const;
    // Inserts one header with the given columns set (others NULL).
    void header(const QVariantMap& columns) const;
    void line(const QString& po, int lineNo, const QVariantMap& columns = {}) const;
    void exec(const QString& sql, const QVariantList& params = {}) const;
    // Values read straight from the file, as text, one per row of the query.
    QStringList column(const QString& sql, const QVariantList& params = {}) const;

private:
    void insert(const QString& table, const QVariantMap& columns) const;
    QTemporaryDir m_dir;
};

// Another run on the same SQLite file, as another desktop's tool would be: holding a
// PO there takes the whole file's write lock, as the tool's own hold does.
class OtherRun {
public:
    explicit OtherRun(const TestDb& db);
    // Holds the file as a run holding a PO does; false when another holds it.
    bool takesTheDatabase();
    // Sets the PO's flag and commits what it holds.
    bool extracts(const QString& po);
    // Lets go without a change.
    void letsGo();

private:
    Connection m_con;
    bool m_ok = false;
};

// The lines of a print history file as JSON objects, in the file's order; none when
// the file cannot be read.
QList<QJsonObject> HistoryLines(const QString& path);
