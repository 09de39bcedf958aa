#include "sheet/SheetGenerator.h"

#include "sheet/CellWrites.h"
#include "sheet/HeaderCellMap.h"
#include "sheet/LinePages.h"
#include "sheet/PrinterText.h"
#include "sheet/SheetAddresses.h"
#include "sheet/SheetFileName.h"
#include "sheet/files/SharedFolder.h"
#include "shell/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <optional>

namespace {

// A generation of the largest PO takes seconds; its store is cut off after two minutes.
// A work folder untouched for far longer belongs to a run that ended without cleaning
// up (on this machine or another one sharing the folder), even where no lock shows it.
constexpr qint64 kStaleWorkFolderSeconds = 15 * 60;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The folder and its free space are what the user can act on (a full disk); the
// office's own text names a hidden work file and its internals.
Error saveError(const QString& po, const QString& folder, const QString& why) {
    return Error{ErrorCode::SheetFile,
                 QStringLiteral("PO番号「%1」のシートファイルを保存先フォルダ「%2」に保存"
                                "できません（空き容量 %3 KB）: %4")
                     .arg(SheetFileName::displayed(po), native(folder))
                     .arg(QStorageInfo(folder).bytesAvailable() / 1024)
                     .arg(why)};
}

// The kind of file a generation puts into the sheet folder, for its messages.
enum class Made { Sheet, Pdf };

QString madeName(Made made) {
    return made == Made::Sheet ? QStringLiteral("シートファイル") : QStringLiteral("PDFファイル");
}

// The workbook being built. The office fills a copy of the template inside a work
// folder of ours in the temporary folder, the one place where a path can be handed
// to it that no one else can redirect. The finished workbook (and its PDF, when one
// is kept) is then copied into a work folder of ours inside the sheet folder and
// renamed over "<PO>.xls" ("<PO>.pdf") from there. The sheet folder may be shared
// with other users: what it holds is reached only through its descriptor and never
// followed as a link, and a file the user may not write to by its mode is never
// replaced. Both work folders go on every path.
class WorkFile {
public:
    // The copy the office opens and saves.
    const QString& path() const { return m_stagePath; }
    // A private folder of ours for the sheet's PDF, once staged.
    QString pdfFolder() const { return m_scratch.path(); }

    // A file the generation puts into the sheet folder.
    struct Target {
        Made made;
        QString name;
    };

    // Checks that the old files at the targets' names may be replaced and prepares the
    // work folder in the sheet folder, before the office does anything.
    Status prepareFolder(const QString& folder, const QString& po, const QList<Target>& targets) {
        m_po = po;
        auto sheets = SharedFolder::open(folder);
        if (!sheets)
            return folderError(folder, int(sheets.error().number));
        sheets->sweepStaleWorkFolders(kStaleWorkFolderSeconds);
        for (const Target& t : targets)
            if (auto keep = replaceable(*sheets, t); !keep)
                return keep.status();
        auto work = sheets->makeWorkFolder();
        if (!work)
            return folderError(folder, int(work.error().number));
        m_folder.emplace(std::move(sheets).value());
        m_work.emplace(std::move(work).value());
        return Status::ok();
    }

    // The template's copy under name in a work folder of ours inside a private folder
    // of ours in the temporary folder, which a later start removes should this run be
    // killed; the sheet's PDF is made beside it (pdfFolder()).
    Status stage(const QString& templatePath, const QString& name) {
        const QString temp = QDir::tempPath();
        auto tempFolder = SharedFolder::open(temp);
        if (!tempFolder)
            return tempError(temp, tempFolder.error().description);
        tempFolder->sweepStaleWorkFolders(kStaleWorkFolderSeconds);
        const auto shared = tempFolder->othersCanRename();
        if (!shared)
            return tempError(temp, shared.error().description);
        if (*shared)
            return tempError(temp,
                             QStringLiteral("他のユーザーも中の名前を変えられるフォルダです"));
        if (Status s = m_scratch.make(ScratchFolder::Kind::Sheet); !s)
            return tempError(temp, s.description());
        auto scratch = SharedFolder::open(m_scratch.path());
        if (!scratch)
            return tempError(temp, scratch.error().description);
        auto stage = scratch->makeWorkFolder();
        if (!stage)
            return tempError(temp, stage.error().description);
        QFile source(templatePath);
        if (!source.open(QIODevice::ReadOnly))
            return Status::fail(ErrorCode::Template,
                                QStringLiteral("テンプレート「%1」を読めません: %2")
                                    .arg(native(templatePath), source.errorString()));
        if (Status s = stage.value().createFile(name, source); !s)
            return tempError(temp, s.description());
        m_stagePath = stage->filePath(name);
        m_stage.emplace(std::move(stage).value());
        return Status::ok();
    }

