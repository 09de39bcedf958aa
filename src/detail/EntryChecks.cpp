/*
 * Decides whether a PO may be printed, from a snapshot of the window's texts. The header checks
 * run in table order, then the lines are searched for one that is complete, and the first failure
 * is returned with its number and message.
 */
#include "detail/EntryChecks.h"

#include "sheet/Decimal4.h"

namespace {
bool allEmpty(std::initializer_list<const QString*> texts) {
    for (const QString* t : texts) {
        if (!t->isEmpty()) {
            return false;
        }
    }
    return true;
}

// A line with too few cells reads as having empty ones, so it counts as incomplete instead of
// being indexed out of range.
QString cellAt(const QStringList& line, int column) {
    return column < line.size() ? line.at(column) : QString();
}
} // namespace

std::optional<EntryChecks::Failure> EntryChecks::firstFailure(const EntryFields& f) {
    struct Check {
        bool fails;
        const char* message;
    };
    // The position in this table is the failure number: with txtTokui and ComU both empty, number
    // 2 is reported. A new entry shifts the numbers after it, including the fixed 18 below.
    const Check checks[] = {
        {f.txtTKICD.isEmpty(), "得意先CDを入れてください."},
        {f.txtTokui.isEmpty(), "得意先名を入れてください."},
        {f.txtTanTouCD.isEmpty(), "担当者CDを入れてください."},
        {f.txtTanTou.isEmpty(), "担当者を入れてください."},
        {allEmpty({&f.txtNouhinE, &f.txtNouHinC}), "納品先を入れてください."},
        {allEmpty({&f.txtNouhinADE, &f.txtNouhinADE1, &f.txtNouhinADC, &f.txtNouhinADC1}),
         "納品先住所を入れてください."},
        {f.txtSeikyuCD.isEmpty(), "請求先CDを入れてください."},
        {f.txtSeikyu.isEmpty(), "請求先を入れてください."},
        {f.ComNKT.isEmpty(), "納品形態を入れてください."},
        {f.ComNHH.isEmpty(), "出荷方法指定を入れてください."},
        {f.ComUS.isEmpty(), "客先への運賃請求を入れてください."},
        {f.ComU.isEmpty(), "運賃を入れてください."},
        {f.ComTN.isEmpty(), "建値を入れてください."},
        {f.ComTK.isEmpty(), "決済通貨を入れてください."},
        {f.ComHKT.isEmpty(), "販売形態を入れてください."},
        {f.ComSST.isEmpty(), "商品の集積地を入れてください."},
        {allEmpty({&f.txtKK1, &f.txtKK2, &f.txtKK3, &f.txtKK4, &f.txtKK5}),
         "決済経路を入れてください."},
    };
    int number = 0;
    for (const Check& c : checks) {
        ++number;
        if (c.fails) {
            return Failure{number, QString::fromUtf8(c.message)};
        }
    }
    for (const QStringList& line : f.lines) {
        // One complete line is enough; incomplete lines beside it do not stop the printing.
        if (lineComplete(line)) {
            return std::nullopt;
        }
    }
    return Failure{18, QStringLiteral("海外生産管理ファイルの明細内容がありません")};
}

bool EntryChecks::lineComplete(const QStringList& line) {
    // The cells follow POLine::kItemColumns: 0 and 1 are code and name, 4 to 6 the quantity and
    // the two prices.
    return !cellAt(line, 0).isEmpty() && !cellAt(line, 1).isEmpty() && isNumeric(cellAt(line, 4)) &&
           isNumeric(cellAt(line, 5)) && isNumeric(cellAt(line, 6));
}

bool EntryChecks::isNumeric(const QString& text) {
    // The same reading as the sheet's, so that a line accepted here is not refused as
    // "not a number" there; a number too large is a number, which the sheet refuses as
    // out of range.
    return ExactDecimal::read(text).kind != NumberReading::NotANumber;
}
