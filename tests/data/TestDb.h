#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// An isolated settings store and a SQLite file with the two PO tables, for one test.
class TestDb {
public:
    explicit TestDb(const QString& appName);
    QString dir() const { return m_dir.path(); }
    QString dbPath() const { return m_dir.path() + QStringLiteral("/po.db"); }
    // Points SERVER/NAME at the SQLite file.
    void useSqlite() const;
    // Inserts one header with the given columns set (others NULL).
    void header(const QVariantMap& columns) const;
    void line(const QString& po, int lineNo, const QVariantMap& columns = {}) const;
    void exec(const QString& sql, const QVariantList& params = {}) const;

private:
    QTemporaryDir m_dir;
};
