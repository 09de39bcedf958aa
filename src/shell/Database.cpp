#include "shell/Database.h"

#include "shell/Common.h"
#include "shell/DateValue.h"
#include "shell/MessageText.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <optional>
#include <vector>

namespace {

QAtomicInt s_connectionSerial;
int s_loginTimeoutCap = 0;

const QString kDataSource = QStringLiteral("data source");
const QString kCatalog = QStringLiteral("initial catalog");
const QString kUser = QStringLiteral("user id");
const QString kPassword = QStringLiteral("password");

// The driver's own code and text, unchanged. No message may carry a password, so none
// is built from the connection string: the drivers' texts name host, port, database
// and user, never the password, and rewriting their words would give it away.
Error sqlError(const QSqlError& e) {
    // Several diagnostics arrive joined by ';'; the first names the failure.
    qint64 number = static_cast<qint64>(e.type());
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

// The SQLite connection under Qt SQL's driver, or null for any other driver. Debian's
// driver uses the system's SQLite library, the one this layer links.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) {
        return nullptr;
    }
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(h.constData());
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

namespace {

// Braced ODBC values cannot carry '}' through FreeTDS; refuse them instead of
// letting a value end early and add attributes of its own.
std::optional<Error> unbraceable(const QString& label, const QString& value) {
    if (value.contains(QLatin1Char('}'))) {
        return Error{
            ErrorCode::ConnectionValue,
            QStringLiteral("接続設定の「%1」に使えない文字「}」が含まれています。").arg(label)};
    }
    if (value.contains(QChar(0))) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("接続設定の「%1」に使えない文字が含まれています。").arg(label)};
    }
    return std::nullopt;
}

Result<QString> braced(const QString& label, const QString& value) {
    if (auto problem = unbraceable(label, value)) {
        return *problem;
    }
    return QStringLiteral("{") + value + QStringLiteral("}");
}

enum class PasswordIn { Clear, Hidden };

// The ODBC connection string. Hidden puts "***" where the password goes, and then the
// password's characters never enter the result at all.
Result<QString> buildOdbc(const QString& driver, const QHash<QString, QString>& props,
                          PasswordIn passwordIn) {
    QString source = props.value(kDataSource);
    QString host = source;
    QString port;
    // "host,port" as SQL Server clients write it; "host\instance" goes through as is.
    const int comma = source.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        host = source.left(comma).trimmed();
        port = source.mid(comma + 1).trimmed();
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n <= 0 || n > 65535) {
            return Error{ErrorCode::ConnectionValue,
                         QStringLiteral("サーバー名「%1」のポート番号が正しくありません。")
                             .arg(Displayed(source))};
        }
    }
    const bool postgres = driver.startsWith(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive);
    if (postgres && port.isEmpty()) {
        port = QStringLiteral("5432");
    }
    // A server name is a host (with an optional instance after '\\'): it goes in
    // unbraced, since not every driver reads braces there, so nothing else may pass.
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:\\\\-]*$"));
    if (!hostChars.match(host).hasMatch()) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("サーバー名「%1」に使えない文字が含まれています。")
                         .arg(Displayed(source))};
    }
    Result<QString> hostV(host);
    // psqlODBC reads braces only around the password; elsewhere a value must hold
    // nothing that could end it.
    auto plainOrBraced = [postgres](const QString& label, const QString& value) -> Result<QString> {
        if (!postgres) {
            return braced(label, value);
        }
        static const QRegularExpression unsafe(QStringLiteral("[;{}\\x00]"));
        if (value.contains(unsafe)) {
            return Error{
                ErrorCode::ConnectionValue,
                QStringLiteral("接続設定の「%1」に使えない文字が含まれています。").arg(label)};
        }
        return value;
    };
    auto dbV = plainOrBraced(QStringLiteral("データベース名"), props.value(kCatalog));
    auto userV = plainOrBraced(QStringLiteral("ユーザーID"), props.value(kUser));
    const QString password = props.value(kPassword);
    const std::optional<Error> pwProblem = unbraceable(QStringLiteral("パスワード"), password);
    auto drvV = braced(QStringLiteral("ドライバー"), driver);
    if (drvV && postgres) {
        drvV = Result<QString>(QStringLiteral("{") + driver + QStringLiteral("}"));
    }
    for (const auto* r : {&hostV, &dbV, &userV}) {
        if (!*r) {
            return r->error();
        }
    }
    if (pwProblem) {
        return *pwProblem;
    }
    if (!drvV) {
        return drvV.error();
    }
    QString head = QStringLiteral("DRIVER=") + drvV.value() + QStringLiteral(";SERVER=") +
                   hostV.value() + QStringLiteral(";");
    if (!port.isEmpty()) {
        head += QStringLiteral("PORT=") + port + QStringLiteral(";");
    }
    head += QStringLiteral("DATABASE=") + dbV.value() + QStringLiteral(";UID=") + userV.value() +
            QStringLiteral(";PWD=");
    // The string must end in ';', or the driver sees a NUL after the last value.
    const QString tail =
        postgres ? QStringLiteral(";") : QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8;");
    if (passwordIn == PasswordIn::Hidden) {
        return head + QStringLiteral("***") + tail;
    }
    // One buffer of the final size: no partial copy holding the password is left behind
    // in freed memory, and the one copy can be wiped once the connection is open.
    QString connect;
    connect.reserve(head.size() + password.size() + 2 + tail.size());
    connect.append(head).append(QLatin1Char('{')).append(password).append(QLatin1Char('}'));
    connect.append(tail);
    return connect;
}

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

