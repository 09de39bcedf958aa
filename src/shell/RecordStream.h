#pragma once

#include "shell/QueryResult.h"
#include "shell/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>

class Connection;

// A forward-only read of one query's rows that hands out a column's text, UTF-8, with
// no value object per cell: a SQLite connection's rows are read straight from the
// statement, other drivers' through Qt SQL. The texts are those of fieldText and
// dateText (Database.h). A text stays valid until the next moveNext, close or the next
// text of the same column; the connection must stay open while the stream reads.
class RecordStream : public QueryResult {
public:
    RecordStream();
    ~RecordStream();

    Status open(const QString& sql, Connection& con, const QVariantList& params = {});
    Status moveNext();
    void close();

    // The current row's column as fieldText gives it.
    QByteArrayView text(int index) const;
    // The current row's column as dateText gives it.
    QByteArrayView dateText(int index) const;

    // Whether rows come straight from the database library (SQLite), not through Qt SQL.
    bool isDirect() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
