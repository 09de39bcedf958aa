/*
 * Turns a PO header into a list of cell writes for the two sheets of the first page pair. A writer
 * object holds the header, both sheet numbers, the writes so far and the first error. Each call
 * looks up its columns, makes a text or a stored value of them and appends one write. A failure
 * does not stop the run: later calls go on, and the final result gives either the first error or
 * the whole list. The order of the calls is the order of the writes.
 */
#include "sheet/HeaderCellMap.h"

#include "data/POTables.h"
#include "sheet/SheetAddresses.h"
#include "shell/Database.h"

#include <QStringList>

namespace {

namespace D = SheetAddresses::Detail;
namespace A = SheetAddresses::Amount;

// A built text and the columns it was built from, for a refusal naming them.
struct Built {
    QString text;
    // Empty for a text that comes from no column, such as a page mark.
    QStringList columns;
};

// Collects the writes; the first failure (a missing column, a text too long for its
// cell) sticks.
class HeaderWriter {
public:
    // Keeps a reference to the header, which must outlive the writer.
    HeaderWriter(const POHeader& h, int detail, int amount)
        : m_h(h), m_detail(detail), m_amount(amount) {}

    void detailValue(const QString& cell, const char* column) { value(m_detail, cell, column); }
    void amountValue(const QString& cell, const char* column) { value(m_amount, cell, column); }
    void detailText(const QString& cell, const Built& t) { text(m_detail, cell, t); }
    void amountText(const QString& cell, const Built& t) { text(m_amount, cell, t); }

    // The column as text, NULL as the empty text.
    Built col(const char* column) {
        // A missing column records the error and still gives an empty text, so that callers can go
        // on building without a check of their own.
        const auto f = field(column);
        return {f ? fieldText(*f) : QString(), {QString::fromUtf8(column)}};
    }
    Built date(const char* column) {
        const auto f = field(column);
        return {f ? dateText(*f) : QString(), {QString::fromUtf8(column)}};
    }
    // Columns as text, joined with sep.
    Built joined(std::initializer_list<const char*> columns, const QString& sep) {
        // Empty parts stay in the list, so the separator is written even beside a NULL: "C01" and
        // NULL joined with a blank give "C01 " with the blank at the end.
        QStringList parts;
        QStringList names;
        for (const char* c : columns) {
            parts << col(c).text;
            names << QString::fromUtf8(c);
        }
        return {parts.join(sep), names};
    }
    // Takes a word already worked out from a coded column. When that failed, its error is kept
    // unless an earlier one is there, and no cell is written.
    void code(int sheet, const QString& cell, const Result<QString>& word) {
        if (!m_error && !word)
            m_error = word.error();
        if (word)
            text(sheet, cell, {*word, {}});
    }
    int detail() const { return m_detail; }
    int amount() const { return m_amount; }

    // After any failure the writes collected so far are withheld, so a caller cannot fill a sheet
    // with half a header.
    Result<QVector<CellWrite>> result() const {
        if (m_error)
            return *m_error;
        return m_writes;
    }

private:
    // nullopt means that the header has no such column, and the error is then recorded. A NULL in
    // an existing column is a QVariant like any other value and is no failure.
    std::optional<QVariant> field(const char* column) {
        const auto f = m_h.field(QString::fromUtf8(column));
        if (!f) {
            if (!m_error)
                m_error = f.error();
            return std::nullopt;
        }
        return *f;
    }
    void value(int sheet, const QString& cell, const char* column) {
        const auto f = field(column);
        if (!f)
            return;
        const CellValue v = storedValue(*f);
        // The length limit concerns text; a value of another kind is passed on unmeasured.
        if (v.kind == CellValue::Kind::Text)
            fits(v.text, {QString::fromUtf8(column)});
        m_writes.push_back({sheet, cell, v});
    }
    void text(int sheet, const QString& cell, const Built& t) {
        // A text that is too long is still appended. This does no harm, because the error recorded
        // here makes result() drop the list.
        fits(t.text, t.columns);
        m_writes.push_back({sheet, cell, textValue(t.text)});
    }
    // The office would cut a longer text when saving; the PO is refused instead.
    void fits(const QString& text, const QStringList& columns) {
        // Testing m_error first keeps the earliest failure. A text of exactly kCellTextLimit
        // characters still passes.
        if (m_error || text.size() <= kCellTextLimit)
            return;
        // For the columns 備考1 and 備考2 this gives 「備考1」「備考2」をつないだ文字列, so the message tells that the
        // joined text is too long and not one column alone.
        QString source =
            QStringLiteral("「") + columns.join(QStringLiteral("」「")) + QStringLiteral("」");
        if (columns.size() > 1)
            source += QStringLiteral("をつないだ文字列");
        m_error = cellTextTooLong(m_h.text(QStringLiteral("PO番号")), source, text.size());
    }

    const POHeader& m_h;
    int m_detail;
    int m_amount;
    QVector<CellWrite> m_writes;
    // Set by the first failure and not replaced afterwards.
    std::optional<Error> m_error;
};

} // namespace