    // Puts the finished file at sourcePath in place of name in the sheet folder in one
    // step, durably, with the permissions replaceable gives it.
    Status replace(const Target& t, const QString& sourcePath) {
        const Made made = t.made;
        const QString& name = t.name;
        const QString folder = m_folder->path();
        const QString target = native(folder + QLatin1Char('/') + name);
        const auto keep = replaceable(*m_folder, t);
        if (!keep)
            return keep.status();
        QFile finished(sourcePath);
        if (!finished.open(QIODevice::ReadOnly))
            return Status::fail(fileSaveError(made, m_po, folder, finished.errorString()));
        if (Status s = m_work->createFile(name, finished, *keep); !s)
            return Status::fail(fileSaveError(made, m_po, folder, s.description()));
        if (Status s = m_work->moveOut(name, name); !s)
            return Status::fail(ErrorCode::SheetFile,
                                QStringLiteral("%1「%2」を置き換えられません: %3")
                                    .arg(madeName(made), target, s.description()));
        return Status::ok();
    }

    static Error fileSaveError(Made made, const QString& po, const QString& folder,
                               const QString& why) {
        return made == Made::Sheet
                   ? saveError(po, folder, why)
                   : Error{ErrorCode::SheetFile,
                           QStringLiteral("PO番号「%1」のPDFファイルを保存先フォルダ"
                                          "「%2」に保存できません（空き容量 %3 "
                                          "KB）: %4")
                               .arg(SheetFileName::displayed(po), native(folder))
                               .arg(QStorageInfo(folder).bytesAvailable() / 1024)
                               .arg(why)};
    }

private:
    // What the new file takes over from the old one (only from a file of the user's
    // own); a failure when the old one may not be replaced. A link in its place is
    // replaced itself, its target untouched.
    Result<std::optional<SharedFolder::Permissions>> replaceable(const SharedFolder& sheets,
                                                                 const Target& t) const {
        const QString target = native(sheets.path() + QLatin1Char('/') + t.name);
        const QString what = madeName(t.made);
        const auto old = sheets.entry(t.name);
        if (!old)
            return Error{ErrorCode::SheetFile, QStringLiteral("%1「%2」を調べられません: %3")
                                                   .arg(what, target, old.error().description)};
        switch (old->kind) {
        case SharedFolder::Entry::Kind::Missing:
        case SharedFolder::Entry::Kind::Link:
            return std::optional<SharedFolder::Permissions>();
        case SharedFolder::Entry::Kind::Other:
            return Error{ErrorCode::SheetFile,
                         QStringLiteral("「%1」はファイルではないため、%2を置き換えられません。")
                             .arg(target, what)};
        case SharedFolder::Entry::Kind::File:
            break;
        }
        if (!old->writable)
            return Error{ErrorCode::SheetFile,
                         QStringLiteral("%1「%2」は書き込みが禁止されているため、置き"
                                        "換えられません。書き込みを許可するか別の場所へ移してから、"
                                        "もう一度印刷してください。")
                             .arg(what, target)};
        return old->kept();
    }

    static Status folderError(const QString& folder, int err) {
        if (err == ENOENT || err == ENOTDIR)
            return Status::fail(
                ErrorCode::SheetFolder,
                QStringLiteral("シートの保存先フォルダ「%1」がありません。").arg(native(folder)));
        return Status::fail(ErrorCode::SheetFolder,
                            QStringLiteral("シートの保存先フォルダ「%1」にファイルを作れません: %2")
                                .arg(native(folder), SharedFolder::errorText(err)));
    }
    static Status tempError(const QString& temp, const QString& why) {
        return Status::fail(
            ErrorCode::SheetFile,
            QStringLiteral("一時フォルダ「%1」にシートの作業用の場所を作れません: %2")
                .arg(native(temp), why));
    }
    QString m_po;
    QString m_stagePath;
    std::optional<SharedFolder> m_folder;
    std::optional<SharedFolder::WorkFolder> m_work;
    // Before the stage: the folder goes only after the work folder in it.
    ScratchFolder m_scratch;
    std::optional<SharedFolder::WorkFolder> m_stage;
};

// Closes the document on every path.
class OpenDocument {
public:
    explicit OpenDocument(std::unique_ptr<SheetDocument> doc) : m_doc(std::move(doc)) {}
    ~OpenDocument() { close(); }
    SheetDocument& operator*() { return *m_doc; }
    SheetDocument* operator->() { return m_doc.get(); }
    // Hands the open document on; this one closes nothing then.
    std::unique_ptr<SheetDocument> release() { return std::move(m_doc); }
    void close() {
        if (m_doc) {
            m_doc->close();
            m_doc.reset();
        }
    }

private:
    std::unique_ptr<SheetDocument> m_doc;
};

Status checkFolder(const QString& folder) {
    if (folder.isEmpty())
        return Status::fail(ErrorCode::SheetFolder,
                            QStringLiteral("シートの保存先フォルダが設定されていません。"
                                           "環境設定で保存先フォルダを選んでください。"));
    if (!QFileInfo(folder).isDir())
        return Status::fail(
            ErrorCode::SheetFolder,
            QStringLiteral("シートの保存先フォルダ「%1」がありません。").arg(native(folder)));
    return Status::ok();
}

} // namespace

