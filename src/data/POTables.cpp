/*
 * Builds the SQL that finds, reads and marks POs, and turns three coded header columns into
 * display words. One condition, notExtracted, decides what still waits in the customer list, the
 * searches and the marking, so they agree on every flag. Conditions are collected as text with ?
 * marks while their values go into a parallel list, so both must grow in the same order. Searches
 * stream their rows to a callback; headers and lines are copied into PORow objects that outlive
 * the cursor. A failed database call ends the operation with its error.
 */
#include "data/POTables.h"

#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/DateValue.h"
#include "shell/MessageText.h"

#include <QDate>

namespace POTables {

namespace {

// Not yet extracted: 伝票抽出 NULL, empty or 0, read as the list reads it (isExtractedFlag).
QString notExtracted(const Connection& con) {
    return ServerSql::isZeroOrEmpty(con.serverKind(), QStringLiteral("伝票抽出"));
}

// PO発行日 within the days given, both included, either alone an open range. The day is
// the one the list and the sheet show, whatever the column's type or the text's form;
// the days are bound as dates, not as text the server would read by its own date order.
void addIssueDays(const Connection& con, const std::optional<QDate>& from,
                  const std::optional<QDate>& to, QStringList& where, QVariantList& params) {
    // Without a day no condition is added, so rows with no issue day are still found; with either
    // bound they drop out, since comparing NULL is never true.
    if (!from && !to)
        return;
    const QString day = ServerSql::dayOf(con.serverKind(), QStringLiteral("PO発行日"));
    if (from && to) {
        where << day + QStringLiteral(" BETWEEN ? AND ?");
        params << *from << *to;
    } else if (from) {
        where << day + QStringLiteral(" >= ?");
        params << *from;
    } else {
        where << day + QStringLiteral(" <= ?");
        params << *to;
    }
}

// A customer whose code or name is empty may be stored with NULL there; the list
// shows both as empty text, so the search must find both.
QString textCondition(const QString& column, const QString& value, QVariantList& params) {
    // The empty case has no ? and so must add no parameter; one extra value would shift all later
    // ones.
    if (value.isEmpty()) {
        return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
    }
    params << value;
    return column + QStringLiteral(" = ?");
}

// Turns unreadable date text into an error quoting it, before any SQL is sent.
Result<QDate> searchDate(const QString& text) {
    const QDate d = DateValue::read(text);
    if (!d.isValid()) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("日付「%1」が正しくありません。").arg(Displayed(text))};
    }
    return d;
}

// The list is built once per result and shared by its rows, so a PO of 200 lines holds the column
// names once.
std::shared_ptr<const QStringList> columnNames(const Recordset& rs) {
    QStringList names;
    for (int i = 0; i < rs.columnCount(); ++i) {
        names << rs.columnName(i);
    }
    return std::make_shared<const QStringList>(std::move(names));
}

// Copies the values in column order, so that position i here matches name i in the shared list.
// The row stays valid after the cursor moves on.
PORow currentRow(const Recordset& rs, const std::shared_ptr<const QStringList>& names) {
    QVector<QVariant> values(rs.columnCount());
    for (int i = 0; i < values.size(); ++i) {
        values[i] = rs.valueAt(i);
    }
    return PORow(names, std::move(values));
}

// A view of whatever row the stream stands on, not a copy: one object serves the whole search, and
// it must not outlive the stream it refers to.
class StreamRow : public SearchRow {
public:
    StreamRow(const RecordStream& rs, int dateColumn) : m_rs(rs), m_dateColumn(dateColumn) {}
    QByteArrayView utf8(int column) const override {
        // Only the issue date goes through dateText, which gives the list its one date form
        // whatever the column's type.
        return column == m_dateColumn ? m_rs.dateText(column) : m_rs.text(column);
    }

private:
    const RecordStream& m_rs;
    int m_dateColumn;
};

} // namespace

