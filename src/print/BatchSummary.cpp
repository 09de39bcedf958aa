/*
 * Turns the outcome of a print pass into the text the user reads at its end. CountBatch adds up
 * the reports once; SummarizeBatch and SummarizeCombinedPdf then compare the reports with the work
 * asked for and word it as finished, cancelled or stopped, followed by the counts and the POs left
 * over. Both take report i to belong to work item i: an index found among the reports is used to
 * name POs in the work list, so the two must keep the same order.
 */
#include "print/BatchSummary.h"

#include "shell/MessageText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// One report can raise several counts, as a PO may be saved, printed and marked. The folder is
// taken from the first saved sheet and stands for all of them in the text.
BatchCounts CountBatch(const PrintPass::Outcome& outcome) {
    BatchCounts c;
    for (const PrintReport& r : outcome.reports) {
        if (!r.savedFile.isEmpty()) {
            ++c.saved;
            if (c.folder.isEmpty())
                c.folder = QFileInfo(r.savedFile).absolutePath();
        }
        c.pdfs += r.pdfFile.isEmpty() ? 0 : 1;
        c.printed += r.job != 0 ? 1 : 0;
        c.marked += r.marked ? 1 : 0;
        // These POs are counted here on top of the totals above: a marked one is in both marked
        // and markedWithoutPrinter, which is why the text calls the latter a part of the former
        // group.
        if (r.savedWithoutPrinter()) {
            ++c.withoutPrinter;
            c.markedWithoutPrinter += r.marked ? 1 : 0;
        }
        if (r.skipped == PrintReport::Skip::HeldElsewhere) {
            // Each held PO sets the wait again, so the text tells the wait of the last one.
            c.held << r.poNumber;
            c.heldWait = r.waitedSeconds;
        } else if (r.skipped == PrintReport::Skip::AlreadyExtracted) {
            c.extracted << r.poNumber;
        }
    }
    return c;
}

