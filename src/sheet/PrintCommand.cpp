#include "PrintCommand.h"

#include "MessageText.h"
#include "SheetFileName.h"
#include "TerminationSignals.h"

namespace {

void usage(QTextStream& err) {
    err << QStringLiteral("使い方: tavlo print [--done] PO番号...\n"
                          "  --done  シートの作成後、そのPOを抽出済みにします\n");
}

} // namespace

int RunPrintCommandWith(const QStringList& args, QTextStream& err, PrintPass::Parts parts) {
    bool done = false;
    QStringList poNumbers;
    bool options = true;
    for (const QString& a : args) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--done")) {
            done = true;
        } else if (options && a.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("不明なオプションです: %1\n").arg(Displayed(a));
            usage(err);
            err.flush();
            return 2;
        } else {
            poNumbers << a;
        }
    }
    if (poNumbers.isEmpty()) {
        usage(err);
        err.flush();
        return 2;
    }

    std::vector<PrintPass::Item> items;
    for (const QString& po : poNumbers)
        items.push_back({po, true, done});
    const int total = int(items.size());
    int signal = 0;
    PrintPass pass(std::move(parts), {.unknownPOFails = true});
    const PrintPass::Outcome outcome =
        pass.run(items, [&](int current, int count, const QString& po) {
            // Between two POs the pass stops cleanly; inside one, the office refuses
            // the next call and the PO fails as it would on any error.
            signal = TerminationSignals::received();
            if (signal)
                return false;
            err << QStringLiteral("%1 / %2　%3\n")
                       .arg(current)
                       .arg(count)
                       .arg(SheetFileName::displayed(po));
            err.flush();
            return true;
        });
    const int left = total - int(outcome.reports.size());
    if (signal) {
        err << QStringLiteral("%1 を受けたため中断しました。残りの %2 件は処理していません。\n")
                   .arg(TerminationSignals::name(signal))
                   .arg(left);
        err.flush();
        return 1;
    }
    if (const std::optional<PrintReport> failure = outcome.failure()) {
        // The same wording as the windows' boxes.
        err << PrintReportText(*failure) << '\n';
        if (left > 0)
            err << QStringLiteral("残りの %1 件は処理していません。\n").arg(left);
        err.flush();
        return 1;
    }
    return 0;
}
