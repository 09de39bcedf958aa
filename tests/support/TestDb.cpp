/*
 * Gives a test its own settings and SQLite file, and a second connection that can hold that file
 * against the code under test. The constructor redirects the XDG folders before InitGlobals, so a
 * TestDb has to exist before settings are touched. Its setup and statement helpers end the process
 * through qFatal on failure, while OtherRun answers with a bool, since being refused is a result a
 * test may want.
 */
#include "TestDb.h"

#include "data/DemoDatabase.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

TestDb::TestDb(const QString& appName, Use use) {
    // Before anything touches the store: settings and the key file stay in here.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    // The print history of every print the test makes, the tool's own or a child's.
    qputenv("XDG_STATE_HOME", (m_dir.path() + QStringLiteral("/state")).toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    InitGlobals(appName);
    // Settings are redirected by now, but no schema is made and no server name written.
    if (use == NoDatabase) {
        return;
    }
    const Status s = DemoDatabase::createSchema(dbPath());
    if (!s) {
        qFatal("schema: %s", qPrintable(s.description()));
    }
    useSqlite();
}

TestDb::~TestDb() {
    DBClose();
}

void TestDb::useSqlite() const {
    setServer(QStringLiteral("sqlite:") + dbPath());
}

void TestDb::setServer(const QString& dataSource) const {
    const Status s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"), dataSource);
    if (!s) {
        qFatal("settings: %s", qPrintable(s.description()));
    }
}

namespace {
Status openFile(Connection& c, const QString& path) {
    c.setProvider(QStringLiteral("SQLOLEDB"));
    c.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + path);
    return c.open();
}
} // namespace

// Runs on a connection of its own, so the shared one and its transaction stay out of it.
void TestDb::exec(const QString& sql, const QVariantList& params) const {
    Connection c;
    Status s = openFile(c, dbPath());
    if (s) {
        s = c.execute(sql, params);
    }
    if (!s) {
        qFatal("exec %s: %s", qPrintable(sql), qPrintable(s.description()));
    }
}

// First column of each row as text. A failed moveNext ends the loop and reaches qFatal, so a
// partial list is never returned.
QStringList TestDb::column(const QString& sql, const QVariantList& params) const {
    Connection c;
    Status s = openFile(c, dbPath());
    QStringList out;
    Recordset rs;
    if (s) {
        s = rs.open(sql, c, params, CursorType::ForwardOnly);
    }
    while (s && !rs.eof()) {
        out << fieldText(rs.valueAt(0));
        s = rs.moveNext();
    }
    if (!s) {
        qFatal("query %s: %s", qPrintable(sql), qPrintable(s.description()));
    }
    return out;
}

// The three lists grow in step, in the map's key order: two columns give "(a,b) VALUES (?,?)".
// Values are bound, but table and column names go into the SQL as they are.
void TestDb::insert(const QString& table, const QVariantMap& columns) const {
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
             .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         values);
}

void TestDb::header(const QVariantMap& columns) const {
    insert(QStringLiteral("TBL_PO_H"), columns);
}

// The key columns go in last, so po and lineNo win over the same keys in columns.
void TestDb::line(const QString& po, int lineNo, const QVariantMap& columns) const {
    QVariantMap all = columns;
    all.insert(QStringLiteral("PO番号"), po);
    all.insert(QStringLiteral("PO行"), lineNo);
    insert(QStringLiteral("TBL_PO_M"), all);
}

OtherRun::OtherRun(const TestDb& db) {
    m_con.setProvider(QStringLiteral("SQLOLEDB"));
    m_con.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + db.dbPath());
    // Busy at once: a file held by someone else is told, not waited for.
    m_con.setConnectionTimeout(0);
    m_ok = m_con.open().isOk();
}

// Setting the column to itself changes no data but is still a write; the transaction stays open
// until extracts() or letsGo().
bool OtherRun::takesTheDatabase() {
    return m_ok && m_con.beginWrite() &&
           m_con.execute(QStringLiteral("UPDATE TBL_PO_H SET 伝票抽出 = 伝票抽出"));
}

// Needs the transaction takesTheDatabase() opened; the commit ends it, and is skipped when the
// update fails.
bool OtherRun::extracts(const QString& po) {
    return m_con.execute(QStringLiteral("UPDATE TBL_PO_H SET 伝票抽出 = 1 WHERE PO番号 = ?"),
                         {po}) &&
           m_con.commit();
}

void OtherRun::letsGo() {
    m_con.rollback().ignore(); // the hold ends with the connection in any case
}

// A file that cannot be opened gives an empty list; a line that is not a JSON object still counts,
// as an empty one.
QList<QJsonObject> HistoryLines(const QString& path) {
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}
