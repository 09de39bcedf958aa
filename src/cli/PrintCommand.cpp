/*
 * Turns the words after "tavlo print" into one run of the print pass, and the pass's outcome into
 * messages and an exit status. parse fills a Request or gives a problem as text; help, a missing
 * printer and an unwritable PDF then end the run, in that order, before any PO is looked up. The
 * PO numbers come from the command line or, with --customer, from the database through
 * customerPOs, and go as items to PrintPass or CombinedPdf. Two callbacks share locals with the
 * code after the pass: progress keeps the signal that stopped it, and the record wrapper counts
 * the POs left alone.
 */
#include "cli/PrintCommand.h"

#include "cli/CommandLineDate.h"
#include "cli/CommandLineText.h"
#include "data/POTables.h"
#include "print/BatchSummary.h"
#include "print/CombinedPdf.h"
#include "print/PrintHistory.h"
#include "sheet/SheetFileName.h"
#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/TerminationSignals.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Nothing failed, but a PO was left alone because another run held it: neither printed
// nor marked, for a later run to take.
constexpr int kSkippedHeld = 3;

const QString kCommand = QStringLiteral("tavlo print");

// The command's texts, English and Japanese.
constexpr CommandLineText kHelp{
    "Usage: tavlo print [--done] [--save-only | --pdf OUT.pdf] [--] PO...\n"
    "       tavlo print --customer CODE [--name NAME] [--from YYYY/MM/DD]\n"
    "                   [--to YYYY/MM/DD] [--done] [--save-only | --pdf OUT.pdf]\n"
    "                   [--dry-run]\n"
    "\n"
    "Makes the sheet of each PO, in the order given, and prints it on the configured\n"
    "printer (with no printer set, the sheets are only saved, and the run says so).\n"
    "Progress goes to the error output; the pass stops at the first PO that fails.\n"
    "\n"
    "  --done           mark each PO extracted after its sheet (with --pdf, once the\n"
    "                   PDF is written); refused with no printer set, unless\n"
    "                   --save-only or --pdf is given\n"
    "  --save-only      print nothing: only save the sheets (and mark them with\n"
    "                   --done)\n"
    "  --pdf OUT.pdf    print nothing: join the sheets of all the POs, in order, into\n"
    "                   one PDF written to OUT.pdf\n"
    "  --customer CODE  every PO of that customer code not yet extracted, in PO-number\n"
    "                   order\n"
    "  --name NAME      only the POs with that customer name (without: every name of\n"
    "                   the code)\n"
    "  --from DATE      only the POs issued on or after that day (YYYY/MM/DD\n"
    "                   or YYYY-MM-DD)\n"
    "  --to DATE        only the POs issued on or before that day (YYYY/MM/DD\n"
    "                   or YYYY-MM-DD)\n"
    "  --dry-run        print nothing: write the PO numbers to the standard output,\n"
    "                   one a line\n"
    "  --               the end of the options (for a PO number that starts with \"-\")\n"
    "  -h, --help       show this help and exit\n"
    "\n"
    "With --done, each PO is held in the database while its sheet is made and\n"
    "printed, so that no other run that marks prints it too: a PO another run holds\n"
    "is waited for (PRINT HoldWaitSeconds, 30 s by default), then skipped; a PO\n"
    "found extracted already is not printed. Both are named on the error output;\n"
    "the pass goes on.\n"
    "\n"
    "Exit status: 0 every PO done (or found extracted already), 1 a PO or the output\n"
    "failed, 2 a wrong command line, 3 a PO skipped because another run held it.\n",
    "使い方: tavlo print [--done] [--save-only | --pdf OUT.pdf] [--] PO番号...\n"
    "        tavlo print --customer CODE [--name NAME] [--from YYYY/MM/DD]\n"
    "                    [--to YYYY/MM/DD] [--done] [--save-only | --pdf OUT.pdf]\n"
    "                    [--dry-run]\n"
    "\n"
    "各POのシートを指定の順に作成し、設定のプリンターで印刷します（プリンターが\n"
    "設定されていなければシートを保存するだけで、そのことを知らせます）。経過は\n"
    "エラー出力に書きます。失敗したPOがあれば、そこで止まります。\n"
    "\n"
    "  --done           シートの作成後、そのPOを抽出済みにします（--pdf では PDF を\n"
    "                   書き出してから）。プリンターが設定されていなければ、\n"
    "                   --save-only か --pdf を指定しない限り受け付けません\n"
    "  --save-only      何も印刷せず、シートを保存するだけにします（--done があれば\n"
    "                   抽出済みにもします）\n"
    "  --pdf OUT.pdf    印刷せずに、すべてのPOのシートを指定の順に一つのPDFにまとめて\n"
    "                   OUT.pdf に書き出します（プリンターは使いません）\n"
    "  --customer CODE  その得意先CDの、まだ抽出済みでないPOをすべて、PO番号の順に\n"
    "                   印刷します\n"
    "  --name NAME      得意先名が NAME のPOだけにします（省略すると、その得意先CDの\n"
    "                   すべての名前）\n"
    "  --from DATE      PO発行日がその日（YYYY/MM/DD か YYYY-MM-DD）以降の\n"
    "                   POだけにします\n"
    "  --to DATE        PO発行日がその日（YYYY/MM/DD か YYYY-MM-DD）以前の\n"
    "                   POだけにします\n"
    "  --dry-run        何も印刷せず、印刷するPO番号を一行に一つ、標準出力に書きます\n"
    "  --               オプションの終わり（「-」で始まるPO番号のために）\n"
    "  -h, --help       この使い方を表示して終了します\n"
    "\n"
    "--done では、各POのシートを作成して印刷する間、そのPOをデータベースで押さえる\n"
    "ため、抽出済みにする他の実行が同じPOを印刷することはありません。他の実行が押さえて\n"
    "いるPOは待って（PRINT HoldWaitSeconds、既定は 30 秒）から飛ばし、既に抽出済みに\n"
    "なっていたPOは印刷しません。どちらもエラー出力に書き、次のPOに進みます。\n"
    "\n"
    "終了ステータス: 0 すべてのPOを処理（既に抽出済みだったものを含む）、1 POか出力の\n"
    "失敗、2 コマンドラインの誤り、3 他の実行が押さえていたため飛ばしたPOがある\n",
};
constexpr CommandLineText kNeedsValue{"%1 needs a value", "%1 の後に値を指定してください。"};
constexpr CommandLineText kEmptyValue{"%1 takes no empty value", "%1 に空の値は指定できません。"};
constexpr CommandLineText kCustomerWithPOs{
    "--customer and PO numbers cannot be given together",
    "--customer と PO番号は一緒に指定できません。",
};
constexpr CommandLineText kNeedsCustomer{
    "--name, --from and --to go with --customer",
    "--name、--from、--to は --customer と一緒に指定してください。",
};
constexpr CommandLineText kDryRunNeedsCustomer{
    "--dry-run goes with --customer",
    "--dry-run は --customer と一緒に指定してください。",
};
constexpr CommandLineText kNothingToPrint{
    "give the PO numbers to print, or --customer",
    "印刷するPO番号か --customer を指定してください。",
};
constexpr CommandLineText kFromAfterTo{
    "the date of --from (%1) is after the date of --to (%2)",
    "--from の日付（%1）が --to の日付（%2）より後です。",
};
constexpr CommandLineText kCustomerCode{"customer code \"%1\"", "得意先CD「%1」"};
constexpr CommandLineText kCustomerCodeAndName{"customer code \"%1\", name \"%2\"",
                                               "得意先CD「%1」、得意先名「%2」"};
