/*
 * Gives a test its own settings store and a SQLite file, both inside one temporary directory. The
 * constructor redirects the settings paths and creates the schema, and useSqlite writes the
 * setting that names the file. The row helpers turn a column map into a parameterised INSERT for
 * exec, which opens a connection for each statement. A failed step ends the process through
 * qFatal, so callers get no status back.
 */
#include "TestDb.h"

#include "Common.h"
#include "Database.h"
#include "DemoDatabase.h"
#include "Settings.h"

#include <QTest>

TestDb::TestDb(const QString& appName) {
    // Both variables are in place before InitGlobals runs, so paths it takes from them fall inside
    // the temporary directory.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    InitGlobals(appName);
    const Status s = DemoDatabase::createSchema(dbPath());
    if (!s) {
        qFatal("schema: %s", qPrintable(s.description()));
    }
}

void TestDb::useSqlite() const {
    const Status s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"),
                                  QStringLiteral("sqlite:") + dbPath());
    if (!s) {
        qFatal("settings: %s", qPrintable(s.description()));
    }
}

void TestDb::exec(const QString& sql, const QVariantList& params) const {
    Connection c;
    c.setProvider(QStringLiteral("SQLOLEDB"));
    c.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + dbPath());
    Status s = c.open();
    if (s) {
        s = c.execute(sql, params);
    }
    if (!s) {
        qFatal("exec %s: %s", qPrintable(sql), qPrintable(s.description()));
    }
}

void TestDb::header(const QVariantMap& columns) const {
    QStringList names;
    QStringList marks;
    QVariantList values;
    // One pass fills the three lists, so the nth name, mark and value belong together.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    exec(QStringLiteral("INSERT INTO TBL_PO_H (%1) VALUES (%2)")
             .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         values);
}

void TestDb::line(const QString& po, int lineNo, const QVariantMap& columns) const {
    // The key arguments go in last and replace any PO番号 or PO行 given in columns.
    QVariantMap all = columns;
    all.insert(QStringLiteral("PO番号"), po);
    all.insert(QStringLiteral("PO行"), lineNo);
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = all.begin(); it != all.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    exec(QStringLiteral("INSERT INTO TBL_PO_M (%1) VALUES (%2)")
             .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         values);
}
