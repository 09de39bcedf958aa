/*
 * Adds up the lines in exact decimals and turns the results into display text. LineTotals::of()
 * gathers the count and two optional totals, and the text functions show a dash for a total that
 * is unknown. All number formatting ends in GroupedNumber(), which works on the digits of a scaled
 * integer, so no binary floating point enters. CurrencyDecimals() supplies the number of places
 * for amounts.
 */
#include "detail/LineTotals.h"

#include "detail/LineStore.h"

#include <QSet>

#include <algorithm>

namespace {

// The currencies of ISO 4217 with other than two decimals that an office trading
// in Asia meets, and the ways the yen is written in Japanese systems.
const QSet<QString>& noDecimals() {
    static const QSet<QString> codes{
        QStringLiteral("JPY"),    QStringLiteral("YEN"), QStringLiteral("円"),
        QStringLiteral("日本円"), QStringLiteral("¥"),   QStringLiteral("￥"),
        QStringLiteral("KRW"),    QStringLiteral("VND"), QStringLiteral("IDR"),
        QStringLiteral("CLP"),    QStringLiteral("ISK"), QStringLiteral("PYG"),
        QStringLiteral("UGX"),    QStringLiteral("XAF"), QStringLiteral("XOF")};
    return codes;
}

const QSet<QString>& threeDecimals() {
    static const QSet<QString> codes{
        QStringLiteral("BHD"), QStringLiteral("KWD"), QStringLiteral("OMR"), QStringLiteral("JOD"),
        QStringLiteral("TND"), QStringLiteral("IQD"), QStringLiteral("LYD")};
    return codes;
}

// Works from the right so that the positions still to come stay valid: "1234567" becomes
// "1234,567", then "1,234,567". Stopping at 0 keeps "123" free of a leading comma. Expects digits
// only, without sign or decimal point.
QString grouped(QString digits) {
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

} // namespace

LineTotals LineTotals::of(const QVector<QStringList>& lines) {
    LineTotals t;
    for (const QStringList& line : lines) {
        const QString quantity = line.value(LineStore::Quantity);
        const QString price = line.value(LineStore::CostPrice);
        // A row of the entry form not yet filled in is no line.
        bool blank = true;
        for (const QString& cell : line)
            blank = blank && cell.isEmpty();
        if (blank)
            continue;
        ++t.lines;
        std::optional<ExactDecimal> q;
        if (!quantity.isEmpty()) {
            q = ExactDecimal::parse(quantity);
            // Once the total is unknown it stays so; later valid quantities do not revive it.
            if (t.quantity)
                t.quantity = q ? t.quantity->plus(*q) : std::nullopt;
        }
        // A line lacking a price or a quantity leaves the amount alone, though its quantity has
        // already been counted above.
        if (price.isEmpty() || quantity.isEmpty())
            continue;
        const std::optional<ExactDecimal> p = ExactDecimal::parse(price);
        const std::optional<ExactDecimal> product = q && p ? q->times(*p) : std::nullopt;
        // Each product is brought to four decimals before it is added, so the total is the sum of
        // rounded line amounts, not a rounded sum.
        const std::optional<Decimal4> amount =
            product ? Decimal4::fromExact(*product) : std::nullopt;
        if (t.amount)
            t.amount = amount ? t.amount->plus(*amount) : std::nullopt;
    }
    return t;
}

// Surrounding spaces and letter case do not matter: " jpy " gives 0. A code in neither set gives
// 2, even an unknown one.
int CurrencyDecimals(const QString& currency) {
    const QString code = currency.trimmed().toUpper();
    if (code.isEmpty())
        return -1;
    if (noDecimals().contains(code))
        return 0;
    if (threeDecimals().contains(code))
        return 3;
    return 2;
}

std::optional<QString> GroupedNumber(const ExactDecimal& value, int decimals, bool exactly) {
    // A total is an amount of the currency; a unit price keeps the decimals it has
    // (up to four): 12.5 yen is not shown as 12.
    const int places = exactly && decimals >= 0
                           ? decimals
                           : std::max(decimals, std::min(value.scale(), Decimal4::kDecimals));
    // With decimals 2, -1234.5 gets two places and becomes -123450 units, which prints as
    // "-1,234.50".
    const std::optional<ExactDecimal> r = value.rounded(places);
    const std::optional<qint64> units = r ? r->unitsAtScale(places) : std::nullopt;
    if (!units)
        return std::nullopt;
    // The sign is read after rounding, so a small negative that rounds to zero shows no minus. It
    // is cut from the text rather than negated, because the lowest qint64 has no positive
    // counterpart.
    const bool negative = *units < 0;
    QString digits = QString::number(*units);
    if (negative)
        digits.remove(0, 1);
    // At least one digit must stand before the point: 5 units at two places become "005", then
    // "0.05".
    if (digits.size() <= places)
        digits.prepend(QString(places - digits.size() + 1, QLatin1Char('0')));
    QString text = grouped(digits.left(digits.size() - places));
    if (places > 0)
        text += QLatin1Char('.') + digits.right(places);
    return negative ? QLatin1Char('-') + text : text;
}

// Text that does not parse, or a number that does not fit, comes back as it was, so the user still
// sees what the cell holds.
QString GroupedCellText(const QString& text, int decimals) {
    const std::optional<ExactDecimal> v = ExactDecimal::parse(text);
    const std::optional<QString> shown = v ? GroupedNumber(*v, decimals) : std::nullopt;
    return shown ? *shown : text;
}

QString LineCountText(const LineTotals& totals) {
    const std::optional<QString> q =
        totals.quantity ? GroupedNumber(*totals.quantity, -1) : std::nullopt;
    return QStringLiteral("明細 %1 行\u3000数量合計 %2")
        .arg(totals.lines)
        .arg(q ? *q : QStringLiteral("－"));
}

// The total is rounded to the currency's places, so 12345.5 in JPY shows as 12,346. With an empty
// currency the places are -1 and the total keeps its own decimals. The code is appended as given
// apart from trimming, and is left off when the total is unknown.
QString AmountTotalText(const LineTotals& totals, const QString& currency) {
    const std::optional<QString> a =
        totals.amount ? GroupedNumber(*ExactDecimal::parse(totals.amount->toText()),
                                      CurrencyDecimals(currency), true)
                      : std::nullopt;
    QString text = QStringLiteral("金額合計 %1").arg(a ? *a : QStringLiteral("－"));
    if (a && !currency.trimmed().isEmpty())
        text += QLatin1Char(' ') + currency.trimmed();
    return text;
}
