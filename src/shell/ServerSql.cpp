#include "shell/ServerSql.h"

#include "shell/DateValue.h"

#include <QStringList>

#include <sqlite3.h>

namespace ServerSql {

namespace {

// The text patterns below hold no '?' and no braces: ODBC drivers scan a statement for
// parameter markers and escape clauses, and should never have to tell them from text.

// SQL Server has no regular expressions: the four spellings of a date (month and day
// of one or two digits) are told apart by LIKE, each with or without a time of day
// (an hour of one or two digits below 24, then minutes).
QString sqlServerDay(const QString& column) {
    // Date and date-time types in style 121 (yyyy-mm-dd hh:mi:ss.fff), text unchanged.
    const QString s = QStringLiteral("LTRIM(RTRIM(CONVERT(nvarchar(max), %1, 121)))").arg(column);
    const auto digits = [](int n) {
        return n == 2 ? QStringLiteral("[0-9][0-9]") : QStringLiteral("[0-9]");
    };
    QStringList cases;
    for (const int monthDigits : {2, 1}) {
        for (const int dayDigits : {2, 1}) {
            const QString date = QStringLiteral("[0-9][0-9][0-9][0-9][-/.]") + digits(monthDigits) +
                                 QStringLiteral("[-/.]") + digits(dayDigits);
            QStringList forms{QStringLiteral("%1 LIKE '%2'").arg(s, date)};
            for (const char* hour : {"[0-9]", "[01][0-9]", "2[0-3]"}) {
                forms << QStringLiteral("%1 LIKE '%2[ T]%3:[0-5][0-9]%'")
                             .arg(s, date, QLatin1String(hour));
            }
            const int daySeparator = 6 + monthDigits;
            // yyyymmdd in style 112 reads the same under every language and date order.
            cases << QStringLiteral("WHEN (%1) AND SUBSTRING(%2, 5, 1) = SUBSTRING(%2, %3, 1) "
                                    "THEN TRY_CONVERT(date, LEFT(%2, 4) + RIGHT('0' + "
                                    "SUBSTRING(%2, 6, %4), 2) + RIGHT('0' + SUBSTRING(%2, %5, "
                                    "%6), 2), 112)")
                         .arg(forms.join(QStringLiteral(" OR ")), s, QString::number(daySeparator),
                              QString::number(monthDigits), QString::number(daySeparator + 1),
                              QString::number(dayDigits));
        }
    }
    return QStringLiteral("(CASE ") + cases.join(QLatin1Char(' ')) + QStringLiteral(" END)");
}

// DateValue's pattern in PostgreSQL's own regular expressions: year, separator, month,
// separator, day captured; a valid time of day and zone allowed after it.
const char kPostgresDate[] =
    "^[[:space:]]*([0-9][0-9][0-9][0-9])([-/.])([0-9][0-9]|[0-9])([-/.])([0-9][0-9]|[0-9])"
    "([T ]([0-9]|[01][0-9]|2[0-3]):[0-5][0-9](:[0-5][0-9]([.,][0-9]+|)|)"
    "([[:space:]]*(Z|[+-][0-9][0-9](:[0-9][0-9]|[0-9][0-9]|))|)|)[[:space:]]*$";

QString postgresDay(const QString& column) {
    const QString y = QStringLiteral("CAST(p[1] AS int)");
    const QString m = QStringLiteral("CAST(p[3] AS int)");
    const QString d = QStringLiteral("CAST(p[5] AS int)");
    const QString day = QStringLiteral("make_date(%1, %2, 1) + (%3 - 1)").arg(y, m, d);
    // Nested CASEs keep make_date from ever seeing a month or year it refuses; an
    // impossible day (2026/02/30) runs into the next month and is no date.
    const QString fromText =
        QStringLiteral("(SELECT CASE WHEN p[2] = p[4] AND %1 > 0 AND %2 BETWEEN 1 AND 12 AND "
                       "%3 BETWEEN 1 AND 31 THEN CASE WHEN EXTRACT(MONTH FROM %4) = %2 THEN %4 "
                       "END END FROM regexp_match(CAST(%5 AS text), '%6') AS r(p))")
            .arg(y, m, d, day, column, QLatin1String(kPostgresDate));
    return QStringLiteral("(CASE WHEN pg_typeof(%1) IN ('date'::regtype, 'timestamp'::regtype, "
                          "'timestamptz'::regtype) THEN CAST(%1 AS date) ELSE %2 END)")
        .arg(column, fromText);
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

QByteArrayView sqliteBytes(sqlite3_value* v) {
    const void* p =
        sqlite3_value_type(v) == SQLITE_BLOB ? sqlite3_value_blob(v) : sqlite3_value_text(v);
    return QByteArrayView(static_cast<const char*>(p), sqlite3_value_bytes(v));
}

void sqliteDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int type = sqlite3_value_type(argv[0]);
    QByteArray day;
    // Numbers are no dates (DateValue); a bound QDate arrives as yyyy-mm-dd text.
    if ((type != SQLITE_TEXT && type != SQLITE_BLOB) ||
        !DateValue::appendText(sqliteBytes(argv[0]), day)) {
        sqlite3_result_null(ctx);
        return;
    }
    day.replace('/', '-');
    sqlite3_result_text(ctx, day.constData(), int(day.size()), SQLITE_TRANSIENT);
}

void sqliteZeroOrEmpty(sqlite3_context* ctx, int, sqlite3_value** argv) {
    bool yes = false;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        yes = true;
        break;
    case SQLITE_INTEGER:
        yes = sqlite3_value_int64(argv[0]) == 0;
        break;
    case SQLITE_FLOAT:
        yes = sqlite3_value_double(argv[0]) == 0;
        break;
    default:
        yes = isZeroOrEmptyText(sqliteBytes(argv[0]));
    }
    sqlite3_result_int(ctx, yes ? 1 : 0);
}

} // namespace