constexpr CommandLineText kNoDatabase{"Cannot connect to the database.",
                                      "データベースに接続できません。"};
constexpr CommandLineText kCannotList{"Cannot search the POs of %1.", "%1のPOを検索できません。"};
// Told when the search finds no PO at all under the code (and name), which is a failure.
// kNothingLeft is for a customer that has POs, all of them extracted, and ends with status 0.
constexpr CommandLineText kUnknownCustomer{
    "There are no POs of %1. Check the customer code (and name).",
    "%1のPOはありません。得意先CD（と得意先名）を確かめてください。",
};
constexpr CommandLineText kNothingLeft{
    "There are no POs of %1 that are not yet extracted.",
    "%1の、まだ抽出済みでないPOはありません。",
};
constexpr CommandLineText kPdfUnwritable{
    "The PDF cannot be written, so nothing was printed.",
    "PDFを書き出せないため、何も印刷していません。",
};
constexpr CommandLineText kProgress{"%1 / %2  %3", "%1 / %2　%3"};
// %2 is kNoneMarked with --done and empty without it. It stands right before the full stop, so the
// English insert brings its own leading space.
constexpr CommandLineText kPdfNotMade{"The PDF \"%1\" was not made%2.",
                                      "PDF「%1」は作成していません%2。"};
