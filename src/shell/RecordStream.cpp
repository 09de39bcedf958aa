/*
 * Reads a query forward, one row at a time, over one of two paths. open() picks the path: with a
 * SQLite handle it prepares and steps a statement itself, otherwise it runs a QSqlQuery, and
 * m->stmt being set is what later calls test to tell the two apart. Both paths keep m_eof and the
 * column names in the base class, so text() and dateText() refuse a read past the end or outside
 * the columns in the same way. open() already stands on the first row, so a caller tests eof()
 * before its first moveNext().
 */
#include "shell/RecordStream.h"

#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/DateValue.h"
#include "shell/SqlCalls.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <vector>

namespace {

// In Qt 6 a QVariant that holds a null QString is not null itself, so the held value has to be
// asked too. An empty but non-null string is not NULL and is bound as empty text.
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
    // The length is in bytes, so three UTF-16 units give 6. SQLITE_TRANSIENT makes SQLite copy the
    // text before the call returns, which the temporary strings passed in below depend on.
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
    // An unsigned value such as 3000000000 does not fit the 32-bit bind, so it goes in as 64 bits.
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
    explicit Impl(RecordStream& owner) : owner(owner) {}

    RecordStream& owner; // its end of rows and its columns
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr; // set while SQLite's rows are read directly
    QSqlQuery query;              // otherwise
    // Texts made for the current row (numbers, dates, Qt SQL's values), one per column.
    std::vector<QByteArray> made;

    // Moves to the next row or ends the read. Once the statement is reset, another sqlite3_step
    // would run the query again from its first row; m_eof, set here, is what keeps moveNext() from
    // doing that.
    Status step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            owner.m_eof = false;
            return Status::ok();
        }
        owner.m_eof = true;
        // Done: let go of the read lock at once. Failed: the reset gives the cause.
        const int reset = sqlite3_reset(stmt);
        if (rc == SQLITE_DONE) {
            return Status::ok();
        }
        return Status::fail(SqlCalls::sqliteError(db, reset != SQLITE_OK ? reset : rc));
    }

    // Failures after the prepare leave stmt set; open() answers a failed status with close(),
    // which finalizes it.
    Status openSqlite(sqlite3* handle, const QString& sql, const QVariantList& params) {
        db = handle;
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, &tail);
        if (rc != SQLITE_OK) {
            const Error e = SqlCalls::sqliteError(db, rc);
            sqlite3_finalize(stmt);
            stmt = nullptr;
            return Status::fail(e);
        }
        // The tail points into the UTF-8 copy above and starts after the first statement. "SELECT
        // 1; " leaves only a blank and passes, while "SELECT 1; SELECT 2" leaves " SELECT 2" and
        // is refused.
        if (tail && !QByteArrayView(tail).trimmed().isEmpty()) {
            return Status::fail(SQLITE_MISUSE, QStringLiteral("一度に実行できる文は一つです。"));
        }
        if (sqlite3_bind_parameter_count(stmt) != params.size()) {
            return Status::fail(SQLITE_RANGE, QStringLiteral("問い合わせの値の数が合いません。"));
        }
        // SQLite numbers parameters from 1, the list from 0.
        for (int i = 0; i < params.size(); ++i) {
            rc = bindParameter(stmt, i + 1, params.at(i));
            if (rc != SQLITE_OK) {
                return Status::fail(SqlCalls::sqliteError(db, rc));
            }
        }
        QStringList names;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            names << QString::fromUtf8(sqlite3_column_name(stmt, i)).remove(QLatin1Char('"'));
        }
        owner.setColumns(names);
        return step();
    }
};

RecordStream::RecordStream() : m(std::make_unique<Impl>(*this)) {}
RecordStream::~RecordStream() {
    close();
}

// Whatever was open is closed first, so a failed open leaves the stream at its end with no
// columns. A connection that is not open, or gives no SQLite handle, takes the Qt SQL path.
Status RecordStream::open(const QString& sql, Connection& con, const QVariantList& params) {
    close();
    Status s;
    if (sqlite3* db = con.isOpen() ? SqlCalls::sqliteHandle(
                                         QSqlDatabase::database(con.qtConnectionName(), false))
                                   : nullptr) {
        s = m->openSqlite(db, sql, params);
    } else {
        auto q = SqlCalls::runQuery(con, sql, params);
        if (!q) {
            return q.status();
        }
        m->query = std::move(q.value());
        setColumns(SqlCalls::columnNames(m->query));
        s = SqlCalls::next(m->query, m_eof);
    }
    if (!s) {
        close();
        return s;
    }
    // Sized once per open: text() and dateText() index it without growing it, so making one
    // column's text leaves the views of the others valid.
    m->made.resize(static_cast<size_t>(columnCount()));
    return Status::ok();
}

Status RecordStream::moveNext() {
    if (m_eof) {
        return Status::ok();
    }
    if (m->stmt) {
        return m->step();
    }
    return SqlCalls::next(m->query, m_eof);
}

// May be called repeatedly, and on a stream that was never opened. The statement must be finalized
// while its connection is still open.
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
    m_eof = true;
    clearColumns();
    m->made.clear();
}

bool RecordStream::isDirect() const {
    return m->stmt != nullptr;
}

// SQLite's own text and blobs are handed out as views of its memory; what has to be converted goes
// into the column's entry in made. NULL gives a null view.
QByteArrayView RecordStream::text(int index) const {
    if (!readable(index)) {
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
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as "0.3", not
        // "0.30000000000000004".
        made = QString::number(sqlite3_column_double(m->stmt, index), 'g', 15).toUtf8();
        return made;
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(m->stmt, index);
        return QByteArrayView(static_cast<const char*>(p), sqlite3_column_bytes(m->stmt, index));
    }
    default: {
        // The text is fetched before its length, because the fetch may convert the value to UTF-8
        // and the byte count has to be that of the converted form.
        const unsigned char* p = sqlite3_column_text(m->stmt, index);
        return QByteArrayView(reinterpret_cast<const char*>(p),
                              sqlite3_column_bytes(m->stmt, index));
    }
    }
}

QByteArrayView RecordStream::dateText(int index) const {
    if (!readable(index)) {
        return {};
    }
    QByteArray& made = m->made[static_cast<size_t>(index)];
    if (!m->stmt) {
        made = ::dateText(m->query.value(index)).toUtf8();
        return made;
    }
    // Taken before text() fetches the value, since SQLite leaves the type undefined after a
    // conversion.
    const int type = sqlite3_column_type(m->stmt, index);
    const QByteArrayView t = text(index);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        // For a number, t is a view of made itself, so this return has to come before made is
        // emptied below. For text and blobs t lies in SQLite's memory and survives that.
        return t; // numbers are no dates
    }
    made.resize(0);
    // Text that DateValue does not take as a date comes back as it was stored.
    return DateValue::appendText(t, made) ? QByteArrayView(made) : t;
}
