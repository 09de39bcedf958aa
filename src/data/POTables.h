#pragma once

#include "data/PORow.h"
#include "shell/Result.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Connection;

// The table operations of the tool. Every one runs on an open connection (the
// caller brackets it with DBOpen/DBClose) and passes every outside value as a bound
// parameter.
namespace POTables {

struct Customer {
    QString code; // 得意先CD as text
    QString name; // 得意先名 as text
};

// A PO is not yet extracted while its 伝票抽出 is NULL, empty or 0 (isExtractedFlag
// false); any other value counts as extracted. Its issue day is PO発行日 as the list and
// the sheet show it (DateValue): date and date-time types by their day, text by the day
// it names, empty text and text that names no day as no date at all, like NULL.

// Distinct (得意先CD, 得意先名) of headers not yet extracted, in database order.
Result<std::vector<Customer>> customerList(Connection& con);

// The columns of one header row as the result list reads them, by index into the
// query's columns; resolved once per search. A column's text is the column as text
// (NULL empty), the issue date's "YYYY/MM/DD".
class SearchRow {
public:
    virtual ~SearchRow() = default;
    QString text(int column) const { return QString::fromUtf8(utf8(column)); }
    // The same in UTF-8, valid until the row is left or the column read again: long
    // lists keep it without a string per cell.
    virtual QByteArrayView utf8(int column) const = 0;
};
struct SearchColumns {
    int poNumber, issueDate, tkiCode, tkiName, deliveryName, billCode, billName, personCode,
        personName, contract, extracted;
};
// Whether a row's 伝票抽出, as text, marks the PO as extracted: the searches' test of a
// PO still to extract taken the other way.
bool isExtractedFlag(QByteArrayView text);

// The PO search; fDate/tDate are "YYYY/MM/DD" or empty and bound the issue day, both
// days included.
// onRow is called once per header row, in result order, while the rows stream in:
// nothing of a row is kept after its call.
Status searchPOs(Connection& con, const QString& tkiCode, const QString& tkiName,
                 const QString& fDate, const QString& tDate,
                 const std::function<void(const SearchColumns&, const SearchRow&)>& onRow);

// The POs of one customer that are not yet extracted, for a batch without a window.
struct CustomerPOs {
    // Some header row has that code (and that name, when one is given), extracted
    // or not: a customer the table knows.
    bool known = false;
    // Their PO番号, each once, ascending.
    QStringList poNumbers;
};
// name empty: every name of the code. from and to bound the issue day, both days
// included, either alone an open range.
Result<CustomerPOs> unextractedPOsOf(Connection& con, const QString& code, const QString& name,
                                     const std::optional<QDate>& from,
                                     const std::optional<QDate>& to);
// The same, each PO番号 handed to onPO as the rows come (its text in UTF-8, valid
// during the call), nothing kept: a long list costs no string per PO. Gives whether
// the customer is known.
Result<bool> unextractedPOsOf(Connection& con, const QString& code, const QString& name,
                              const std::optional<QDate>& from, const std::optional<QDate>& to,
                              const std::function<void(QByteArrayView)>& onPO);

// The first header row whose PO番号 equals poNumber; nullopt when there is none.
Result<std::optional<POHeader>> readHeader(Connection& con, const QString& poNumber);

// Every line of the PO, ascending PO行.
Result<std::vector<POLine>> readLines(Connection& con, const QString& poNumber);

// What marking a PO found.
enum class Marking {
    Set,        // some header row of the PO was not yet extracted: this mark set it
    AlreadySet, // every header row was extracted already (by another run, or before)
    NoHeader,   // the PO has no header row
};
// Sets 伝票抽出 = 1 on every header row of the PO, and tells whether this call was the
// one that took the PO from not yet extracted to extracted.
Result<Marking> markExtracted(Connection& con, const QString& poNumber);

// Whether the PO still waits to be extracted: some header row of it is not yet
// extracted. nullopt: the PO has no header row.
Result<std::optional<bool>> isToExtract(Connection& con, const QString& poNumber);

// Sets 伝票抽出 back to 0 (not extracted) on every header row of the PO, for a mark
// given by mistake; false when no header row has that PO番号 (nothing changed).
Result<bool> unmarkExtracted(Connection& con, const QString& poNumber);

} // namespace POTables

// The words of the three coded columns, shared by the detail window and the sheet.
// A value that is not numeric is an error naming the PO and the column.
namespace POCodes {
Result<QString> freightCharge(const POHeader& h); // 運賃請求: 0 → 無し, else/NULL → 有り
Result<QString> lossRate(const POHeader& h); // ロス率: 1 → 込み, NULL → "", else as text
Result<QString> lossClaim(const POHeader& h); // ロス請求の有無: 0 → 不可, else/NULL → 可能
} // namespace POCodes
