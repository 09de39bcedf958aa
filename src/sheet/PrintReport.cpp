/*
 * Puts a PrintReport into words for the user. PrintReportText takes the lead text and, for a
 * failure, joins it with the error through FailureText. The lead comes from doneText when the
 * report is ok and otherwise from the stage that failed. Where a sheet or PDF was saved before a
 * later stage failed, the text names that file, so that the user knows what exists already.
 */
#include "sheet/PrintReport.h"

#include "shell/MessageText.h"

#include <QDir>

namespace {

QString printedJob(int job) {
    return QStringLiteral("（印刷ジョブ %1）").arg(job);
}

// The early returns give the full text for their case; the rest is built sentence by sentence. A
// report with job 12 and marked set gives the sentence for a saved and printed sheet with job 12,
// then the short one for the mark.
QString doneText(const PrintReport& r, const QString& po, const QString& file) {
    if (r.skipped == PrintReport::Skip::HeldElsewhere)
        return QStringLiteral("PO番号「%1」は他の端末で印刷中のため、%2 秒待って飛ばしました。"
                              "印刷も抽出済みにもしていません。")
            .arg(po)
            .arg(r.waitedSeconds);
    if (r.skipped == PrintReport::Skip::AlreadyExtracted && r.savedFile.isEmpty())
        return QStringLiteral("PO番号「%1」は既に抽出済みになっていた（他の端末での印刷など）"
                              "ため、印刷も抽出もしていません。")
            .arg(po);
    // A report with marked set goes on to the mark sentence even when found is false.
    if (!r.found && !r.marked)
        return QStringLiteral("PO番号「%1」のPOはありません。").arg(po);
    QString text;
    if (r.job != 0)
        text = QStringLiteral("PO番号「%1」のシートを「%2」に保存して印刷しました%3。")
                   .arg(po, file, printedJob(r.job));
    else if (!r.savedFile.isEmpty())
        text = QStringLiteral("PO番号「%1」のシートを「%2」に保存しました。").arg(po, file);
    if (!r.pdfFile.isEmpty())
        text += QStringLiteral("PDFを「%1」に保存しました。")
                    .arg(Displayed(QDir::toNativeSeparators(r.pdfFile)));
    // Names the PO only when no text stands before it.
    if (r.marked)
        text += text.isEmpty() ? QStringLiteral("PO番号「%1」を抽出済みにしました。").arg(po)
                               : QStringLiteral("抽出済みにしました。");
    else if (r.skipped == PrintReport::Skip::AlreadyExtracted)
        text += QStringLiteral("既に抽出済みになっていました（他の端末での印刷など）。");
    return text;
}

} // namespace

QString PrintReportLead(const PrintReport& r) {
    const QString po = Displayed(r.poNumber);
    const QString file = Displayed(QDir::toNativeSeparators(r.savedFile));
    if (r.isOk())
        return doneText(r, po, file);
    // A PO whose sheet or print failed is never marked: it is offered again.
    const QString notMarked =
        r.markAsked ? QStringLiteral("抽出済みにはしていません。") : QString();
    switch (r.failedStage) {
    case PrintReport::Stage::Sheet:
        return QStringLiteral("PO番号「%1」のシートを作成できませんでした。").arg(po) + notMarked;
    case PrintReport::Stage::Pdf:
        if (!r.printerQueue.isEmpty())
            return QStringLiteral("PO番号「%1」のシートは「%2」に保存しましたが、PDFを作成または"
                                  "保存できなかったため、印刷していません。")
                       .arg(po, file) +
                   notMarked;
        return QStringLiteral(
                   "PO番号「%1」のシートは「%2」に保存しましたが、PDFを作成または保存できませんで"
                   "した。")
                   .arg(po, file) +
               notMarked;
    case PrintReport::Stage::Print:
        return QStringLiteral(
                   "PO番号「%1」のシートは「%2」に保存しましたが、印刷できませんでした。")
                   .arg(po, file) +
               (r.pdfFile.isEmpty() ? QString()
                                    : QStringLiteral("PDFは「%1」に保存しました。")
                                          .arg(Displayed(QDir::toNativeSeparators(r.pdfFile)))) +
               notMarked;
    // notMarked is left out here, since each of these texts says so itself.
    case PrintReport::Stage::Mark:
        if (r.job != 0)
            return QStringLiteral("PO番号「%1」のシートは「%2」に保存して印刷しました%3が、"
                                  "抽出済みにできませんでした。")
                .arg(po, file, printedJob(r.job));
        if (!r.savedFile.isEmpty())
            return QStringLiteral(
                       "PO番号「%1」のシートは「%2」に保存しましたが、抽出済みにできませんでした。")
                .arg(po, file);
        return QStringLiteral("PO番号「%1」を抽出済みにできませんでした。").arg(po);
    }
    return QString();
}

// The static empty error gives a report without a failure something to refer to beyond the call.
// With a failure, the reference is good only as long as the report keeps it.
const Error& PrintReport::error() const {
    static const Error none;
    return failure ? *failure : none;
}

QString PrintReportText(const PrintReport& r) {
    const QString lead = PrintReportLead(r);
    return r.isOk() ? lead : FailureText(lead, r.error());
}
