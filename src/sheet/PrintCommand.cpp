/*
 * Takes one print command from its words to an exit code. parse fills a Request or returns a
 * problem, which ends in the usage text before anything is touched. The PO numbers come from the
 * words themselves or, with --customer, from customerPOs; after that both kinds run as the same
 * list of items through PrintPass or CombinedPdf. The progress callback writes a line before each
 * PO and stops the pass once a signal has arrived. The outcome is read only afterwards, to choose
 * the message and the exit code.
 */
#include "PrintCommand.h"

#include "CombinedPdf.h"
#include "CommandLineDate.h"
#include "Common.h"
#include "MessageText.h"
#include "POTables.h"
#include "PrintHistory.h"
#include "SheetFileName.h"
#include "TerminationSignals.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const QString kSynopsis =
    QStringLiteral("tavlo print [--done] [--pdf OUT.pdf] PO番号...\n"
                   "tavlo print --customer CODE [--name NAME] [--from YYYY/MM/DD] "
                   "[--to YYYY/MM/DD] [--done] [--pdf OUT.pdf] [--dry-run]");

int usage(QTextStream& err, const QString& problem = {}) {
    if (!problem.isEmpty())
        err << problem << '\n';
    QStringList lines = kSynopsis.split(QLatin1Char('\n'));
    err << QStringLiteral("使い方: ") << lines.takeFirst() << '\n';
    // The eight spaces line the further forms up under the first: its label is three double-width
    // characters, a colon and a space, so 3 × 2 + 2 = 8 columns.
    for (const QString& line : lines)
        err << QStringLiteral("        ") << line << '\n';
    err << QStringLiteral(
        "  --done           シートの作成後、そのPOを抽出済みにします（--pdf では PDF を\n"
        "                   書き出してから）\n"
        "  --pdf OUT.pdf    印刷せずに、すべてのPOのシートを指定の順に一つのPDFにまとめて\n"
        "                   OUT.pdf に書き出します（プリンターは使いません）\n"
        "  --customer CODE  その得意先CDの、まだ抽出済みでないPOをすべて、PO番号の順に\n"
        "                   印刷します\n"
        "  --name NAME      得意先名が NAME のPOだけにします（省略すると、その得意先CDの\n"
        "                   すべての名前）\n"
        "  --from DATE      PO発行日がその日（YYYY/MM/DD）以降のPOだけにします\n"
        "  --to DATE        PO発行日がその日（YYYY/MM/DD）以前のPOだけにします\n"
        "  --dry-run        何も印刷せず、印刷するPO番号を一行に一つ、標準出力に書きます\n");
    err.flush();
    return kUsage;
}

// An empty optional means the option was not given. After a successful parse either customer is
// set and poNumbers is empty, or customer is unset and poNumbers holds at least one number.
struct Request {
    bool done = false;
    bool dryRun = false;
    std::optional<QString> pdf;
    std::optional<QString> customer;
    std::optional<QString> name;
    std::optional<QDate> from;
    std::optional<QDate> to;
    QStringList poNumbers;
};

