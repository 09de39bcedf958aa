#include "shell/Connection.h"

#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/OdbcConnectString.h"
#include "shell/SqlCalls.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

QAtomicInt s_connectionSerial;
int s_loginTimeoutCap = 0;

const QString kDataSource = QStringLiteral("data source");
const QString kCatalog = QStringLiteral("initial catalog");
const QString kUser = QStringLiteral("user id");
const QString kPassword = QStringLiteral("password");

// FreeTDS writes every connection string it is given, password and all, to the file
// that TDSDUMP names (created readable by everyone); the tool's logins never go there.
void keepLoginsOutOfDriverLogs() {
    for (const char* name : {"TDSDUMP", "TDSDUMPCONFIG"}) {
        if (qEnvironmentVariableIsSet(name)) {
            qunsetenv(name);
        }
    }
}

} // namespace

struct Connection::Impl {
    int timeout = 15;
    QString provider;
    QHash<QString, QString> props;
    QString odbcDriver = QStringLiteral("FreeTDS");
    QString name;
    QSqlDatabase db;
    bool open = false;
    bool inTransaction = false;
    ServerKind kind = ServerKind::SqlServer;
};

Connection::Connection() : m(std::make_unique<Impl>()) {
    m->name = QStringLiteral("tavlo-%1").arg(s_connectionSerial.fetchAndAddRelaxed(1));
}

Connection::~Connection() {
    close();
}

void Connection::setConnectionTimeout(int seconds) {
    m->timeout = seconds;
}
int Connection::connectionTimeout() const {
    return m->timeout;
}
void Connection::setProvider(const QString& provider) {
    m->provider = provider;
}
QString Connection::provider() const {
    return m->provider;
}
void Connection::setProperty(const QString& name, const QString& value) {
    if (name.toLower() == kPassword && !value.isEmpty()) {
        KeepSecretsOutOfCoreDumps();
    }
    m->props.insert(name.toLower(), value);
}
QString Connection::property(const QString& name) const {
    return m->props.value(name.toLower());
}
void Connection::setOdbcDriverForTesting(const QString& driver) {
    m->odbcDriver = driver;
}
QString Connection::odbcDriver() const {
    return m->odbcDriver;
}
void Connection::setLoginTimeoutCapForTesting(int seconds) {
    s_loginTimeoutCap = seconds;
}
QString Connection::qtConnectionName() const {
    return m->name;
}
bool Connection::isOpen() const {
    return m->open;
}
ServerKind Connection::serverKind() const {
    return m->kind;
}

OdbcLogin Connection::login() const {
    return OdbcLogin{m->odbcDriver, m->props.value(kDataSource), m->props.value(kCatalog),
                     m->props.value(kUser), m->props.value(kPassword)};
}

Result<QString> Connection::describeOdbcConnection() const {
    return OdbcConnectString::build(login(), OdbcConnectString::PasswordIn::Hidden);
}

