/*
 * Joins the PDFs of a print pass into one file at a path the user chose. printToOnePdf checks that
 * path before a sheet is made, has PrintPass export into a scratch folder, and gives it a callback
 * that collects the exported files and hands them to write. write runs pdfunite into a second
 * scratch folder, then copies the result to the target through QSaveFile. A failed join or copy
 * therefore leaves a file already at the target as it was.
 */
#include "sheet/CombinedPdf.h"

#include "sheet/files/SharedFolder.h"
#include "shell/MessageText.h"
#include "shell/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace CombinedPdf {

namespace {

// A batch of the largest POs joins in well under a minute.
constexpr int kJoinTimeoutMs = 5 * 60 * 1000;

QString shown(const QString& path) {
    return Displayed(QDir::toNativeSeparators(path));
}

Status outputError(const QString& text) {
    return Status::fail(ErrorCode::PdfOutput, text);
}

// Searches the PATH on each call and is empty when pdfunite is not there, so both callers test for
// that before going on.
QString joiner() {
    return QStandardPaths::findExecutable(QStringLiteral("pdfunite"));
}

// A new file can be made in folder: one is, and removed again.
Status takesNewFile(const QString& folder) {
    // mkstemp replaces the six X in place, so it needs a writable byte buffer in the file system's
    // encoding, not the QString itself.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.tavlo-pdf-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        // Saved at once, since the calls that build the message may overwrite errno. The Status
        // carries this number itself, where the other refusals here carry PdfOutput.
        const int err = errno;
        return Status::fail(err,
                            QStringLiteral("PDFの出力先フォルダ「%1」にファイルを作れません: %2")
                                .arg(shown(folder), SharedFolder::errorText(err)));
    }
    ::close(fd);
    ::unlink(name.constData());
    return Status::ok();
}

} // namespace

// Runs the cheap checks in an order where each relies on the one before: a path is given, it is no
// folder, its folder exists, and that folder takes a new file.
Status checkOutput(const QString& out) {
    if (out.isEmpty())
        return outputError(QStringLiteral("PDFの出力先が指定されていません。"));
    const QFileInfo info(out);
    if (info.isDir())
        return outputError(
            QStringLiteral("「%1」はフォルダです。PDFのファイル名を指定してください。")
                .arg(shown(out)));
    // A relative path is resolved against the current directory: "out/all.pdf" run in /work gives
    // the folder /work/out.
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return outputError(
            QStringLiteral("PDFの出力先フォルダ「%1」がありません。").arg(shown(folder)));
    if (Status s = takesNewFile(folder); !s)
        return s;
    // The trial file only proves that the folder takes new names. An existing target that is
    // read-only has to be asked about separately.
    if (info.exists() && !info.isWritable())
        return outputError(QStringLiteral("PDFファイル「%1」は書き込みが禁止されているため、置き"
                                          "換えられません。")
                               .arg(shown(out)));
    if (joiner().isEmpty())
        return outputError(QStringLiteral("PDFをまとめるプログラム pdfunite（poppler-utils）が"
                                          "見つかりません。"));
    return Status::ok();
}

// The inputs are joined in list order, which becomes the page order of the result. An empty list
// is refused here, before pdfunite is started without a source.
Status write(const QStringList& inputs, const QString& out) {
    if (inputs.isEmpty())
        return outputError(QStringLiteral("PDFにまとめるシートがありません。"));
    const QString program = joiner();
    if (program.isEmpty())
        return outputError(QStringLiteral("PDFをまとめるプログラム pdfunite（poppler-utils）が"
                                          "見つかりません。"));
    // Joined in a folder of ours first: the program writes by name, and the user's
    // folder gets the result only whole.
    ScratchFolder work;
    if (Status made = work.make(ScratchFolder::Kind::Pdf); !made)
        return outputError(
            QStringLiteral("PDFをまとめる一時フォルダを作れません: %1").arg(made.description()));
    const QString joined = work.filePath(QStringLiteral("joined.pdf"));
    QStringList args;
    // An absolute path starts with "/", so a file name beginning with "-" can't be taken for an
    // option. pdfunite reads its last argument as the output, so joined is added after the inputs.
    for (const QString& input : inputs)
        args << QFileInfo(input).absoluteFilePath();
    args << joined;
    QProcess join;
    join.setProcessChannelMode(QProcess::MergedChannels);
    join.start(program, args);
    // A program that can't be started also ends up as not finished, because the second wait is
    // then skipped.
    const bool finished = join.waitForStarted() && join.waitForFinished(kJoinTimeoutMs);
    // With merged channels this holds error output too. When it is empty, as after a failed start,
    // the message falls back to QProcess's own error text.
    const QString said = QString::fromLocal8Bit(join.readAll()).trimmed();
    if (!finished || join.exitStatus() != QProcess::NormalExit || join.exitCode() != 0) {
        if (!finished)
            join.kill();
        return outputError(QStringLiteral("PDFをまとめられません（pdfunite: %1）。")
                               .arg(Displayed(said.isEmpty() ? join.errorString() : said)));
    }

    QFile source(joined);
    if (!source.open(QIODevice::ReadOnly))
        return outputError(QStringLiteral("まとめたPDFを読めません: %1").arg(source.errorString()));
    QSaveFile target(out);
    if (!target.open(QIODevice::WriteOnly))
        return outputError(QStringLiteral("PDFファイル「%1」を書き込めません: %2")
                               .arg(shown(out), target.errorString()));
    // Copied in pieces of 1 MiB (1 << 20 bytes), so a large PDF is not held in memory whole. An
    // empty read or a short write cancels the target, which makes the commit below fail.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            break;
        }
    }
    // The read error is tested first: when there is one, commit is not called and QSaveFile drops
    // its temporary file, so a partly read PDF does not replace the target.
    if (source.error() != QFileDevice::NoError || !target.commit())
        return outputError(QStringLiteral("PDFファイル「%1」を書き込めません: %2")
                               .arg(shown(out), target.errorString()));
    return Status::ok();
}

PrintPass::Outcome printToOnePdf(PrintPass::Parts parts, PrintPass::Options options,
                                 const std::vector<PrintPass::Item>& items, const QString& out,
                                 const PrintPass::Progress& progress) {
    if (Status s = checkOutput(out); !s) {
        PrintPass::Outcome refused;
        refused.gateFailure = s.error();
        return refused;
    }
    // Declared outside the callback and before the pass, so the folder object outlives both the
    // export and the join that reads from it.
    ScratchFolder pdfs;
    if (Status made = pdfs.make(ScratchFolder::Kind::Pdf); !made) {
        PrintPass::Outcome refused;
        refused.gateFailure = Error{ErrorCode::PdfOutput,
                                    QStringLiteral("シートのPDFを置く一時フォルダを作れません: %1")
                                        .arg(made.description())};
        return refused;
    }
    // Replaces whatever folder the caller had set; options is a copy, so the caller's own stays
    // unchanged.
    options.pdfFolder = pdfs.path();
    PrintPass pass(std::move(parts), options);
    return pass.runGated(items, progress, [&out](const std::vector<PrintReport>& reports) {
        QStringList inputs;
        // Reports without an exported PDF are skipped and the others keep their order. If none is
        // left, write refuses the empty list and that Status goes back to runGated.
        for (const PrintReport& r : reports)
            if (!r.exportedPdf.isEmpty())
                inputs << r.exportedPdf;
        return write(inputs, out);
    });
}

} // namespace CombinedPdf