constexpr CommandLineText kNoneMarked{" (and no PO was marked extracted)",
                                      "（抽出済みにしたPOもありません）"};
constexpr CommandLineText kInterrupted{"Stopped on %1. %2", "%1 を受けたため中断しました。%2"};
// The forms are one, many and Japanese, which has no plural. text(n) picks the form and fills %1,
// so a later arg() starts at %2.
constexpr CommandLineCount kRemaining{"The remaining %1 PO was not processed.",
                                      "The remaining %1 POs were not processed.",
                                      "残りの %1 件は処理していません。"};
constexpr CommandLineText kPdfFailed{"The PDF could not be made.%1",
                                     "PDFを作成できませんでした。%1"};
constexpr CommandLineText kNotMarked{" No PO was marked extracted.", "抽出済みにはしていません。"};
constexpr CommandLineCount kPdfJoined{
    "Joined the sheet of %1 PO into the PDF \"%2\".",
    "Joined the sheets of %1 POs into the PDF \"%2\".",
    "%1 件のPOのシートをPDF「%2」にまとめました。",
};
constexpr CommandLineCount kAllDone{
    "%1 PO done. Sheets saved: %2 (in \"%3\"), printed: %4, marked extracted: %5.",
    "%1 POs done. Sheets saved: %2 (in \"%3\"), printed: %4, marked extracted: %5.",
    "%1 件のPOを処理しました。シートの保存: %2 件（保存先「%3」）、印刷: %4 件、"
    "抽出済みにしたPO: %5 件。",
};
constexpr CommandLineText kDoneWithoutPrinter{
    "no printer is set, so --done would mark POs that are never printed; set a printer "
    "(tavlo settings set PRINTER Defprinter QUEUE), or add --save-only to save the sheets "
    "and mark the POs without printing",
    "プリンターが設定されていないため、--done では印刷しないままPOを抽出済みにしてしまいます。"
    "プリンターを設定する（tavlo settings set PRINTER Defprinter キュー名）か、印刷せずに"
    "シートの保存と抽出済みにだけするなら --save-only を指定してください。",
};
constexpr CommandLineText kSaveOnlyWithPdf{
    "--save-only and --pdf cannot be given together",
    "--save-only と --pdf は一緒に指定できません。",
};
// %1 counts the bytes of the number alone, while %3 limits the whole file name with its ending. So
// %1 can be the smaller of the two and the number still be too long.
constexpr CommandLineText kPOTooLong{
    "a PO number of %1 bytes (\"%2\") is longer than any PO can have: its sheet \"PO.xls\" "
    "must fit a file name of %3 bytes",
    "%1 バイトのPO番号（「%2」）は、どのPOの番号よりも長すぎます。シート「PO番号.xls」は"
    "%3 バイトのファイル名に収まらなければなりません。",
};
constexpr CommandLineCount kSavedNoPrinter{
    "%1 PO was saved, not printed: no printer is set.",
    "%1 POs were saved, not printed: no printer is set.",
    "プリンターが設定されていないため、%1 件のPOはシートを保存しただけで、印刷していません。",
};
// Follows kSavedNoPrinter on the same line when just one sheet was saved; kMarkedUnprinted, which
// gives a count, takes its place for more. Hence the leading space in the English texts.
constexpr CommandLineText kItWasMarked{" It was marked extracted all the same.",
                                       "そのPOは抽出済みにしました。"};
