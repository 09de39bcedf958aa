#pragma once

#include "sheet/Decimal4.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the detail window says of a PO's lines as a whole: how many, and the totals of
// 数量 and of 金額 (数量 × 下代 per line, rounded to four decimals as the sheet rounds
// it), in exact decimals. A cell left empty adds nothing; one that holds no number
// (or a total beyond the range) makes that total unknown rather than wrong.
struct LineTotals {
    int lines = 0;
    std::optional<ExactDecimal> quantity = ExactDecimal();
    std::optional<Decimal4> amount = Decimal4();

    // The lines as the grid's store holds them: cells in LineStore's column order.
    static LineTotals of(const QVector<QStringList>& lines);
};

// The number of decimals the currency shows: 0 for the yen and the other currencies
// without minor units, 3 for those with three, 2 for the rest; an empty code shows a
// number's own decimals (-1).
int CurrencyDecimals(const QString& currency);

// A number as the windows show amounts: grouped in thousands ("1,234,567"), with at
// least decimals places (the currency's) and more where the value has them, up to
// four (rounded beyond, halves to even); with exactly, rounded to decimals places
// (halves to even) when decimals >= 0. nullopt when it does not fit.
std::optional<QString> GroupedNumber(const ExactDecimal& value, int decimals, bool exactly = false);

// A cell's text shown that way when it is a number; any other text as it is.
QString GroupedCellText(const QString& text, int decimals);

// "明細 3 行　数量合計 1,250" and "金額合計 12,345 JPY", the two lines of the window.
QString LineCountText(const LineTotals& totals);
QString AmountTotalText(const LineTotals& totals, const QString& currency);