SheetGenerator::SheetGenerator(SheetOffice& office, PdfPrinter printer, EventPump pump)
    : m_office(office), m_printer(std::move(printer)), m_pump(std::move(pump)) {}

void SheetGenerator::pump() const {
    if (m_pump)
        m_pump();
}

PrintReport SheetGenerator::generate(const SheetJob& job) const {
    return finish(job, make(job));
}

Status SheetGenerator::checkTemplate(const SheetJob& job) {
    if (!QFileInfo(job.templatePath).isFile())
        return Status::fail(ErrorCode::Template,
                            QStringLiteral("シートのテンプレート「%1」がありません。")
                                .arg(native(job.templatePath)));
    return Status::ok();
}

Result<std::unique_ptr<SheetDocument>> SheetGenerator::build(const SheetJob& job,
                                                             const QString& workbook) const {
    const QString& tmpl = job.templatePath;
    const POHeader& h = job.header;
    const std::vector<POLine>& lines = job.lines;
    const int pageCount = pageCountFor(qsizetype(lines.size()));
    const auto headerWrites =
        headerCellWrites(h, pageCount, SheetAddresses::DetailSheet, SheetAddresses::AmountSheet);
    if (!headerWrites)
        return headerWrites.error();
    auto opened = m_office.openForSheets(workbook, pageCount * SheetAddresses::SheetCount);
    if (!opened) {
        // The office names the hidden work copy; the user can act only on the template.
        if (opened.error().number == ErrorCode::Template)
            return Error{ErrorCode::Template,
                         QStringLiteral("シートのテンプレート「%1」を使えません: %2")
                             .arg(native(tmpl), opened.error().description)};
        return opened.error();
    }
    OpenDocument doc(std::move(opened.value()));
    pump();
    const auto sheets = doc->sheetCount();
    if (!sheets)
        return sheets.error();
    if (*sheets < 2)
        return Error{ErrorCode::Template,
                     QStringLiteral("シートのテンプレート「%1」にシートが2枚ありません。")
                         .arg(native(tmpl))};
    if (Status s = writeLinePages(*doc, h, lines, *sheets, m_pump, m_pump, coalesce(*headerWrites));
        !s)
        return s.error();
    return doc.release();
}

struct MadeSheet::Work {
    WorkFile files;
    // The PDF export's outcome, told only once the sheet file is in place: a
    // failing PDF has always come after the sheet was saved.
    bool wantPdf = false;
    Status pdf = Status::ok();
    QString pdfPath;
};

MadeSheet::MadeSheet(std::unique_ptr<Work> work) : m_work(std::move(work)) {}
MadeSheet::MadeSheet(MadeSheet&&) noexcept = default;
MadeSheet& MadeSheet::operator=(MadeSheet&&) noexcept = default;
MadeSheet::~MadeSheet() = default;

Result<MadeSheet> SheetGenerator::make(const SheetJob& job) const {
    // Every check that needs no file comes before any file is touched, so that a
    // refusal leaves the folder as it was.
    const QString& poNumber = job.poNumber;
    const QString& folder = job.folder;
    if (Status s = SheetFileName::check(poNumber); !s)
        return s.error();
    if (Status s = checkFolder(folder); !s)
        return s.error();
    if (Status s = checkTemplate(job); !s)
        return s.error();
    // The header map needs nothing of the office; a bad coded value stops here.
    if (const auto headerWrites =
            headerCellWrites(job.header, pageCountFor(qsizetype(job.lines.size())),
                             SheetAddresses::DetailSheet, SheetAddresses::AmountSheet);
        !headerWrites)
        return headerWrites.error();
    if (Status s = lineTextsFit(job.header, job.lines); !s)
        return s.error();

    const QString sheetName = SheetFileName::sheetName(poNumber);
    const QString pdfName = SheetFileName::pdfName(poNumber);
    auto made = std::make_unique<MadeSheet::Work>();
    WorkFile& work = made->files;
    const WorkFile::Target sheetFile{Made::Sheet, sheetName};
    const WorkFile::Target pdfFile{Made::Pdf, pdfName};
    if (Status s = work.prepareFolder(folder, poNumber,
                                      job.keepPdf ? QList{sheetFile, pdfFile} : QList{sheetFile});
        !s)
        return s.error();
    if (Status s = work.stage(job.templatePath, sheetName); !s)
        return s.error();
    auto built = build(job, work.path());
    if (!built)
        return built.error();
    OpenDocument doc(std::move(built.value()));
    if (Status s = doc->store(); !s)
        return s.number() == ErrorCode::SheetFile ? saveError(poNumber, folder, s.description())
                                                  : s.error();
    pump();

    made->wantPdf = !job.printer.isEmpty() || job.keepPdf || !job.pdfOut.isEmpty();
    // cups-pdf names its output after the file: "<PO>.pdf".
    made->pdfPath = work.pdfFolder() + QLatin1Char('/') + pdfName;
    // From the document just stored, still open: loading the saved sheet again
    // for its PDF would cost a second load, layout and close of the whole workbook.
    if (made->wantPdf) {
        made->pdf = doc->exportPdf(made->pdfPath);
        pump();
    }
    doc.close();
    return MadeSheet(std::move(made));
}