// Grouping gives each pair of code and name once, so a code stored under two names appears as two
// customers.
Result<std::vector<Customer>> customerList(Connection& con) {
    Recordset rs;
    Status s = rs.open(QStringLiteral("SELECT 得意先CD,得意先名 FROM ") + gTblPOH +
                           QStringLiteral(" WHERE ") + notExtracted(con) +
                           QStringLiteral(" GROUP BY 得意先CD,得意先名"),
                       con);
    if (!s) {
        return s;
    }
    const int code = rs.columnIndex(QStringLiteral("得意先CD"));
    const int name = rs.columnIndex(QStringLiteral("得意先名"));
    std::vector<Customer> out;
    while (!rs.eof()) {
        out.push_back(Customer{fieldText(rs.valueAt(code)), fieldText(rs.valueAt(name))});
        if (Status n = rs.moveNext(); !n) {
            return n;
        }
    }
    return out;
}

Status searchPOs(Connection& con, const QString& tkiCode, const QString& tkiName,
                 const QString& fDate, const QString& tDate,
                 const std::function<void(const SearchColumns&, const SearchRow&)>& onRow) {
    // The dates count only as a pair. With either one empty, the search is by customer alone and
    // also finds POs already extracted.
    const bool withDates = !fDate.isEmpty() && !tDate.isEmpty();
    QVariantList params;
    QStringList where;
    if (withDates) {
        auto from = searchDate(fDate);
        auto to = searchDate(tDate);
        if (!from) {
            return from.status();
        }
        if (!to) {
            return to.status();
        }
        // The days go in before the customer because the ? marks are filled by position: from, to,
        // code, name.
        addIssueDays(con, from.value(), to.value(), where, params);
    }
    where << textCondition(QStringLiteral("得意先CD"), tkiCode, params);
    where << textCondition(QStringLiteral("得意先名"), tkiName, params);
    if (withDates) {
        where << notExtracted(con);
    }
    const QString sql = QStringLiteral("SELECT * FROM ") + gTblPOH + QStringLiteral(" WHERE ") +
                        where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY PO番号");
    RecordStream rs;
    if (Status s = rs.open(sql, con, params); !s) {
        return s;
    }
    SearchColumns c{};
    const struct {
        int* target;
        const char16_t* name;
    } wanted[] = {
        {&c.poNumber, u"PO番号"},           {&c.issueDate, u"PO発行日"},
        {&c.tkiCode, u"得意先CD"},          {&c.tkiName, u"得意先名"},
        {&c.deliveryName, u"納品先名"},     {&c.billCode, u"請求先CD"},
        {&c.billName, u"請求先名"},         {&c.personCode, u"発注元担当者CD"},
        {&c.personName, u"発注元担当者名"}, {&c.contract, u"客先契約番号"},
        {&c.extracted, u"伝票抽出"},
    };
    // SELECT * leaves the column order to the table, so the positions are looked up by name. A
    // missing column fails here, before onRow has seen any row.
    for (const auto& w : wanted) {
        const QString name = QString::fromUtf16(w.name);
        *w.target = rs.columnIndex(name);
        if (*w.target < 0) {
            return Status::fail(ErrorCode::ColumnMissing,
                                QStringLiteral("列「%1」がありません。").arg(name));
        }
    }
    StreamRow row(rs, c.issueDate);
    while (!rs.eof()) {
        onRow(c, row);
        // An error here can come after rows were already handed to onRow, so the caller may hold a
        // partial list.
        if (Status n = rs.moveNext(); !n) {
            return n;
        }
    }
    return Status::ok();
}

Result<bool> unextractedPOsOf(Connection& con, const QString& code, const QString& name,
                              const std::optional<QDate>& from, const std::optional<QDate>& to,
                              const std::function<void(QByteArrayView)>& onPO) {
    QVariantList params;
    QStringList customer;
    customer << textCondition(QStringLiteral("得意先CD"), code, params);
    if (!name.isEmpty())
        customer << textCondition(QStringLiteral("得意先名"), name, params);
    // Kept apart from the other conditions because the count at the end asks about the customer
    // alone, without days or flag.
    const QString whereCustomer = customer.join(QStringLiteral(" AND "));

    QStringList where{whereCustomer, notExtracted(con)};
    // A copy, since the days are appended to it: params must keep just the customer values, the
    // only ones the count query has ? marks for.
    QVariantList listParams = params;
    addIssueDays(con, from, to, where, listParams);
    bool any = false;
    {
        // The block ends the stream's life before the second query opens on the same connection.
        // DISTINCT reports a PO with several header rows once.
        RecordStream rs;
        if (Status s = rs.open(QStringLiteral("SELECT DISTINCT PO番号 FROM ") + gTblPOH +
                                   QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) +
                                   QStringLiteral(" ORDER BY PO番号"),
                               con, listParams);
            !s)
            return s;
        while (!rs.eof()) {
            any = true;
            onPO(rs.text(0));
            if (Status n = rs.moveNext(); !n)
                return n;
        }
    }
    // A PO listed is a customer known; only an empty list asks whether the table
    // knows the customer at all, extracted or not.
    if (any)
        return true;
    Recordset rs;
    if (Status s = rs.open(QStringLiteral("SELECT COUNT(*) FROM ") + gTblPOH +
                               QStringLiteral(" WHERE ") + whereCustomer,
                           con, params);
        !s)
        return s;
    // Reached only when nothing was listed: a count of 3 means a known customer with no matching
    // PO, 0 a customer the table lacks.
    return !rs.eof() && rs.valueAt(0).toLongLong() > 0;
}