Status Connection::open() {
    if (m->open) {
        return Status::ok();
    }
    const QString source = m->props.value(kDataSource);
    Result<QString> connectString = QString();
    if (source.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)) {
        const QString path = source.mid(7);
        // Opening must never create an empty database in place of a missing one.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            return Status::fail(
                ErrorCode::DatabaseMissing,
                QStringLiteral("データベースファイル「%1」がありません。").arg(Displayed(path)));
        }
        m->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m->name);
        m->db.setDatabaseName(path);
        m->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m->timeout * 1000));
    } else if (m->provider.compare(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive) == 0) {
        connectString = OdbcConnectString::build(login(), OdbcConnectString::PasswordIn::Clear);
        if (!connectString) {
            return Status::fail(connectString.error());
        }
        int timeout = m->timeout;
        if (s_loginTimeoutCap > 0 && (timeout <= 0 || timeout > s_loginTimeoutCap)) {
            timeout = s_loginTimeoutCap;
        }
        keepLoginsOutOfDriverLogs();
        m->db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m->name);
        m->db.setDatabaseName(connectString.value());
        // Without a login time-out a server that accepts TCP and never answers hangs for ever.
        m->db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                .arg(timeout));
    } else {
        return Status::fail(ErrorCode::ConnectionValue,
                            QStringLiteral("プロバイダー「%1」は使えません。").arg(m->provider));
    }
    if (!m->db.isValid()) {
        WipeText(connectString.value());
        m->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m->name);
        return Status::fail(ErrorCode::ConnectionValue,
                            QStringLiteral("データベースのドライバーが見つかりません。"));
    }
    m->db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const bool opened = m->db.open();
    // The driver has what it needs now. The string's characters are shared with the
    // database handle's copy: wiping ours wipes that one too.
    if (!connectString.value().isEmpty()) {
        WipeText(connectString.value());
        m->db.setDatabaseName(QString());
    }
    if (!opened) {
        const Error e = SqlCalls::sqlError(m->db.lastError());
        m->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m->name);
        return Status::fail(e);
    }
    m->kind = ServerKind::SqlServer;
    if (sqlite3* handle = SqlCalls::sqliteHandle(m->db)) {
        m->kind = ServerKind::Sqlite;
        if (const int rc = ServerSql::addSqliteFunctions(handle); rc != SQLITE_OK) {
            const Error e{rc, DisplayedMessage(QString::fromUtf8(sqlite3_errmsg(handle)))};
            m->db.close();
            m->db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m->name);
            return Status::fail(e);
        }
    } else if (m->db.driver()->dbmsType() == QSqlDriver::PostgreSQL) {
        m->kind = ServerKind::PostgreSql;
    }
    m->open = true;
    return Status::ok();
}

void Connection::close() {
    if (!m->open) {
        return;
    }
    // Closing ends a transaction still open without its changes, as a lost connection
    // does on the server.
    if (m->inTransaction)
        rollback().ignore(); // closing ends the transaction on the server all the same
    m->db.close();
    m->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m->name);
    m->open = false;
}

Status Connection::execute(const QString& sql, const QVariantList& params) {
    auto q = SqlCalls::runQuery(*this, sql, params);
    if (!q) {
        return q.status();
    }
    q.value().finish();
    return Status::ok();
}

Result<qint64> Connection::executeCount(const QString& sql, const QVariantList& params) {
    auto q = SqlCalls::runQuery(*this, sql, params);
    if (!q) {
        return q.error();
    }
    const qint64 rows = q.value().numRowsAffected();
    q.value().finish();
    return rows;
}

Status Connection::beginWrite() {
    if (!m->open) {
        return Status::fail(ErrorCode::ConnectionValue,
                            QStringLiteral("データベースに接続されていません。"));
    }
    // Qt's SQLite driver begins a deferred transaction, which takes the write lock only
    // at the first write and may then fail half-way; the hold wants it at once.
    if (m->kind == ServerKind::Sqlite) {
        if (Status s = execute(QStringLiteral("BEGIN IMMEDIATE")); !s)
            return s;
    } else if (!m->db.transaction()) {
        return Status::fail(SqlCalls::sqlError(m->db.lastError()));
    }
    m->inTransaction = true;
    return Status::ok();
}

Status Connection::commit() {
    if (!m->inTransaction) {
        return Status::ok();
    }
    if (m->kind == ServerKind::Sqlite) {
        // A failed COMMIT (SQLITE_BUSY) leaves the transaction open, to be tried again
        // or rolled back.
        if (Status s = execute(QStringLiteral("COMMIT")); !s)
            return s;
    } else if (!m->db.commit()) {
        const Error e = SqlCalls::sqlError(m->db.lastError());
        rollback().ignore(); // the commit's own failure is the one to report
        return Status::fail(e);
    }
    m->inTransaction = false;
    return Status::ok();
}

Status Connection::rollback() {
    if (!m->inTransaction) {
        return Status::ok();
    }
    m->inTransaction = false;
    if (m->kind == ServerKind::Sqlite) {
        return execute(QStringLiteral("ROLLBACK"));
    }
    if (!m->db.rollback()) {
        return Status::fail(SqlCalls::sqlError(m->db.lastError()));
    }
    return Status::ok();
}

bool Connection::inTransaction() const {
    return m->inTransaction;
}