constexpr CommandLineCount kMarkedUnprinted{
    " %1 of them was marked extracted all the same.",
    " %1 of them were marked extracted all the same.",
    "そのうち %1 件は抽出済みにしました。",
};
constexpr CommandLineCount kSavedOnly{
    "%1 PO was saved, not printed (--save-only).",
    "%1 POs were saved, not printed (--save-only).",
    "%1 件のPOはシートを保存しただけで、印刷していません（--save-only）。",
};

constexpr CommandLineText kHeldSkipped{
    "PO %1 is being printed by another run: skipped after waiting %2 s (not printed, "
    "not marked).",
    "PO番号「%1」は他の端末で印刷中のため、%2 秒待って飛ばしました（印刷も抽出済みにも"
    "していません）。",
};
constexpr CommandLineText kFoundExtracted{
    "PO %1 was extracted already (printed by another run, say): not printed.",
    "PO番号「%1」は既に抽出済みになっていたため（他の端末での印刷など）、印刷していません。",
};
// The total at the end of the run. kHeldSkipped has already named each such PO at the moment it
// was passed over.
constexpr CommandLineCount kHeldCount{
    "%1 PO was skipped: another run held it. A later run prints it.",
    "%1 POs were skipped: another run held them. A later run prints them.",
    "%1 件のPOは他の端末で印刷中のため飛ばしました。後の実行で印刷されます。",
};
constexpr CommandLineCount kExtractedCount{
    "%1 PO was found extracted already and not printed.",
    "%1 POs were found extracted already and not printed.",
    "%1 件のPOは既に抽出済みになっていたため、印刷していません。",
};

// What parse read, before any database or settings are asked. An empty optional means the option
// was not given, which customerPOs and the checks below tell apart from a value.
struct Request {
    // When this is set, parse stopped at the help option: the other fields may be half filled and
    // were not checked against each other, so it must be tested before they are used.
    bool help = false;
    bool done = false;
    bool dryRun = false;
    bool saveOnly = false;
    std::optional<QString> pdf;
    std::optional<QString> customer;
    std::optional<QString> name;
    std::optional<QDate> from;
    std::optional<QDate> to;
    // Empty whenever customer is set, since parse refuses the two together; otherwise it holds at
    // least one number, in the order given.
    QStringList poNumbers;
};