namespace {

// The POs named in a message, at most this many; the rest counted.
constexpr int kNamedPOs = 20;

QString shownPath(const QString& path) {
    return Displayed(QDir::toNativeSeparators(path));
}

// Names the items from index from to the end. With 25 items and from 2, twenty are named and 25 -
// 2 - 20 = 3 are counted as others. from must not exceed the size of work: the subtraction is
// unsigned and would wrap to a huge number.
QString poList(const std::vector<PrintPass::Item>& work, size_t from) {
    QStringList names;
    for (size_t i = from; i < work.size() && names.size() < kNamedPOs; ++i)
        names << Displayed(work[i].poNumber);
    QString list = names.join(QStringLiteral("、"));
    const size_t left = work.size() - from - size_t(names.size());
    if (left > 0)
        list += QStringLiteral("、ほか %1 件").arg(left);
    return list;
}

// The POs whose sheet was made without a line (the detail window refuses to print
// them): a sheet that shows nothing is worth a word.
QStringList noLinesLine(const PrintPass::Outcome& outcome) {
    // Items are built here only so that poList can name them; it reads the PO number and not the
    // two flags.
    std::vector<PrintPass::Item> empty;
    for (const PrintReport& r : outcome.reports)
        if (r.noLines && !r.savedFile.isEmpty())
            empty.push_back({r.poNumber, true, false});
    if (empty.empty())
        return {};
    return {QStringLiteral("明細のないPO（%1 件、明細なしのシートを作成）: %2")
                .arg(empty.size())
                .arg(poList(empty, 0))};
}

// The same cut as poList, for a plain list of numbers: 21 POs give twenty names and "ほか 1 件".
QString named(const QStringList& pos) {
    QStringList names;
    for (qsizetype i = 0; i < pos.size() && i < kNamedPOs; ++i)
        names << Displayed(pos[i]);
    QString list = names.join(QStringLiteral("、"));
    if (pos.size() > kNamedPOs)
        list += QStringLiteral("、ほか %1 件").arg(pos.size() - kNamedPOs);
    return list;
}

// withPrinted is false for the combined PDF, which leaves out the lines about printing and the
// missing printer. Saved and marked counts are shown even when 0, while the other lines appear
// only when they have something to tell.
QStringList countLines(const BatchCounts& c, bool withPrinted) {
    QStringList lines;
    // First, so that nobody takes the saved sheets for printed ones.
    if (withPrinted && c.withoutPrinter > 0)
        lines << QStringLiteral("プリンターが設定されていないため、%1 件のPOは保存しただけで、"
                                "印刷していません%2。")
                     .arg(c.withoutPrinter)
                     .arg(c.markedWithoutPrinter > 0
                              ? QStringLiteral("（そのうち %1 件は抽出済みにしました）")
                                    .arg(c.markedWithoutPrinter)
                              : QString());
    if (c.saved > 0)
        lines << QStringLiteral("シートの保存: %1 件（保存先「%2」）")
                     .arg(c.saved)
                     .arg(shownPath(c.folder));
    else
        lines << QStringLiteral("シートの保存: 0 件");
    if (c.pdfs > 0)
        lines << QStringLiteral("PDFの保存: %1 件（シートと同じフォルダ）").arg(c.pdfs);
    if (withPrinted)
        lines << QStringLiteral("印刷: %1 件").arg(c.printed);
    lines << QStringLiteral("抽出済みにしたPO: %1 件").arg(c.marked);
    if (!c.held.isEmpty())
        lines << QStringLiteral("他の端末で印刷中のため、%1 秒待って飛ばしたPO（印刷も抽出も"
                                "していません）: %2 件（%3）")
                     .arg(c.heldWait)
                     .arg(c.held.size())
                     .arg(named(c.held));
    if (!c.extracted.isEmpty())
        lines << (withPrinted
                      ? QStringLiteral("既に抽出済みになっていたPO（他の端末での印刷など。"
                                       "印刷していません）: %1 件（%2）")
                      : QStringLiteral("既に抽出済みになっていたPO（他の端末での印刷など）: "
                                       "%1 件（%2）"))
                     .arg(c.extracted.size())
                     .arg(named(c.extracted));
    return lines;
}

// The index of the first report that failed; size_t(-1) when none did.
size_t firstFailure(const PrintPass::Outcome& outcome) {
    for (size_t i = 0; i < outcome.reports.size(); ++i)
        if (!outcome.reports[i].isOk())
            return i;
    return size_t(-1);
}

// The first line after 「中止」: how far the batch went. The PO under way was finished.
QString cancelledLine(size_t total, size_t done) {
    return QStringLiteral("中止しました。%1 件のPOのうち %2 件を処理しました。")
        .arg(total)
        .arg(done);
}

} // namespace

BatchSummary SummarizeBatch(const std::vector<PrintPass::Item>& work,
                            const PrintPass::Outcome& outcome, bool cancelled) {
    BatchSummary summary;
    const BatchCounts c = CountBatch(outcome);
    summary.folder = c.folder;
    // A PO held by another desktop was neither printed nor marked, so the batch is incomplete even
    // if it ran to its end. POs already extracted do not count as such.
    summary.incomplete = !c.held.isEmpty();
    const size_t failed = firstFailure(outcome);
    const size_t total = work.size();
    QStringList lines;
    // Both tests are needed: a batch stopped between two POs has no failed report, only fewer
    // reports than items.
    if (failed == size_t(-1) && outcome.reports.size() == total) {
        lines << QStringLiteral("%1 件のPOを処理しました。").arg(total);
        // Appending an empty list adds nothing, so without such POs there is no blank line here.
        lines << countLines(c, true) << noLinesLine(outcome);
        summary.text = lines.join(QLatin1Char('\n'));
        return summary;
    }
    summary.failed = failed != size_t(-1);
    // Stopped at a failing PO, or before one (the user cancelled, or the tool was
    // told to end).
    const size_t stoppedAt = summary.failed ? failed : outcome.reports.size();
    // A failure outweighs a cancel: if a PO failed, the text says where the batch stopped even
    // when 「中止」 was pressed as well.
    if (cancelled && !summary.failed)
        lines << cancelledLine(total, stoppedAt);
    else
        lines << QStringLiteral("%1 件のPOのうち %2 件目で止まりました。")
                     .arg(total)
                     .arg(stoppedAt + 1);
    lines << countLines(c, true) << noLinesLine(outcome);
    if (summary.failed) {
        lines << QString();
        lines << PrintReportText(outcome.reports[failed]);
    }
    lines << QString();
    // The PO it stopped at is among those not finished. With 10 POs and the failure in report
    // index 3, the text says it stopped at the 4th and lists 10 - 3 = 7 POs, the failed one first.
    // After a cancel with 3 reports the same sum names the 7 never begun.
    lines << QStringLiteral("印刷・抽出を終えていないPO（%1 件）: %2")
                 .arg(total - stoppedAt)
                 .arg(poList(work, stoppedAt));
    summary.text = lines.join(QLatin1Char('\n'));
    return summary;
}

