#pragma once

#include "shell/QueryResult.h"
#include "shell/Result.h"

#include <QString>
#include <QVariant>

#include <memory>

class Connection;

enum class CursorType { Unspecified = -1, ForwardOnly = 0, Static = 3 };
enum class LockType { Unspecified = -1, ReadOnly = 1 };

// A fresh result per query. Forward-only results stream; a static one reads every
// row at open, so it knows its count and leaves the connection free for the next query.
class Recordset : public QueryResult {
public:
    Recordset();
    ~Recordset();

    Status open(const QString& sql, Connection& con, const QVariantList& params = {},
                CursorType cursor = CursorType::Unspecified, LockType lock = LockType::Unspecified);
    Status moveNext();
    void close();

    // Column value of the current row by name, matched without regard to case (some
    // servers fold unquoted names). NULL is an invalid or null QVariant; a missing
    // column is a failure with ErrorCode::ColumnMissing.
    Result<QVariant> field(const QString& name) const;
    // The same by a column index (columnIndex), for reads of many rows.
    QVariant valueAt(int index) const;

    // Only on a static result.
    qint64 recordCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