Result<QString> Connection::describeOdbcConnection() const {
    return buildOdbc(m->odbcDriver, m->props, PasswordIn::Hidden);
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
        connectString = buildOdbc(m->odbcDriver, m->props, PasswordIn::Clear);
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
        const Error e = sqlError(m->db.lastError());
        m->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m->name);
        return Status::fail(e);
    }
    m->kind = ServerKind::SqlServer;
    if (sqlite3* handle = sqliteHandle(m->db)) {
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
    m->db.close();
    m->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m->name);
    m->open = false;
}

namespace {

// The columns of a result, found by name without regard to case.
class ColumnNames {
public:
    void add(const QString& name) {
        m_index.insert(name.toLower(), int(m_names.size()));
        m_names << name;
    }
    void clear() {
        m_names.clear();
        m_index.clear();
    }
    int indexOf(const QString& name) const { return m_index.value(name.toLower(), -1); }
    int count() const { return int(m_names.size()); }
    QString at(int index) const { return m_names.value(index); }
    bool has(int index) const { return index >= 0 && index < m_names.size(); }

private:
    QStringList m_names;
    QHash<QString, int> m_index;
};

Result<QSqlQuery> runQuery(Connection& con, const QString& sql, const QVariantList& params) {
    if (!con.isOpen()) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("データベースに接続されていません。")};
    }
    QSqlQuery q(QSqlDatabase::database(con.qtConnectionName(), false));
    // Scrollable queries make some drivers open server cursors; read forward only.
    q.setForwardOnly(true);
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

} // namespace

Status Connection::execute(const QString& sql, const QVariantList& params) {
    auto q = runQuery(*this, sql, params);
    if (!q) {
        return q.status();
    }
    q.value().finish();
    return Status::ok();
}

struct Recordset::Impl {
    QSqlQuery query;
    bool streaming = false;
    bool eof = true;
    ColumnNames columns;
    std::vector<QVector<QVariant>> rows;
    qint64 position = 0;
};

Recordset::Recordset() : m(std::make_unique<Impl>()) {}
Recordset::~Recordset() {
    close();
}

Status Recordset::open(const QString& sql, Connection& con, const QVariantList& params,
                       CursorType cursor, LockType) {
    close();
    auto q = runQuery(con, sql, params);
    if (!q) {
        return q.status();
    }
    m->query = std::move(q.value());
    const QSqlRecord rec = m->query.record();
    for (int i = 0; i < rec.count(); ++i) {
        m->columns.add(rec.fieldName(i));
    }
    if (cursor == CursorType::Static) {
        // Read everything now: the count is known before reading and the connection is
        // free for the next query (one active result per connection).
        const int n = rec.count();
        while (m->query.next()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) {
                row[i] = m->query.value(i);
            }
            m->rows.push_back(std::move(row));
        }
        const QSqlError err = m->query.lastError();
        m->query.finish();
        m->query = QSqlQuery();
        if (err.isValid()) {
            return Status::fail(sqlError(err));
        }
        m->streaming = false;
        m->position = 0;
        m->eof = m->rows.empty();
    } else {
        m->streaming = true;
        m->eof = !m->query.next();
        if (m->eof && m->query.lastError().isValid()) {
            return Status::fail(sqlError(m->query.lastError()));
        }
    }
    return Status::ok();
}