BatchSummary SummarizeCombinedPdf(const std::vector<PrintPass::Item>& work,
                                  const PrintPass::Outcome& outcome, const QString& out,
                                  bool cancelled) {
    BatchSummary summary;
    const BatchCounts c = CountBatch(outcome);
    summary.folder = c.folder;
    const size_t failed = firstFailure(outcome);
    int joined = 0;
    // Counts the sheets that gave a PDF, which can be fewer than the POs: a report without an
    // exported PDF adds nothing.
    for (const PrintReport& r : outcome.reports)
        joined += r.exportedPdf.isEmpty() ? 0 : 1;
    QStringList lines;
    // A gate failure is kept in the outcome and not in a report, so it has to be tested by itself;
    // all reports can be good while it is set.
    if (failed == size_t(-1) && !outcome.gateFailure && outcome.reports.size() == work.size()) {
        lines << QStringLiteral("%1 件のPOのシートをPDF「%2」にまとめました。")
                     .arg(joined)
                     .arg(shownPath(QFileInfo(out).absoluteFilePath()));
        lines << countLines(c, false);
        summary.text = lines.join(QLatin1Char('\n'));
        return summary;
    }
    // A cancel counts as the user's stop only when nothing went wrong. Any other early end sets
    // failed, including a run that is merely short of reports.
    const bool stoppedByUser = cancelled && failed == size_t(-1) && !outcome.gateFailure;
    summary.failed = !stoppedByUser;
    if (stoppedByUser)
        lines << cancelledLine(work.size(), outcome.reports.size());
    lines << QStringLiteral("PDF「%1」は作成していません。")
                 .arg(shownPath(QFileInfo(out).absoluteFilePath()));
    lines << countLines(c, false);
    lines << QString();
    if (failed != size_t(-1)) {
        lines << PrintReportText(outcome.reports[failed]);
        // Unlike in SummarizeBatch the failed PO is not listed again, since its own report stands
        // just above. With 10 POs and a failure at index 3, 10 - 3 - 1 = 6 are named, from index
        // 4. If the last PO failed, nothing is left and the line is dropped.
        if (failed + 1 < work.size())
            lines << QString()
                  << QStringLiteral("処理していないPO（%1 件）: %2")
                         .arg(work.size() - failed - 1)
                         .arg(poList(work, failed + 1));
    } else if (outcome.gateFailure) {
        // No PO is to blame here, so the reason is given without a list of POs.
        lines << FailureText(QStringLiteral("PDFを作成できませんでした。"), *outcome.gateFailure);
    } else {
        // Every report here is a good one, so the first item without a report is where the rest
        // begins.
        lines << QStringLiteral("処理していないPO（%1 件）: %2")
                     .arg(work.size() - outcome.reports.size())
                     .arg(poList(work, outcome.reports.size()));
    }
    summary.text = lines.join(QLatin1Char('\n'));
    return summary;
}
