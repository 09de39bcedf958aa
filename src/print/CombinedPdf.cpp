/*
 * Turns a pass over many POs into a single PDF by giving the pass a closing step that joins its
 * exports. printToOnePdf checks the target, points the pass at a scratch folder for the sheet PDFs
 * and runs it; the pass calls back with its reports, and write joins the files they name. The
 * joined file is built in a second scratch folder and only then goes through OutputFile to the
 * user's path.
 */
#include "print/CombinedPdf.h"

#include "print/OutputFile.h"
#include "shell/MessageText.h"
#include "shell/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace CombinedPdf {

namespace {

// A batch of the largest POs joins in well under a minute.
constexpr int kJoinTimeoutMs = 5 * 60 * 1000;

const OutputFile::Kind kPdf{QStringLiteral("PDF"), ErrorCode::PdfOutput};

Status outputError(const QString& text) {
    return Status::fail(ErrorCode::PdfOutput, text);
}

// Looked up on the PATH at each call, and empty when not installed. checkOutput and write both
// ask, so write does not depend on an earlier check.
QString joiner() {
    return QStandardPaths::findExecutable(QStringLiteral("pdfunite"));
}

QString noJoinerText() {
    return QStringLiteral("PDFをまとめるプログラム pdfunite（poppler-utils）が見つかりません。");
}

} // namespace

Status checkOutput(const QString& out) {
    if (Status s = OutputFile::check(out, kPdf); !s)
        return s;
    if (joiner().isEmpty())
        return outputError(noJoinerText());
    return Status::ok();
}

Status write(const QStringList& inputs, const QString& out) {
    // Reached when no report names an exported PDF; pdfunite would otherwise be started with
    // nothing but an output name.
    if (inputs.isEmpty())
        return outputError(QStringLiteral("PDFにまとめるシートがありません。"));
    const QString program = joiner();
    if (program.isEmpty())
        return outputError(noJoinerText());
    // Joined in a folder of ours first: the program writes by name, and the user's
    // folder gets the result only whole.
    ScratchFolder work;
    if (Status made = work.make(ScratchFolder::Kind::Pdf); !made)
        return outputError(
            QStringLiteral("PDFをまとめる一時フォルダを作れません: %1").arg(made.description()));
    const QString joined = work.filePath(QStringLiteral("joined.pdf"));
    QStringList args;
    // An absolute path starts with a slash, so no input can be taken for an option. pdfunite takes
    // the last name as its output and joins the others in the order given.
    for (const QString& input : inputs)
        args << QFileInfo(input).absoluteFilePath();
    args << joined;
    QProcess join;
    // Merged so that what pdfunite writes to standard error is in the text read below and can be
    // shown to the user.
    join.setProcessChannelMode(QProcess::MergedChannels);
    join.start(program, args);
    const bool finished = join.waitForStarted() && join.waitForFinished(kJoinTimeoutMs);
    const QString said = QString::fromLocal8Bit(join.readAll()).trimmed();
    // Covers a program that did not start or ran out of time, one that crashed, and one that gave
    // a non-zero exit code. When it printed nothing, QProcess's own error text is shown instead.
    if (!finished || join.exitStatus() != QProcess::NormalExit || join.exitCode() != 0) {
        if (!finished)
            join.kill();
        return outputError(QStringLiteral("PDFをまとめられません（pdfunite: %1）。")
                               .arg(Displayed(said.isEmpty() ? join.errorString() : said)));
    }

    QFile source(joined);
    if (!source.open(QIODevice::ReadOnly))
        return outputError(QStringLiteral("まとめたPDFを読めません: %1").arg(source.errorString()));
    return OutputFile::write(source, out, kPdf);
}

PrintPass::Outcome printToOnePdf(PrintPass::Parts parts, PrintPass::Options options,
                                 const std::vector<PrintPass::Item>& items, const QString& out,
                                 const PrintPass::Progress& progress) {
    if (Status s = checkOutput(out); !s) {
        PrintPass::Outcome refused;
        refused.gateFailure = s.error();
        return refused;
    }
    ScratchFolder pdfs;
    if (Status made = pdfs.make(ScratchFolder::Kind::Pdf); !made) {
        PrintPass::Outcome refused;
        refused.gateFailure = Error{ErrorCode::PdfOutput,
                                    QStringLiteral("シートのPDFを置く一時フォルダを作れません: %1")
                                        .arg(made.description())};
        return refused;
    }
    options.pdfFolder = pdfs.path();
    PrintPass pass(std::move(parts), options);
    // The pages follow the order of the reports. The Status of write goes back to the pass as the
    // result of this step.
    return pass.runGated(items, progress, [&out](const std::vector<PrintReport>& reports) {
        QStringList inputs;
        for (const PrintReport& r : reports)
            if (!r.exportedPdf.isEmpty())
                inputs << r.exportedPdf;
        return write(inputs, out);
    });
}

} // namespace CombinedPdf
