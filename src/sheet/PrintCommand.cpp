#include "PrintCommand.h"

#include "BatchStep.h"
#include "SheetFileName.h"
#include "SheetGenerator.h"
#include "TerminationSignals.h"

namespace {

void usage(QTextStream& err) {
    err << QStringLiteral("使い方: tavlo print [--done] PO番号...\n"
                          "  --done  シートの作成後、そのPOを抽出済みにします\n");
}

} // namespace

int RunPrintCommandWith(const QStringList& args, QTextStream& err, SheetOffice& office) {
    bool done = false;
    QStringList poNumbers;
    bool options = true;
    for (const QString& a : args) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--done")) {
            done = true;
        } else if (options && a.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("不明なオプションです: %1\n").arg(a);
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

    const auto sheet = [&](const QString& po) -> Status {
        SheetGenerator generator(office);
        const auto outcome = generator.generate(po);
        if (!outcome)
            return outcome.status();
        if (*outcome == SheetGenerator::Outcome::NoHeader)
            return Status::fail(
                ErrorCode::PONotFound,
                QStringLiteral("PO番号「%1」のPOはありません。").arg(SheetFileName::displayed(po)));
        return Status::ok();
    };
    const BatchStep step(sheet, &BatchStep::markExtractedNow);

    int exitCode = 0;
    const int total = int(poNumbers.size());
    for (int i = 0; i < total; ++i) {
        const QString& po = poNumbers[i];
        // Between two POs the pass stops cleanly; inside one, the office refuses the
        // next call and the PO fails as it would on any error.
        if (const int signal = TerminationSignals::received()) {
            err << QStringLiteral("%1 を受けたため中断しました。残りの %2 件は処理していません。\n")
                       .arg(TerminationSignals::name(signal))
                       .arg(total - i);
            err.flush();
            exitCode = 1;
            break;
        }
        err << QStringLiteral("%1 / %2　%3\n")
                   .arg(i + 1)
                   .arg(total)
                   .arg(SheetFileName::displayed(po));
        err.flush();
        const Status s = step.run(po, true, done);
        if (!s) {
            err << QStringLiteral("PO番号「%1」で失敗しました。エラー %2: %3\n")
                       .arg(SheetFileName::displayed(po))
                       .arg(s.number())
                       .arg(s.description());
            if (i + 1 < total)
                err << QStringLiteral("残りの %1 件は処理していません。\n").arg(total - i - 1);
            err.flush();
            exitCode = 1;
            break;
        }
    }
    return exitCode;
}
