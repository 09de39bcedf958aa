/*
 * Runs a query and gives its current row's columns as QVariants, either straight from the live
 * QSqlQuery or from rows copied at open. Only CursorType::Static copies; the other cursor types,
 * Unspecified included, stream. open() already stands on the first row, and m_eof guards reads in
 * both modes.
 */
#include "shell/Recordset.h"

#include "shell/Common.h"
#include "shell/SqlCalls.h"

#include <QSqlError>
#include <QSqlQuery>

#include <vector>

// While streaming, query holds the current row and rows stays empty; for a static result, rows and
// position do the work and query is idle.
struct Recordset::Impl {
    QSqlQuery query;
    bool streaming = false;
    std::vector<QVector<QVariant>> rows;
    qint64 position = 0;
};

Recordset::Recordset() : m(std::make_unique<Impl>()) {}
Recordset::~Recordset() {
    close();
}

// The lock type is accepted but has no effect.
Status Recordset::open(const QString& sql, Connection& con, const QVariantList& params,
                       CursorType cursor, LockType) {
    close();
    auto q = SqlCalls::runQuery(con, sql, params);
    if (!q) {
        return q.status();
    }
    m->query = std::move(q.value());
    setColumns(SqlCalls::columnNames(m->query));
    if (cursor == CursorType::Static) {
        // Read everything now: the count is known before reading and the connection is
        // free for the next query (one active result per connection).
        const int n = columnCount();
        while (m->query.next()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) {
                row[i] = m->query.value(i);
            }
            m->rows.push_back(std::move(row));
        }
        // next() returns false at the end and on an error alike, so only lastError tells them
        // apart, and it must be taken before the query is replaced. On failure m_eof is still true
        // from close(), so no row is current.
        const QSqlError err = m->query.lastError();
        m->query.finish();
        m->query = QSqlQuery();
        if (err.isValid()) {
            return Status::fail(SqlCalls::sqlError(err));
        }
        m->streaming = false;
        m->position = 0;
        m_eof = m->rows.empty();
    } else {
        m->streaming = true;
        return SqlCalls::next(m->query, m_eof);
    }
    return Status::ok();
}

Status Recordset::moveNext() {
    if (m_eof) {
        return Status::ok();
    }
    if (m->streaming) {
        return SqlCalls::next(m->query, m_eof);
    } else {
        ++m->position;
        // With 3 rows, the move from position 2 to 3 ends the result.
        m_eof = m->position >= static_cast<qint64>(m->rows.size());
    }
    return Status::ok();
}

void Recordset::close() {
    if (m->streaming) {
        m->query.finish();
    }
    m->query = QSqlQuery();
    m->streaming = false;
    m_eof = true;
    clearColumns();
    m->rows.clear();
    m->position = 0;
}

QVariant Recordset::valueAt(int index) const {
    if (!readable(index)) {
        return QVariant();
    }
    if (m->streaming) {
        return m->query.value(index);
    }
    return m->rows[static_cast<size_t>(m->position)][index];
}

// A missing column fails even when no row is current; a known column past the end gives an invalid
// QVariant, which looks like NULL.
Result<QVariant> Recordset::field(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0) {
        return Error{ErrorCode::ColumnMissing, QStringLiteral("列「%1」がありません。").arg(name)};
    }
    return valueAt(i);
}

// Gives -1 while streaming, where the count is unknown, and 0 after close().
qint64 Recordset::recordCount() const {
    return m->streaming ? -1 : static_cast<qint64>(m->rows.size());
}