QString dayOf(ServerKind kind, const QString& column) {
    switch (kind) {
    case ServerKind::Sqlite:
        return QStringLiteral("tavlo_day(%1)").arg(column);
    case ServerKind::PostgreSql:
        return postgresDay(column);
    case ServerKind::SqlServer:
        break;
    }
    return sqlServerDay(column);
}

QString isZeroOrEmpty(ServerKind kind, const QString& column) {
    switch (kind) {
    case ServerKind::Sqlite:
        return QStringLiteral("tavlo_zero_or_empty(%1) = 1").arg(column);
    case ServerKind::PostgreSql:
        return QStringLiteral("(%1 IS NULL OR CAST(%1 AS text) = '' OR CAST(%1 AS text) ~ "
                              "'^[[:space:]]*([+-]|)(0+([.]0*|)|[.]0+)([eE]([+-]|)[0-9]+|)"
                              "[[:space:]]*$')")
            .arg(column);
    case ServerKind::SqlServer:
        break;
    }
    // DATALENGTH tells empty text from blanks, which '=' compares as equal; a text of
    // blanks converts to the float 0 and is kept out by the trimmed test.
    return QStringLiteral("(%1 IS NULL OR DATALENGTH(%1) = 0 OR (TRY_CONVERT(float, %1) = 0 AND "
                          "LTRIM(CONVERT(nvarchar(max), %1)) <> N''))")
        .arg(column);
}

bool isZeroOrEmptyText(QByteArrayView text) {
    if (text.size() <= 1) // the usual 0 and 1, and empty text
        return text.isEmpty() || text.front() == '0';
    const QByteArrayView t = text.trimmed();
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return k < t.size() ? t[k] : '\0'; };
    if (at(i) == '+' || at(i) == '-')
        ++i;
    bool zero = false;
    for (; at(i) == '0'; ++i)
        zero = true;
    if (at(i) == '.') {
        for (++i; at(i) == '0'; ++i)
            zero = true;
    }
    if (!zero)
        return false;
    if (at(i) == 'e' || at(i) == 'E') {
        ++i;
        if (at(i) == '+' || at(i) == '-')
            ++i;
        const qsizetype exponent = i;
        while (isAsciiDigit(at(i)))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == t.size();
}

int addSqliteFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function_v2(db, "tavlo_day", 1, flags, nullptr, &sqliteDay, nullptr,
                                        nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function_v2(db, "tavlo_zero_or_empty", 1, flags, nullptr,
                                        &sqliteZeroOrEmpty, nullptr, nullptr, nullptr);
    }
    return rc;
}

} // namespace ServerSql