// The command line as a request; a problem (a wrong command line) as text.
std::optional<QString> parse(const QStringList& args, Request& r) {
    // Turned off by "--" and never on again: from there on every word is a PO number, even
    // "--done" or "-h".
    bool options = true;
    CommandLineOptionsSeen seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options) {
            if (auto problem = seen.once(a))
                return problem;
        }
        // "--opt VALUE" or "--opt=VALUE".
        const auto valueOf = [&](const char* option, QString& value) -> std::optional<QString> {
            // The option's name is passed in rather than cut from the word, because the word may
            // be either "--opt" or "--opt=VALUE".
            const QString name = QString::fromLatin1(option);
            if (a.startsWith(name + QLatin1Char('='))) {
                // Everything after the first "=" is the value: "--name=a=b" gives "a=b". For
                // "--customer=C1" the name has 10 characters, so the value starts at index 11.
                // "--name=" gives an empty value here, which the text lambda refuses.
                value = a.mid(name.size() + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, so "--name --done" asks for the
                // name "--done". Moving i on keeps the loop from reading the value again as an
                // option or a PO number.
                value = args[++i];
            } else {
                return kNeedsValue.text().arg(name);
            }
            return std::nullopt;
        };
        // The name must be the whole word or be followed by "=", so "--pdfx" is not taken for
        // "--pdf" and ends as an unknown option.
        const auto is = [&](const char* option) {
            const QString name = QString::fromLatin1(option);
            return a == name || a.startsWith(name + QLatin1Char('='));
        };
        const auto date = [&](const char* option,
                              std::optional<QDate>& into) -> std::optional<QString> {
            // An empty value is not tested for here as in the text lambda; whatever the date
            // parser does not accept is reported with the value and the option's name.
            QString value;
            if (auto problem = valueOf(option, value))
                return problem;
            into = ParseCommandLineDate(value);
            if (!into)
                return kCommandLineNotADate.text().arg(Displayed(value),
                                                       QString::fromLatin1(option));
            return std::nullopt;
        };
        const auto text = [&](const char* option,
                              std::optional<QString>& into) -> std::optional<QString> {
            QString value;
            if (auto problem = valueOf(option, value))
                return problem;
            // An empty name must not get through: customerPOs passes an empty name to the search
            // to mean every name of the code, so "--name=" would widen the run instead of
            // narrowing it.
            if (value.isEmpty())
                return kEmptyValue.text().arg(QString::fromLatin1(option));
            into = value;
            return std::nullopt;
        };
        if (!options) {
            // After "--" the word goes in as it stands, without passing the check for repeated
            // options.
            r.poNumbers << a;
        } else if (IsHelpOption(a)) {
            // Returns at once, so a mistake after --help is not looked at, while one before it has
            // already been reported: "--help --bogus" shows the help, "--bogus --help" is a wrong
            // command line.
            r.help = true;
            return std::nullopt;
        } else if (a == QLatin1String("--")) {
            options = false;
        } else if (a == QLatin1String("--done")) {
            r.done = true;
        } else if (a == QLatin1String("--dry-run")) {
            r.dryRun = true;
        } else if (a == QLatin1String("--save-only")) {
            r.saveOnly = true;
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
            // A single "-" is let through as a PO number by the size test. The switches without a
            // value are compared as whole words, so "--done=1" is not taken as --done and is
            // refused here.
            return CommandLineUnknownOption(Displayed(a));
        } else {
            // PO numbers and options may be mixed in any order; the rules between them are checked
            // once all the words are read.
            r.poNumbers << a;
        }
    }
    // The rules between options wait until here so that their order on the command line does not
    // matter: "--from DATE --customer CODE" is as good as the other way round.
    if (r.customer) {
        if (!r.poNumbers.isEmpty())
            return kCustomerWithPOs.text();
    } else {
        if (r.name || r.from || r.to)
            return kNeedsCustomer.text();
        if (r.dryRun)
            return kDryRunNeedsCustomer.text();
        if (r.poNumbers.isEmpty())
            return kNothingToPrint.text();
    }
    if (r.saveOnly && r.pdf)
        return kSaveOnlyWithPdf.text();
    for (const QString& po : std::as_const(r.poNumbers)) {
        // No PO of any database can have a longer number: the database is not asked.
        const qsizetype bytes = SheetFileName::sheetName(po).toUtf8().size();
        if (bytes > SheetFileName::kMaxNameBytes)
            return kPOTooLong.text()
                .arg(po.toUtf8().size())
                .arg(Displayed(po.left(16)) + QStringLiteral("…"))
                .arg(SheetFileName::kMaxNameBytes);
    }
    // Equal dates pass, as both ends are included: the same day for --from and --to asks for that
    // one day.
    if (r.from && r.to && *r.from > *r.to)
        return kFromAfterTo.text().arg(r.from->toString(QStringLiteral("yyyy/MM/dd")),
                                       r.to->toString(QStringLiteral("yyyy/MM/dd")));
    return std::nullopt;
}

QString customerShown(const Request& r) {
    // Both values go into one arg() call, which does not look for place markers in what it has
    // inserted; with two calls, a customer code containing "%2" would swallow the name. r.customer
    // must be set.
    return r.name ? kCustomerCodeAndName.text().arg(Displayed(*r.customer), Displayed(*r.name))
                  : kCustomerCode.text().arg(Displayed(*r.customer));
}