Result<CustomerPOs> unextractedPOsOf(Connection& con, const QString& code, const QString& name,
                                     const std::optional<QDate>& from,
                                     const std::optional<QDate>& to) {
    CustomerPOs out;
    // The text handed over is valid only during the call, so each number is copied into a QString.
    // On an error the numbers gathered so far are dropped.
    Result<bool> known = unextractedPOsOf(con, code, name, from, to, [&](QByteArrayView po) {
        out.poNumbers << QString::fromUtf8(po);
    });
    if (!known)
        return known.error();
    out.known = *known;
    return out;
}

bool isExtractedFlag(QByteArrayView text) {
    return !ServerSql::isZeroOrEmptyText(text);
}

Result<std::optional<POHeader>> readHeader(Connection& con, const QString& poNumber) {
    Recordset rs;
    Status s =
        rs.open(QStringLiteral("SELECT * FROM ") + gTblPOH + QStringLiteral(" WHERE PO番号 = ?"),
                con, {poNumber});
    if (!s) {
        return s;
    }
    // No such PO is a successful result without a value, which callers can tell apart from a
    // failed query.
    if (rs.eof()) {
        return std::optional<POHeader>();
    }
    POHeader h(currentRow(rs, columnNames(rs)));
    rs.close();
    return std::optional<POHeader>(std::move(h));
}

Result<std::vector<POLine>> readLines(Connection& con, const QString& poNumber) {
    Recordset rs;
    Status s = rs.open(QStringLiteral("SELECT * FROM ") + gTblPOM +
                           QStringLiteral(" WHERE PO番号 = ? ORDER BY PO行"),
                       con, {poNumber}, CursorType::Static, LockType::ReadOnly);
    if (!s) {
        return s;
    }
    const auto names = columnNames(rs);
    std::vector<POLine> out;
    // Only saves reallocations; the cast needs a count of zero or more.
    out.reserve(static_cast<size_t>(rs.recordCount()));
    while (!rs.eof()) {
        out.emplace_back(currentRow(rs, names));
        if (Status n = rs.moveNext(); !n) {
            return n;
        }
    }
    return out;
}

Result<Marking> markExtracted(Connection& con, const QString& poNumber) {
    // The rows this call takes from not yet extracted, counted by the same reading of
    // the flag as the searches; then every other row of the PO (a 2, say) to 1 as well.
    const Result<qint64> taken = con.executeCount(
        QStringLiteral("UPDATE ") + gTblPOH +
            QStringLiteral(" SET 伝票抽出 = 1 WHERE PO番号 = ? AND ") + notExtracted(con),
        {poNumber});
    if (!taken)
        return taken.error();
    // This must stay second. Run first, it would also turn 0 into 1, and the counted update would
    // then find nothing to take. With flags NULL and 2, the first update takes one row, this one
    // changes the 2, and the result is Set.
    if (Status rest = con.execute(QStringLiteral("UPDATE ") + gTblPOH +
                                      QStringLiteral(" SET 伝票抽出 = 1 WHERE PO番号 = ? AND "
                                                     "CAST(伝票抽出 AS varchar(40)) <> '1'"),
                                  {poNumber});
        !rest)
        return rest.error();
    if (*taken > 0)
        return Marking::Set;
    // Nothing taken means either all rows were extracted or there are none. Only whether a value
    // is present matters here: two rows flagged 1 give AlreadySet, no rows NoHeader.
    const Result<std::optional<bool>> state = isToExtract(con, poNumber);
    if (!state)
        return state.error();
    return state->has_value() ? Marking::AlreadySet : Marking::NoHeader;
}