Result<QVector<CellWrite>> headerCellWrites(const POHeader& h, int pageCount, int detailSheet,
                                            int amountSheet) {
    HeaderWriter w(h, detailSheet, amountSheet);
    const QString sp = QStringLiteral(" ");
    const QString pages = QString::number(pageCount);

    w.detailText(D::SupplierName, w.col("発注先名"));
    w.detailValue(D::PONumber, "PO番号");
    w.detailText(D::IssueDate, w.date("PO発行日"));
    // With three pages the mark reads "1/3". It names no columns, as nothing in it comes from the
    // header.
    w.detailText(D::PageMark, {QStringLiteral("1/") + pages, {}});
    w.detailText(D::Customer, w.joined({"得意先CD", "得意先名"}, sp));
    w.detailText(D::OrderingPerson, w.joined({"発注元担当者CD", "発注元担当者名"}, sp));
    w.detailValue(D::DeliveryName, "納品先名");
    w.detailValue(D::DeliveryNameCn, "納品先名中文");
    w.detailText(D::DeliveryAddress, w.joined({"納品先住所1", "納品先住所2"}, sp));
    w.detailText(D::DeliveryAddressCn, w.joined({"納品先住所1中文", "納品先住所2中文"}, sp));
    w.detailValue(D::DeliveryTel, "納品先TEL番号");
    w.detailValue(D::DeliveryFax, "納品先FAX番号");
    w.detailValue(D::DeliveryContact, "納品先担当者名");
    w.detailValue(D::DeliveryCode, "納品先CD");
    w.detailText(D::BillTo, w.joined({"請求先名", "請求先部門"}, sp));
    w.detailText(D::BillAddress, w.joined({"請求先住所1", "請求先住所2"}, sp));
    w.detailValue(D::BillTel, "請求先TEL番号");
    w.detailValue(D::BillFax, "請求先FAX番号");
    w.detailValue(D::BillContact, "請求先担当者名");
    w.detailValue(D::BillCode, "請求先CD");
    w.detailValue(D::RequestedDate, "希望納期");
    w.detailValue(D::DeliveryForm, "納品形態");
    w.detailValue(D::ShippingMethod, "出荷方法");
    // The coded columns go through POCodes, whose failure code() takes over as the writer's error.
    w.code(w.detail(), D::FreightCharged, POCodes::freightCharge(h));
    w.detailValue(D::FreightTerms, "運賃形態");
    w.detailValue(D::PriceBasis, "建値区分");
    w.detailValue(D::Currency, "通貨区分");
    w.code(w.detail(), D::LossRate, POCodes::lossRate(h));
    w.code(w.detail(), D::LossClaim, POCodes::lossClaim(h));
    w.detailValue(D::SalesForm, "販売形態");
    w.detailValue(D::ConsolidationPoint, "商品集積地");
    w.detailValue(D::ContractNumber, "客先契約番号");
    w.detailValue(D::KPNumber, "KP番号");
    // The names run parallel to the cell arrays: routes[i] belongs in SettlementRoute[i] and
    // remarks[i] in Remarks[i], so the two sides must keep the same order and length.
    static const char* const routes[] = {"決済経路1", "決済経路2", "決済経路3", "決済経路4",
                                         "決済経路5"};
    static const char* const remarks[] = {"備考1", "備考2", "備考3", "備考4", "備考5"};
    for (int i = 0; i < 5; ++i)
        w.detailValue(D::SettlementRoute[i], routes[i]);
    for (int i = 0; i < 5; ++i)
        w.detailValue(D::Remarks[i], remarks[i]);
    w.detailValue(D::CaseMark, "ケースマーク");
    w.detailValue(D::OrderingParty, "発注元名");

    w.amountValue(A::SupplierName, "発注先名");
    w.amountValue(A::SupplierAddress1, "発注先住所1");
    w.amountValue(A::SupplierAddress2, "発注先住所2");
    w.amountValue(A::SupplierTel, "発注先TEL番号");
    w.amountValue(A::SupplierManager, "発注先責任者名");
    w.amountValue(A::PONumber, "PO番号");
    w.amountText(A::IssueDate, w.date("PO発行日"));
    w.amountText(A::OrderingPerson, w.joined({"発注元担当者CD", "発注元担当者名"}, sp));
    // Here the five remarks share one cell without a separator, so the cell limit applies to their
    // total length; on the detail sheet each has its own cell and its own check.
    w.amountText(A::Remarks, w.joined({"備考1", "備考2", "備考3", "備考4", "備考5"}, QString()));
    w.amountText(A::BillTo, w.joined({"請求先CD", "請求先名", "請求先部門"}, sp));
    w.amountValue(A::DeliveryName, "納品先名");
    w.amountValue(A::RequestedDate, "希望納期");
    w.amountValue(A::SupplierNameFoot, "発注先名");
    w.amountValue(A::OrderingParty, "発注元名");
    w.amountValue(A::SupplierManagerFoot, "発注先責任者名");
    // This sheet has the page mark in three cells, number, slash and count, where the detail sheet
    // has it in one. Later pages overwrite them in pageWrites().
    w.amountText(A::PageNumber, {QStringLiteral("1"), {}});
    w.amountText(A::PageSlash, {QStringLiteral("/"), {}});
    w.amountText(A::PageCount, {pages, {}});
    return w.result();
}