// The command line as a request; a problem (then usage is shown) as text.
std::optional<QString> parse(const QStringList& args, Request& r) {
    // Turned off by the word "--"; each word after it is a PO number, even one beginning with a
    // dash.
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // "--opt VALUE" or "--opt=VALUE".
        const auto valueOf = [&](const char* option, QString& value) -> std::optional<QString> {
            // a stays bound to the option's own word when i moves on to the value, and the loop
            // then continues behind that value. With "--pdf=a=b.pdf" the name has 5 characters, so
            // mid(6) gives "a=b.pdf": only the first equals sign separates.
            const QString name = QString::fromLatin1(option);
            if (a.startsWith(name + QLatin1Char('='))) {
                value = a.mid(name.size() + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return QStringLiteral("%1 の後に値を指定してください。").arg(name);
            }
            return std::nullopt;
        };
        // Wants the bare name or the name with an equals sign, so "--names" is not taken for
        // "--name" and ends as an unknown option. --done and --dry-run are compared whole, which
        // makes "--done=1" unknown too.
        const auto is = [&](const char* option) {
            const QString name = QString::fromLatin1(option);
            return a == name || a.startsWith(name + QLatin1Char('='));
        };
        const auto date = [&](const char* option,
                              std::optional<QDate>& into) -> std::optional<QString> {
            QString value;
            if (auto problem = valueOf(option, value))
                return problem;
            into = ParseCommandLineDate(value);
            if (!into)
                return QStringLiteral("「%1」は日付ではありません。%2 には YYYY/MM/DD の形の日付"
                                      "（例: 2026/12/01）を指定してください。")
                    .arg(Displayed(value), QString::fromLatin1(option));
            return std::nullopt;
        };
        const auto text = [&](const char* option,
                              std::optional<QString>& into) -> std::optional<QString> {
            QString value;
            if (auto problem = valueOf(option, value))
                return problem;
            // This also refuses "--name=": customerPOs passes an empty name when the option is
            // absent, so the two cases would look alike there.
            if (value.isEmpty())
                return QStringLiteral("%1 に空の値は指定できません。")
                    .arg(QString::fromLatin1(option));
            into = value;
            return std::nullopt;
        };
        if (!options) {
            r.poNumbers << a;
        } else if (a == QLatin1String("--")) {
            options = false;
        } else if (a == QLatin1String("--done")) {
            r.done = true;
        } else if (a == QLatin1String("--dry-run")) {
            r.dryRun = true;
        } else if (is("--pdf")) {
            if (auto problem = text("--pdf", r.pdf))
                return problem;
        } else if (is("--customer")) {
            if (auto problem = text("--customer", r.customer))
                return problem;
        } else if (is("--name")) {
            if (auto problem = text("--name", r.name))
                return problem;
        } else if (is("--from")) {
            if (auto problem = date("--from", r.from))
                return problem;
        } else if (is("--to")) {
            if (auto problem = date("--to", r.to))
                return problem;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return QStringLiteral("不明なオプションです: %1").arg(Displayed(a));
        } else {
            r.poNumbers << a;
        }
    }
    if (r.customer) {
        if (!r.poNumbers.isEmpty())
            return QStringLiteral("--customer と PO番号は一緒に指定できません。");
    } else {
        if (r.name || r.from || r.to)
            return QStringLiteral("--name、--from、--to は --customer と一緒に指定してください。");
        if (r.dryRun)
            return QStringLiteral("--dry-run は --customer と一緒に指定してください。");
        if (r.poNumbers.isEmpty())
            return QStringLiteral("印刷するPO番号か --customer を指定してください。");
    }
    // The same day for both passes this test.
    if (r.from && r.to && *r.from > *r.to)
        return QStringLiteral("--from の日付（%1）が --to の日付（%2）より後です。")
            .arg(r.from->toString(QStringLiteral("yyyy/MM/dd")),
                 r.to->toString(QStringLiteral("yyyy/MM/dd")));
    return std::nullopt;
}

// Only for a request with customer set, which is dereferenced unchecked. Both texts go in with one
// arg call, so a "%2" inside the code is not replaced by the name.
QString customerShown(const Request& r) {
    return r.name ? QStringLiteral("得意先CD「%1」、得意先名「%2」")
                        .arg(Displayed(*r.customer), Displayed(*r.name))
                  : QStringLiteral("得意先CD「%1」").arg(Displayed(*r.customer));
}

// The customer's POs to print; nothing after a message on err (the exit code in code).
std::optional<QStringList> customerPOs(const Request& r, QTextStream& err, int& code) {
    // Declared outside the block so that the result outlives the connection object, which ends
    // with the block, before any PO is processed.
    Result<POTables::CustomerPOs> listed = Error{};
    {
        ScopedDB db;
        if (!db.isOk()) {
            err << FailureText(QStringLiteral("データベースに接続できません。"),
                               db.status().error())
                << '\n';
            code = kFailed;
            return std::nullopt;
        }
        listed = POTables::unextractedPOsOf(gCon(), *r.customer, r.name.value_or(QString()), r.from,
                                            r.to);
    }
    if (!listed) {
        err << FailureText(QStringLiteral("%1のPOを検索できません。").arg(customerShown(r)),
                           listed.error())
            << '\n';
        code = kFailed;
        return std::nullopt;
    }
    // No PO at all under this customer is a failure. A known customer with nothing left to print
    // returns an empty list and leaves code alone, which the caller treats as done.
    if (!listed->known) {
        err << QStringLiteral("%1のPOはありません。得意先CD（と得意先名）を確かめてください。\n")
                   .arg(customerShown(r));
        code = kFailed;
        return std::nullopt;
    }
    return listed->poNumbers;
}

} // namespace

QString PrintCommandSynopsis() {
    return kSynopsis;
}

// For callers without an output stream: the list of a dry run, the only thing written to out,
// lands in a local string and is dropped.
int RunPrintCommandWith(const QStringList& args, QTextStream& err, PrintPass::Parts parts) {
    QString ignored;
    QTextStream out(&ignored);
    return RunPrintCommandWith(args, out, err, std::move(parts));
}

int RunPrintCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                        PrintPass::Parts parts) {
    Request request;
    if (const std::optional<QString> problem = parse(args, request))
        return usage(err, *problem);
    // Bad output before anything else: nothing is printed or marked then.
    if (request.pdf && !request.dryRun) {
        if (Status s = CombinedPdf::checkOutput(*request.pdf); !s) {
            err << FailureText(QStringLiteral("PDFを書き出せないため、何も印刷していません。"),
                               s.error())
                << '\n';
            err.flush();
            return kFailed;
        }
    }
    QStringList poNumbers = request.poNumbers;
    if (request.customer) {
        int code = kDone;
        const std::optional<QStringList> listed = customerPOs(request, err, code);
        if (!listed) {
            err.flush();
            return code;
        }
        poNumbers = *listed;
        // Comes before the test for an empty list, so a dry run with nothing to print writes
        // nothing and still returns kDone. No items are built, so --done has no effect here.
        if (request.dryRun) {
            for (const QString& po : poNumbers)
                out << SheetFileName::displayed(po) << '\n';
            out.flush();
            return kDone;
        }
        if (poNumbers.isEmpty()) {
            err << QStringLiteral("%1の、まだ抽出済みでないPOはありません。\n")
                       .arg(customerShown(request));
            err.flush();
            return kDone;
        }
    }

    std::vector<PrintPass::Item> items;
    for (const QString& po : poNumbers)
        items.push_back({po, true, request.done});
    const int total = int(items.size());
    // Set by the progress callback, read after the pass. In a PrintPass run it stays 0 when a
    // signal arrives during the last PO, since the callback is not asked again; that PO's own
    // result then decides.
    int signal = 0;
    const PrintPass::Progress progress = [&](int current, int count, const QString& po) {
        // Between two POs the pass stops cleanly; inside one, the office refuses the
        // next call and the PO fails as it would on any error.
        signal = TerminationSignals::received();
        if (signal)
            return false;
        // The PO number is filled in last, so a percent marker inside it is not taken for a place
        // to fill. The flush shows the line before work on the PO begins.
        err << QStringLiteral("%1 / %2　%3\n")
                   .arg(current)
                   .arg(count)
                   .arg(SheetFileName::displayed(po));
        err.flush();
        return true;
    };
    const PrintPass::Options options{.unknownPOFails = true};
    const PrintPass::Outcome outcome =
        request.pdf
            ? CombinedPdf::printToOnePdf(std::move(parts), options, items, *request.pdf, progress)
            : PrintPass(std::move(parts), options).run(items, progress);
    // Runs after the branches below and leaves code alone, so a history that could not be written
    // adds a message but does not turn a finished pass into a failed one.
    const auto tellHistory = [&] {
        if (outcome.recordFailure)
            err << FailureText(PrintHistory::unwritableLead(), *outcome.recordFailure) << '\n';
    };
    const QString pdfNotMade =
        request.pdf ? QStringLiteral("PDF「%1」は作成していません%2。\n")
                          .arg(Displayed(QDir::toNativeSeparators(
                                   QFileInfo(*request.pdf).absoluteFilePath())),
                               request.done ? QStringLiteral("（抽出済みにしたPOもありません）")
                                            : QString())
                    : QString();

    // The POs without a report. In a PrintPass run of 5, a failure at the third gives 3 reports
    // and 2 left; a signal noticed before the third gives 2 reports and 3 left.
    const int left = total - int(outcome.reports.size());
    int code = kDone;
    // Asked first because a pass stopped by the callback has no failed report and would otherwise
    // count as done.
    if (signal) {
        err << QStringLiteral("%1 を受けたため中断しました。残りの %2 件は処理していません。\n")
                   .arg(TerminationSignals::name(signal))
                   .arg(left)
            << pdfNotMade;
        code = kFailed;
    } else if (const std::optional<PrintReport> failure = outcome.failure()) {
        // The same wording as the windows' boxes.
        err << PrintReportText(*failure) << '\n';
        if (left > 0)
            err << QStringLiteral("残りの %1 件は処理していません。\n").arg(left);
        // With --pdf the marks follow the writing of the PDF, so at the Mark stage it exists
        // already and this text would be untrue.
        if (request.pdf && failure->failedStage != PrintReport::Stage::Mark)
            err << pdfNotMade;
        code = kFailed;
    } else if (outcome.gateFailure) {
        err << FailureText(QStringLiteral("PDFを作成できませんでした。%1")
                               .arg(request.done ? QStringLiteral("抽出済みにはしていません。")
                                                 : QString()),
                           *outcome.gateFailure)
            << '\n';
        code = kFailed;
    } else if (request.pdf) {
        err << QStringLiteral("%1 件のPOのシートをPDF「%2」にまとめました。\n")
                   .arg(total)
                   .arg(Displayed(
                       QDir::toNativeSeparators(QFileInfo(*request.pdf).absoluteFilePath())));
    }
    tellHistory();
    err.flush();
    return code;
}