Result<std::optional<bool>> isToExtract(Connection& con, const QString& poNumber) {
    Recordset rs;
    if (Status s = rs.open(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN ") + notExtracted(con) +
                               QStringLiteral(" THEN 1 ELSE 0 END) FROM ") + gTblPOH +
                               QStringLiteral(" WHERE PO番号 = ?"),
                           con, {poNumber});
        !s)
        return s;
    // The count is tested first because SUM over no rows is NULL. Flags 0, 1 and 1 give a count of
    // 3 and a sum of 1, so the PO still waits.
    if (rs.eof() || rs.valueAt(0).toLongLong() == 0)
        return std::optional<bool>();
    return std::optional<bool>(rs.valueAt(1).toLongLong() > 0);
}

Result<bool> unmarkExtracted(Connection& con, const QString& poNumber) {
    // Read first only to learn whether the PO exists, so that an unknown number gives false and no
    // update is run.
    const auto header = readHeader(con, poNumber);
    if (!header)
        return header.error();
    if (!*header)
        return false;
    const Status s = con.execute(QStringLiteral("UPDATE ") + gTblPOH +
                                     QStringLiteral(" SET 伝票抽出 = 0 WHERE PO番号 = ?"),
                                 {poNumber});
    if (!s)
        return s.error();
    return true;
}

} // namespace POTables

namespace POCodes {

namespace {

// The number is for comparing, the text for showing. NULL leaves number at 0, so isNull must be
// tested before a comparison with 0.
struct Coded {
    bool isNull = false;
    double number = 0;
    QString text; // the number as text, without trailing zeros
};

Result<Coded> coded(const POHeader& h, const QString& column) {
    auto f = h.field(column);
    if (!f) {
        return f.error();
    }
    const QVariant v = f.value();
    if (!v.isValid() || v.isNull()) {
        return Coded{true, 0, QString()};
    }
    // Fifteen significant digits hide binary rounding: 0.30000000000000004 becomes 0.3.
    QString s = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                                                : v.toString().trimmed();
    bool ok = false;
    // Reads by the C locale, so "1,000" is refused, as is empty text; only NULL passes without a
    // number.
    const double n = s.toDouble(&ok);
    if (!ok) {
        return Error{
            ErrorCode::CodeNotNumeric,
            QStringLiteral("PO「%1」の「%2」の値「%3」は数値ではありません。")
                .arg(Displayed(h.text(QStringLiteral("PO番号"))), column, Displayed(v.toString()))};
    }
    // "1.50" becomes "1.5" and "2.00" becomes "2". "100" has no point and keeps its zeros; with an
    // exponent, as in "1.5e10", the last zero belongs to the exponent.
    if (s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        while (s.endsWith(QLatin1Char('0'))) {
            s.chop(1);
        }
        if (s.endsWith(QLatin1Char('.'))) {
            s.chop(1);
        }
    }
    if (s.startsWith(QLatin1Char('+'))) {
        s.remove(0, 1);
    }
    return Coded{false, n, s};
}

} // namespace

Result<QString> freightCharge(const POHeader& h) {
    auto c = coded(h, QStringLiteral("運賃請求"));
    if (!c) {
        return c.error();
    }
    // Without the isNull test a NULL would read as 0 and give the opposite word.
    return (!c->isNull && c->number == 0) ? QStringLiteral("無し") : QStringLiteral("有り");
}

Result<QString> lossRate(const POHeader& h) {
    auto c = coded(h, QStringLiteral("ロス率"));
    if (!c) {
        return c.error();
    }
    if (c->isNull) {
        return QString();
    }
    // Compared as a number, so "1.00" gives the word too, while "1.50" is shown as "1.5".
    return c->number == 1 ? QStringLiteral("込み") : c->text;
}

Result<QString> lossClaim(const POHeader& h) {
    auto c = coded(h, QStringLiteral("ロス請求の有無"));
    if (!c) {
        return c.error();
    }
    // Same rule as freightCharge: only a stored zero, "0.00" included, refuses; NULL does not.
    return (!c->isNull && c->number == 0) ? QStringLiteral("不可") : QStringLiteral("可能");
}

} // namespace POCodes
