#include "print/CombinedPdf.h"

#include "sheet/files/SharedFolder.h"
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

QString shown(const QString& path) {
    return Displayed(QDir::toNativeSeparators(path));
}

Status outputError(const QString& text) {
    return Status::fail(ErrorCode::PdfOutput, text);
}

QString joiner() {
    return QStandardPaths::findExecutable(QStringLiteral("pdfunite"));
}

QString noJoinerText() {
    return QStringLiteral("PDFをまとめるプログラム pdfunite（poppler-utils）が見つかりません。");
}

// The folder out goes into and its name there; the folder itself may be reached
// through a link, since the user chose it.
struct Place {
    QString folder;
    QString name;
};

Place placeOf(const QString& out) {
    const QFileInfo info(out);
    return {info.absolutePath(), info.fileName()};
}

Result<SharedFolder> openFolder(const QString& folder) {
    auto opened = SharedFolder::open(folder);
    if (!opened) {
        const int err = int(opened.error().number);
        if (err == ENOENT || err == ENOTDIR)
            return Error{
                ErrorCode::PdfOutput,
                QStringLiteral("PDFの出力先フォルダ「%1」がありません。").arg(shown(folder))};
        return Error{err, QStringLiteral("PDFの出力先フォルダ「%1」を開けません: %2")
                              .arg(shown(folder), SharedFolder::errorText(err))};
    }
    return opened;
}

Error cannotCreate(const QString& folder, const Error& why) {
    return Error{why.number, QStringLiteral("PDFの出力先フォルダ「%1」にファイルを作れません: %2")
                                 .arg(shown(folder), why.description)};
}

// What the PDF takes over from the old file at out, seen without following a link;
// a failure where that may not be replaced.
Result<std::optional<SharedFolder::Permissions>> replaceable(const SharedFolder& folder,
                                                             const QString& out) {
    const QString name = placeOf(out).name;
    const QFileInfo info(out);
    const auto old = folder.entry(name);
    if (!old)
        return Error{old.error().number, QStringLiteral("PDFファイル「%1」を調べられません: %2")
                                             .arg(shown(out), old.error().description)};
    // Following the link only to word the refusal; nothing is written through it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        (old->kind != SharedFolder::Entry::Kind::File && info.isDir()))
        return Error{ErrorCode::PdfOutput,
                     QStringLiteral("「%1」はフォルダです。PDFのファイル名を指定してください。")
                         .arg(shown(out))};
    switch (old->kind) {
    case SharedFolder::Entry::Kind::Missing:
    case SharedFolder::Entry::Kind::Link:
        return std::optional<SharedFolder::Permissions>();
    case SharedFolder::Entry::Kind::Other:
        return Error{ErrorCode::PdfOutput,
                     QStringLiteral("「%1」は通常のファイルではないため、PDFで置き換えられません。")
                         .arg(shown(out))};
    case SharedFolder::Entry::Kind::File:
        break;
    }
    if (!old->writable)
        return Error{ErrorCode::PdfOutput,
                     QStringLiteral("PDFファイル「%1」は書き込みが禁止されているため、置き"
                                    "換えられません。")
                         .arg(shown(out))};
    return old->kept();
}

// The joined PDF at source into out, from a work folder of ours in out's folder.
Status place(QIODevice& source, const QString& out) {
    const Place at = placeOf(out);
    auto folder = openFolder(at.folder);
    if (!folder)
        return folder.status();
    const auto keep = replaceable(*folder, out);
    if (!keep)
        return keep.status();
    auto work = folder->makeWorkFolder();
    if (!work)
        return Status::fail(cannotCreate(at.folder, work.error()));
    if (Status s = work.value().createFile(at.name, source, *keep); !s)
        return Status::fail(s.error().number,
                            QStringLiteral("PDFファイル「%1」を書き込めません: %2")
                                .arg(shown(out), s.description()));
    if (Status s = work.value().moveOut(at.name, at.name); !s)
        return Status::fail(s.error().number,
                            QStringLiteral("PDFファイル「%1」を置き換えられません: %2")
                                .arg(shown(out), s.description()));
    return Status::ok();
}

} // namespace

Status checkOutput(const QString& out) {
    if (out.isEmpty())
        return outputError(QStringLiteral("PDFの出力先が指定されていません。"));
    const Place at = placeOf(out);
    auto folder = openFolder(at.folder);
    if (!folder)
        return folder.status();
    if (auto keep = replaceable(*folder, out); !keep)
        return keep.status();
    // Made and removed again: the folder takes what the PDF will come through.
    if (auto work = folder->makeWorkFolder(); !work)
        return Status::fail(cannotCreate(at.folder, work.error()));
    if (joiner().isEmpty())
        return outputError(noJoinerText());
    return Status::ok();
}

Status write(const QStringList& inputs, const QString& out) {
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
    for (const QString& input : inputs)
        args << QFileInfo(input).absoluteFilePath();
    args << joined;
    QProcess join;
    join.setProcessChannelMode(QProcess::MergedChannels);
    join.start(program, args);
    const bool finished = join.waitForStarted() && join.waitForFinished(kJoinTimeoutMs);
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
    return place(source, out);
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
    return pass.runGated(items, progress, [&out](const std::vector<PrintReport>& reports) {
        QStringList inputs;
        for (const PrintReport& r : reports)
            if (!r.exportedPdf.isEmpty())
                inputs << r.exportedPdf;
        return write(inputs, out);
    });
}

} // namespace CombinedPdf
