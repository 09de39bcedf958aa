/*
 * Decides whether a snapshot of the detail window is complete enough to print, and names the first
 * gap. Header fields are tested in a fixed order, then the lines, so a missing line is reported
 * only once the header is full. Nothing is changed or kept between calls.
 */
#include "detail/EntryChecks.h"

#include "sheet/Decimal4.h"

namespace {
// For groups where one filled field is enough: a delivery address in any of its four boxes passes.
bool allEmpty(std::initializer_list<const QString*> texts) {
    for (const QString* t : texts) {
        if (!t->isEmpty()) {
            return false;
        }
    }
    return true;
}

// A row shorter than expected reads as empty cells and so counts as incomplete.
QString cellAt(const QStringList& line, int column) {
    return column < line.size() ? line.at(column) : QString();
}
} // namespace

std::optional<EntryChecks::Failure> EntryChecks::firstFailure(const EntryFields& f) {
    struct Check {
        bool fails;
        const char* what;
        const char* fields[5]; // the rest null
    };
    // The position gives the failure number, 1 to 17. Adding or moving an entry renumbers those
    // after it, and the 18 used for the lines must follow.
    const Check checks[] = {
        {f.txtTKICD.isEmpty(), "得意先CD", {"txtTKICD"}},
        {f.txtTokui.isEmpty(), "得意先名", {"txtTokui"}},
        {f.txtTanTouCD.isEmpty(), "担当者CD", {"txtTanTouCD"}},
        {f.txtTanTou.isEmpty(), "担当者", {"txtTanTou"}},
        {allEmpty({&f.txtNouhinE, &f.txtNouHinC}), "納品先", {"txtNouhinE", "txtNouHinC"}},
        {allEmpty({&f.txtNouhinADE, &f.txtNouhinADE1, &f.txtNouhinADC, &f.txtNouhinADC1}),
         "納品先住所",
         {"txtNouhinADE", "txtNouhinADE1", "txtNouhinADC", "txtNouhinADC1"}},
        {f.txtSeikyuCD.isEmpty(), "請求先CD", {"txtSeikyuCD"}},
        {f.txtSeikyu.isEmpty(), "請求先", {"txtSeikyu"}},
        {f.ComNKT.isEmpty(), "納品形態", {"ComNKT"}},
        {f.ComNHH.isEmpty(), "出荷方法指定", {"ComNHH"}},
        {f.ComUS.isEmpty(), "客先への運賃請求", {"ComUS"}},
        {f.ComU.isEmpty(), "運賃", {"ComU"}},
        {f.ComTN.isEmpty(), "建値", {"ComTN"}},
        {f.ComTK.isEmpty(), "決済通貨", {"ComTK"}},
        {f.ComHKT.isEmpty(), "販売形態", {"ComHKT"}},
        {f.ComSST.isEmpty(), "商品の集積地", {"ComSST"}},
        {allEmpty({&f.txtKK1, &f.txtKK2, &f.txtKK3, &f.txtKK4, &f.txtKK5}),
         "決済経路",
         {"txtKK1", "txtKK2", "txtKK3", "txtKK4", "txtKK5"}},
    };
    int number = 0;
    for (const Check& c : checks) {
        ++number;
        if (c.fails) {
            Failure failure{number, QString(), QString::fromUtf8(c.what), {}};
            failure.message = failure.what + QStringLiteral("を入れてください.");
            // Unused slots of the five are null and are skipped.
            for (const char* field : c.fields)
                if (field)
                    failure.fields << QString::fromLatin1(field);
            return failure;
        }
    }
    // One complete line is enough; incomplete ones beside it do not stop printing.
    for (const QStringList& line : f.lines) {
        if (lineComplete(line)) {
            return std::nullopt;
        }
    }
    return Failure{18,
                   QStringLiteral("海外生産管理ファイルの明細内容がありません"),
                   QStringLiteral("明細"),
                   {QStringLiteral("TDBGrid1")}};
}

bool EntryChecks::lineComplete(const QStringList& line) {
    // Cells 0 and 1 are product code and name, 4 to 6 quantity, cost price and list price. Cells 2
    // and 3 may be empty.
    return !cellAt(line, 0).isEmpty() && !cellAt(line, 1).isEmpty() && isNumeric(cellAt(line, 4)) &&
           isNumeric(cellAt(line, 5)) && isNumeric(cellAt(line, 6));
}

bool EntryChecks::isNumeric(const QString& text) {
    // The same reading as the sheet's, so that a line accepted here is not refused as
    // "not a number" there; a number too large is a number, which the sheet refuses as
    // out of range.
    return ExactDecimal::read(text).kind != NumberReading::NotANumber;
}