bool Recordset::eof() const {
    return m->eof;
}

Status Recordset::moveNext() {
    if (m->eof) {
        return Status::ok();
    }
    if (m->streaming) {
        m->eof = !m->query.next();
        if (m->eof && m->query.lastError().isValid()) {
            return Status::fail(sqlError(m->query.lastError()));
        }
    } else {
        ++m->position;
        m->eof = m->position >= static_cast<qint64>(m->rows.size());
    }
    return Status::ok();
}

void Recordset::close() {
    if (m->streaming) {
        m->query.finish();
    }
    m->query = QSqlQuery();
    m->streaming = false;
    m->eof = true;
    m->columns.clear();
    m->rows.clear();
    m->position = 0;
}

int Recordset::columnIndex(const QString& name) const {
    return m->columns.indexOf(name);
}

int Recordset::columnCount() const {
    return m->columns.count();
}

QString Recordset::columnName(int index) const {
    return m->columns.at(index);
}

QVariant Recordset::valueAt(int index) const {
    if (m->eof || !m->columns.has(index)) {
        return QVariant();
    }
    if (m->streaming) {
        return m->query.value(index);
    }
    return m->rows[static_cast<size_t>(m->position)][index];
}

Result<QVariant> Recordset::field(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0) {
        return Error{ErrorCode::ColumnMissing, QStringLiteral("列「%1」がありません。").arg(name)};
    }
    return valueAt(i);
}

qint64 Recordset::recordCount() const {
    return m->streaming ? -1 : static_cast<qint64>(m->rows.size());
}

namespace {

// The number and text Qt SQL's SQLite driver would report.
Error sqliteError(sqlite3* db, int code) {
    return Error{code, DisplayedMessage(QString::fromUtf8(sqlite3_errmsg(db)).trimmed())};
}

bool isNullParameter(const QVariant& v) {
    if (v.isNull()) {
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDateTime:
        return !v.toDateTime().isValid();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return !v.toTime().isValid();
    default:
        return false;
    }
}

// Binds as Qt SQL's SQLite driver does, so that both reads of a query find the same rows.
int bindParameter(sqlite3_stmt* stmt, int at, const QVariant& v) {
    if (isNullParameter(v)) {
        return sqlite3_bind_null(stmt, at);
    }
    const auto text16 = [&](const QString& s) {
        return sqlite3_bind_text16(stmt, at, s.utf16(), int(s.size() * sizeof(char16_t)),
                                   SQLITE_TRANSIENT);
    };
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, at, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, at, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, at, v.toLongLong());
    case QMetaType::QDateTime:
        return text16(v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return text16(v.toTime().toString(u"hh:mm:ss.zzz"));
    default:
        return text16(v.toString());
    }
}

} // namespace

struct RecordStream::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr; // set while SQLite's rows are read directly
    QSqlQuery query;              // otherwise
    bool eof = true;
    ColumnNames columns;
    // Texts made for the current row (numbers, dates, Qt SQL's values), one per column.
    std::vector<QByteArray> made;

    Status step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            eof = false;
            return Status::ok();
        }
        eof = true;
        // Done: let go of the read lock at once. Failed: the reset gives the cause.
        const int reset = sqlite3_reset(stmt);
        if (rc == SQLITE_DONE) {
            return Status::ok();
        }
        return Status::fail(sqliteError(db, reset != SQLITE_OK ? reset : rc));
    }

    Status openSqlite(sqlite3* handle, const QString& sql, const QVariantList& params) {
        db = handle;
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, &tail);
        if (rc != SQLITE_OK) {
            const Error e = sqliteError(db, rc);
            sqlite3_finalize(stmt);
            stmt = nullptr;
            return Status::fail(e);
        }
        if (tail && !QByteArrayView(tail).trimmed().isEmpty()) {
            return Status::fail(SQLITE_MISUSE, QStringLiteral("一度に実行できる文は一つです。"));
        }
        if (sqlite3_bind_parameter_count(stmt) != params.size()) {
            return Status::fail(SQLITE_RANGE, QStringLiteral("問い合わせの値の数が合いません。"));
        }
        for (int i = 0; i < params.size(); ++i) {
            rc = bindParameter(stmt, i + 1, params.at(i));
            if (rc != SQLITE_OK) {
                return Status::fail(sqliteError(db, rc));
            }
        }
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            columns.add(QString::fromUtf8(sqlite3_column_name(stmt, i)).remove(QLatin1Char('"')));
        }
        return step();
    }
};