// A PO number as a line of the listing, in UTF-8: as it is when it is plain ASCII,
// with its control and bidi characters shown (as in every message) when it is not.
void appendListed(QByteArray& listing, QByteArrayView po) {
    // Plain means each byte is from 0x20 to 0x7e. The bytes of a non-ASCII character in UTF-8 are
    // 0x80 or more, so a single kana sends the whole number through displayed, while "PO-12" is
    // copied without conversion.
    const bool plain = std::all_of(po.begin(), po.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
    if (plain)
        listing += po;
    else
        listing += SheetFileName::displayed(QString::fromUtf8(po)).toUtf8();
    // Ends each number, the last one included, so a listing of n POs has n lines and an empty one
    // has no bytes.
    listing += '\n';
}

// The customer's POs: each handed to onPO as the rows come. False after a message on
// err (the exit status in code).
bool customerPOs(const Request& r, QTextStream& err, int& code,
                 const std::function<void(QByteArrayView)>& onPO) {
    // Declared outside the block so that it outlives db, and started as an error because a Result
    // needs some content before the search fills it.
    Result<bool> known = Error{};
    {
        // Lives just for this block: the connection object is gone before the result is told and
        // before the caller starts the pass.
        ScopedDB db;
        if (!db.isOk()) {
            err << CommandLineFailure(kNoDatabase.text(), db.status().error()) << '\n';
            code = kCommandLineFailedExit;
            return false;
        }
        // Rows may already have gone to onPO when the search fails, so a caller must drop what it
        // gathered when this function returns false. onPO gets a view of the bytes; both callers
        // copy them while they are called.
        known = POTables::unextractedPOsOf(gCon(), *r.customer, r.name.value_or(QString()), r.from,
                                           r.to, onPO);
    }
    if (!known) {
        err << CommandLineFailure(kCannotList.text().arg(customerShown(r)), known.error()) << '\n';
        code = kCommandLineFailedExit;
        return false;
    }
    // A true result says that the customer is known, not that onPO was called: with every PO
    // extracted it is true and no row came.
    if (!*known) {
        err << kUnknownCustomer.text().arg(customerShown(r)) << '\n';
        code = kCommandLineFailedExit;
        return false;
    }
    return true;
}

// The sheets saved that no printer got: a run that marks them must not look like one
// that printed them.
void tellUnprinted(const std::vector<PrintReport>& reports, QTextStream& err) {
    // Reports that fit neither case below, such as those of printed sheets, are left out of all
    // three counts.
    int withoutPrinter = 0, markedWithoutPrinter = 0, savedOnly = 0;
    for (const PrintReport& r : reports) {
        // Tested first, so no report counts twice. Three sheets saved for want of a printer, two
        // of them marked, give "3 POs were saved" followed by "2 of them were marked".
        if (r.savedWithoutPrinter()) {
            ++withoutPrinter;
            markedWithoutPrinter += r.marked ? 1 : 0;
        } else if (!r.savedFile.isEmpty() && r.printSkipped == PrintReport::PrintSkip::SaveOnly) {
            ++savedOnly;
        }
    }
    if (withoutPrinter > 0) {
        err << kSavedNoPrinter.text(withoutPrinter);
        if (markedWithoutPrinter > 0)
            err << (withoutPrinter == 1 ? kItWasMarked.text()
                                        : kMarkedUnprinted.text(markedWithoutPrinter));
        err << '\n';
    }
    if (savedOnly > 0)
        err << kSavedOnly.text(savedOnly) << '\n';
}

} // namespace

int RunPrintCommandWith(const QStringList& args, QTextStream& err, PrintPass::Parts parts) {
    // Takes what the other overload writes to its standard output, the help and the --dry-run
    // listing, and drops it on return. It must stand before the stream that writes into it, so
    // that it outlives it.
    QString ignored;
    QTextStream out(&ignored);
    return RunPrintCommandWith(args, out, err, std::move(parts));
}

int RunPrintCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                        PrintPass::Parts parts) {
    // Filled by parse even when it finds a problem, so nothing here reads it before the problem
    // has been ruled out.
    Request request;
    if (const std::optional<QString> problem = parse(args, request))
        return CommandLineUsageError(err, kCommand, *problem);
    if (request.help)
        return CommandLineHelp(out, kHelp);
    // A nightly --done with no printer would mark POs nobody ever gets on paper: only
    // a run that asks for saving in so many words may do that.
    if (request.done && !request.saveOnly && !request.pdf && !request.dryRun &&
        parts.readSettings) {
        // An unset readSettings skips this check, and settings that cannot be read do not end the
        // run here: just a successful read with an empty printer name does.
        const Result<PrintSettings> settings = parts.readSettings();
        if (settings && settings->printer.isEmpty())
            return CommandLineUsageError(err, kCommand, kDoneWithoutPrinter.text());
    }
    // Bad output before anything else: nothing is printed or marked then.
    if (request.pdf && !request.dryRun) {
        // Skipped for a dry run, which writes no PDF. It comes before the database search, so a
        // bad path is told without waiting for the list.
        if (Status s = CombinedPdf::checkOutput(*request.pdf); !s) {
            err << CommandLineFailure(kPdfUnwritable.text(), s.error()) << '\n';
            err.flush();
            return kCommandLineFailedExit;
        }
    }
    // With --customer this starts empty, as parse allows no PO numbers beside it, so the search
    // alone fills it.
    QStringList poNumbers = request.poNumbers;
    if (request.customer) {
        int code = kCommandLineDoneExit;
        if (request.dryRun) {
            // The whole list or nothing: it goes out once every row is read.
            QByteArray listing;
            if (!customerPOs(request, err, code,
                             [&](QByteArrayView po) { appendListed(listing, po); })) {
                err.flush();
                return code;
            }
            // With no PO left the listing is empty and nothing is written, not even the
            // kNothingLeft message that a real run gives; the status is 0 in both cases.
            CommandLineWriteUtf8(out, listing);
            return kCommandLineDoneExit;
        }
        if (!customerPOs(request, err, code,
                         [&](QByteArrayView po) { poNumbers << QString::fromUtf8(po); })) {
            err.flush();
            return code;
        }
        // Nothing left to do counts as success, so a run repeated on a schedule does not fail on a
        // day without new POs. Returning here also means no PDF is put together from zero sheets.
        if (poNumbers.isEmpty()) {
            err << kNothingLeft.text().arg(customerShown(request)) << '\n';
            err.flush();
            return kCommandLineDoneExit;
        }
    }

    std::vector<PrintPass::Item> items;
    // One item for each number, in the order of the list, which is the order of printing; --done
    // goes along with every item.
    for (const QString& po : poNumbers)
        items.push_back({po, true, request.done});
    const int total = int(items.size());
    // Set by progress and read after the pass. The callbacks hold references to this and to the
    // two counts below, which works because the pass is over before this function returns.
    int signal = 0;
    const PrintPass::Progress progress = [&](int current, int count, const QString& po) {
        // Between two POs the pass stops cleanly; inside one, the office refuses the
        // next call and the PO fails as it would on any error.
        signal = TerminationSignals::received();
        if (signal)
            return false;
        // The PO number goes in last: in a chain of arg() calls, a "%2" inside it would otherwise
        // be replaced by the count.
        err << kProgress.text().arg(current).arg(count).arg(SheetFileName::displayed(po)) << '\n';
        err.flush();
        return true;
    };
    // A PO left alone is told as it happens, beside the progress.
    int held = 0, extracted = 0;
    // The caller's recorder is moved into the wrapper first, and the wrapper then takes its place
    // in parts. This has to happen before parts is handed to the pass.
    parts.record = [&err, &held, &extracted,
                    record = std::move(parts.record)](const PrintReport& report) {
        const QString po = SheetFileName::displayed(report.poNumber);
        if (report.skipped == PrintReport::Skip::HeldElsewhere) {
            ++held;
            err << kHeldSkipped.text().arg(po).arg(report.waitedSeconds) << '\n';
        } else if (report.skipped == PrintReport::Skip::AlreadyExtracted &&
                   report.savedFile.isEmpty()) {
            // Counted only if no sheet was saved, because the message says that the PO was not
            // printed.
            ++extracted;
            err << kFoundExtracted.text().arg(po) << '\n';
        }
        err.flush();
        // The caller's recorder still gets every report, those of skipped POs too, and its status
        // goes back to the pass unchanged. With no recorder given, recording counts as done.
        return record ? record(report) : Status::ok();
    };
    const PrintPass::Options options{.unknownPOFails = true, .saveOnly = request.saveOnly};
    // parts is moved from in whichever branch runs and must not be used below; what is needed
    // later comes from outcome and the locals.
    const PrintPass::Outcome outcome =
        request.pdf
            ? CombinedPdf::printToOnePdf(std::move(parts), options, items, *request.pdf, progress)
            : PrintPass(std::move(parts), options).run(items, progress);
    // A history that could not be written is told but leaves the exit status alone: the sheets
    // themselves are done.
    const auto tellHistory = [&] {
        if (outcome.recordFailure)
            err << CommandLineFailure(PrintHistory::unwritableLead(), *outcome.recordFailure)
                << '\n';
    };
    // Shown as an absolute path, since a relative one says little in a log read from another
    // folder.
    const QString pdfShown =
        request.pdf
            ? Displayed(QDir::toNativeSeparators(QFileInfo(*request.pdf).absoluteFilePath()))
            : QString();
    // Ends with its own line break and is empty without --pdf, so it can be written below without
    // asking again.
    const QString pdfNotMade =
        request.pdf
            ? kPdfNotMade.text().arg(pdfShown, request.done ? kNoneMarked.text() : QString()) +
                  QLatin1Char('\n')
            : QString();

    // Each PO the pass dealt with has a report: 5 POs with 3 reports leave 2.
    const int left = total - int(outcome.reports.size());
    int code = kCommandLineDoneExit;
    // The signal goes first because a pass stopped between two POs has no failed report to show.
    // Without this branch such a run would fall through to the success messages.
    if (signal) {
        err << kInterrupted.text().arg(TerminationSignals::name(signal), kRemaining.text(left))
            << '\n'
            << pdfNotMade;
        code = kCommandLineFailedExit;
    } else if (const std::optional<PrintReport> failure = outcome.failure()) {
        // The same wording as the windows' boxes.
        err << PrintReportText(*failure) << '\n';
        if (left > 0)
            err << kRemaining.text(left) << '\n';
        // A failure at the Mark stage comes after the PDF was written, as the marks wait for it;
        // saying that the PDF was not made would then be false.
        if (request.pdf && failure->failedStage != PrintReport::Stage::Mark)
            err << pdfNotMade;
        code = kCommandLineFailedExit;
    } else if (outcome.gateFailure) {
        err << CommandLineFailure(
                   kPdfFailed.text().arg(request.done ? kNotMarked.text() : QString()),
                   *outcome.gateFailure)
            << '\n';
        code = kCommandLineFailedExit;
    } else if (request.pdf) {
        err << kPdfJoined.text(total).arg(pdfShown) << '\n';
    }
    // Runs after a failure or a signal too, so the sheets saved before the stop are still
    // accounted for.
    tellUnprinted(outcome.reports, err);
    if (held > 0)
        err << kHeldCount.text(held) << '\n';
    if (extracted > 0)
        err << kExtractedCount.text(extracted) << '\n';
    // The summary says that all the POs are done, so it is left out when some were passed over:
    // with 3 POs and 1 held, the held count is told instead.
    if (code == kCommandLineDoneExit && held == 0 && extracted == 0 && !request.pdf) {
        // The batch window's summary, on one line.
        const BatchCounts c = CountBatch(outcome);
        // One arg() call for the four values: %1 is filled already, so they take %2 to %5, and a
        // "%4" in the folder's name stays as it is.
        err << kAllDone.text(total).arg(QString::number(c.saved),
                                        Displayed(QDir::toNativeSeparators(c.folder)),
                                        QString::number(c.printed), QString::number(c.marked))
            << '\n';
    }
    tellHistory();
    err.flush();
    // A failure outranks a held PO: one PO held and a later one failed gives 1, one held and the
    // rest done gives 3. POs found extracted already leave the status at 0.
    return code == kCommandLineDoneExit && held > 0 ? kSkippedHeld : code;
}