PrintReport SheetGenerator::finish(const SheetJob& job, Result<MadeSheet> made) const {
    PrintReport report;
    report.poNumber = job.poNumber;
    if (!job.printer.isEmpty())
        report.printerQueue = PrinterQueueName(job.printer);
    if (!made) {
        report.fail(PrintReport::Stage::Sheet, made.error());
        return report;
    }
    PrintReport::Stage stage = PrintReport::Stage::Sheet;
    const Result<Outcome> outcome = place(job, *made.value().m_work, report, stage);
    if (!outcome)
        report.fail(stage, outcome.error());
    return report;
}

Result<SheetGenerator::Outcome> SheetGenerator::place(const SheetJob& job, MadeSheet::Work& made,
                                                      PrintReport& report,
                                                      PrintReport::Stage& stage) const {
    // The workbook is complete. What follows may fail only after it replaced the
    // old sheet file.
    const QString& poNumber = job.poNumber;
    const QString& folder = job.folder;
    const bool wantPrint = !job.printer.isEmpty();
    const QString sheetName = SheetFileName::sheetName(poNumber);
    const QString pdfName = SheetFileName::pdfName(poNumber);
    WorkFile& work = made.files;
    const QString& pdfPath = made.pdfPath;
    const QString target = folder + QLatin1Char('/') + sheetName;
    if (Status s = work.replace({Made::Sheet, sheetName}, work.path()); !s)
        return s.error();
    report.savedFile = QFileInfo(target).absoluteFilePath();
    pump();

    // The PDF beside the sheet and the caller's copy come before the print: what is
    // kept is the very file that then goes to the printer.
    // A PDF made only for the printer failing is a failed print, as it always was.
    stage =
        job.keepPdf || !job.pdfOut.isEmpty() ? PrintReport::Stage::Pdf : PrintReport::Stage::Print;
    if (made.wantPdf && !made.pdf)
        return made.pdf.error();
    if (job.keepPdf) {
        if (Status s = work.replace({Made::Pdf, pdfName}, pdfPath); !s)
            return s.error();
        report.pdfFile = QFileInfo(folder + QLatin1Char('/') + pdfName).absoluteFilePath();
    }
    if (!job.pdfOut.isEmpty()) {
        QFile::remove(job.pdfOut);
        if (!QFile::copy(pdfPath, job.pdfOut))
            return Error{ErrorCode::SheetFile,
                         QStringLiteral("PO番号「%1」のPDFを「%2」に書き出せません。")
                             .arg(SheetFileName::displayed(poNumber), native(job.pdfOut))};
        report.exportedPdf = job.pdfOut;
    }

    stage = PrintReport::Stage::Print;
    if (!wantPrint)
        return Outcome::Saved;
    if (!m_printer)
        return Error{ErrorCode::Printer,
                     QStringLiteral("印刷できません（印刷の仕組みがありません）。")};
    const Result<int> printed = m_printer(job.printer, pdfPath, sheetName);
    if (!printed)
        return printed.error();
    report.job = *printed;
    return Outcome::Printed;
}

Status SheetGenerator::preview(const SheetJob& job, const QString& pdfPath) const {
    if (Status s = SheetFileName::check(job.poNumber); !s)
        return s;
    if (Status s = checkTemplate(job); !s)
        return s;
    if (Status s = lineTextsFit(job.header, job.lines); !s)
        return s;
    WorkFile work;
    if (Status s = work.stage(job.templatePath, SheetFileName::sheetName(job.poNumber)); !s)
        return s;
    auto built = build(job, work.path());
    if (!built)
        return built.status();
    OpenDocument doc(std::move(built.value()));
    pump();
    return doc->exportPdf(pdfPath);
}