RecordStream::RecordStream() : m(std::make_unique<Impl>()) {}
RecordStream::~RecordStream() {
    close();
}

Status RecordStream::open(const QString& sql, Connection& con, const QVariantList& params) {
    close();
    Status s;
    if (sqlite3* db = con.isOpen()
                          ? sqliteHandle(QSqlDatabase::database(con.qtConnectionName(), false))
                          : nullptr) {
        s = m->openSqlite(db, sql, params);
    } else {
        auto q = runQuery(con, sql, params);
        if (!q) {
            return q.status();
        }
        m->query = std::move(q.value());
        const QSqlRecord rec = m->query.record();
        for (int i = 0; i < rec.count(); ++i) {
            m->columns.add(rec.fieldName(i));
        }
        m->eof = !m->query.next();
        if (m->eof && m->query.lastError().isValid()) {
            s = Status::fail(sqlError(m->query.lastError()));
        }
    }
    if (!s) {
        close();
        return s;
    }
    m->made.resize(static_cast<size_t>(m->columns.count()));
    return Status::ok();
}

bool RecordStream::eof() const {
    return m->eof;
}

Status RecordStream::moveNext() {
    if (m->eof) {
        return Status::ok();
    }
    if (m->stmt) {
        return m->step();
    }
    m->eof = !m->query.next();
    if (m->eof && m->query.lastError().isValid()) {
        return Status::fail(sqlError(m->query.lastError()));
    }
    return Status::ok();
}

void RecordStream::close() {
    if (m->stmt) {
        sqlite3_finalize(m->stmt);
        m->stmt = nullptr;
    }
    m->db = nullptr;
    if (m->query.isActive()) {
        m->query.finish();
    }
    m->query = QSqlQuery();
    m->eof = true;
    m->columns.clear();
    m->made.clear();
}

bool RecordStream::isDirect() const {
    return m->stmt != nullptr;
}

int RecordStream::columnIndex(const QString& name) const {
    return m->columns.indexOf(name);
}

int RecordStream::columnCount() const {
    return m->columns.count();
}

QString RecordStream::columnName(int index) const {
    return m->columns.at(index);
}

QByteArrayView RecordStream::text(int index) const {
    if (m->eof || !m->columns.has(index)) {
        return {};
    }
    QByteArray& made = m->made[static_cast<size_t>(index)];
    if (!m->stmt) {
        made = fieldText(m->query.value(index)).toUtf8();
        return made;
    }
    switch (sqlite3_column_type(m->stmt, index)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        made.setNum(static_cast<qlonglong>(sqlite3_column_int64(m->stmt, index)));
        return made;
    case SQLITE_FLOAT:
        made = QString::number(sqlite3_column_double(m->stmt, index), 'g', 15).toUtf8();
        return made;
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(m->stmt, index);
        return QByteArrayView(static_cast<const char*>(p), sqlite3_column_bytes(m->stmt, index));
    }
    default: {
        const unsigned char* p = sqlite3_column_text(m->stmt, index);
        return QByteArrayView(reinterpret_cast<const char*>(p),
                              sqlite3_column_bytes(m->stmt, index));
    }
    }
}

QByteArrayView RecordStream::dateText(int index) const {
    if (m->eof || !m->columns.has(index)) {
        return {};
    }
    QByteArray& made = m->made[static_cast<size_t>(index)];
    if (!m->stmt) {
        made = ::dateText(m->query.value(index)).toUtf8();
        return made;
    }
    const int type = sqlite3_column_type(m->stmt, index);
    const QByteArrayView t = text(index);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        return t; // numbers are no dates
    }
    made.resize(0);
    return DateValue::appendText(t, made) ? QByteArrayView(made) : t;
}

QString fieldText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        return QString();
    }
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        // A server's datetime column is a date here: the time of day is not printed.
        return DateValue::text(DateValue::read(v));
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString dateText(const QVariant& v) {
    const QDate d = DateValue::read(v);
    return d.isValid() ? DateValue::text(d) : fieldText(v);
}
