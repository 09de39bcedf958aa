#include "SheetGenerator.h"

#include "CellWrites.h"
#include "HeaderCellMap.h"
#include "LinePages.h"
#include "SharedFolder.h"
#include "SheetAddresses.h"
#include "SheetFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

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

// The workbook being built. The office fills a copy of the template inside a work
// folder of ours in the temporary folder, the one place where a path can be handed
// to it that no one else can redirect. The finished workbook is then copied into a
// work folder of ours inside the sheet folder and renamed over "<PO>.xls" from there.
// The sheet folder may be shared with other users: what it holds is reached only
// through its descriptor and never followed as a link, and a file the user may not
// write to by its mode is never replaced. Both work folders go on every path.
class WorkFile {
public:
    // The copy the office opens and saves.
    const QString& path() const { return m_stagePath; }

    // Checks that the old sheet file may be replaced and prepares both work folders,
    // before the office does anything.
    Status createFrom(const QString& templatePath, const QString& folder, const QString& po) {
        m_po = po;
        m_name = SheetFileName::sheetName(po);
        auto sheets = SharedFolder::open(folder);
        if (!sheets)
            return folderError(folder, int(sheets.error().number));
        sheets->sweepStaleWorkFolders(kStaleWorkFolderSeconds);
        if (auto keep = replaceable(*sheets); !keep)
            return keep.status();
        auto work = sheets->makeWorkFolder();
        if (!work)
            return folderError(folder, int(work.error().number));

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
        auto stage = tempFolder->makeWorkFolder();
        if (!stage)
            return tempError(temp, stage.error().description);
        QFile source(templatePath);
        if (!source.open(QIODevice::ReadOnly))
            return Status::fail(ErrorCode::Template,
                                QStringLiteral("テンプレート「%1」を読めません: %2")
                                    .arg(native(templatePath), source.errorString()));
        if (Status s = stage.value().createFile(m_name, source); !s)
            return tempError(temp, s.description());
        m_stagePath = stage->filePath(m_name);
        m_folder.emplace(std::move(sheets).value());
        m_work.emplace(std::move(work).value());
        m_stage.emplace(std::move(stage).value());
        return Status::ok();
    }

    // Puts the finished workbook in place of "<PO>.xls" in one step, durably, with the
    // permissions of the file it replaces.
    Status replace(const QString& target, const QString& folder) {
        const auto keep = replaceable(*m_folder);
        if (!keep)
            return keep.status();
        QFile finished(m_stagePath);
        if (!finished.open(QIODevice::ReadOnly))
            return Status::fail(saveError(m_po, folder, finished.errorString()));
        if (Status s = m_work->createFile(m_name, finished, *keep); !s)
            return Status::fail(saveError(m_po, folder, s.description()));
        if (Status s = m_work->moveOut(m_name, m_name); !s)
            return Status::fail(ErrorCode::SheetFile,
                                QStringLiteral("シートファイル「%1」を置き換えられません: %2")
                                    .arg(native(target), s.description()));
        return Status::ok();
    }

private:
    // What the new file takes over from the old one; a failure when the old one may
    // not be replaced. A link in its place is replaced itself, its target untouched.
    Result<std::optional<SharedFolder::Permissions>> replaceable(const SharedFolder& sheets) const {
        const QString target = native(sheets.path() + QLatin1Char('/') + m_name);
        const auto old = sheets.entry(m_name);
        if (!old)
            return Error{ErrorCode::SheetFile,
                         QStringLiteral("シートファイル「%1」を調べられません: %2")
                             .arg(target, old.error().description)};
        switch (old->kind) {
        case SharedFolder::Entry::Kind::Missing:
        case SharedFolder::Entry::Kind::Link:
            return std::optional<SharedFolder::Permissions>();
        case SharedFolder::Entry::Kind::Other:
            return Error{ErrorCode::SheetFile,
                         QStringLiteral("「%1」はファイルではないため、シートファイルを置き換え"
                                        "られません。")
                             .arg(target)};
        case SharedFolder::Entry::Kind::File:
            break;
        }
        if (!old->writable)
            return Error{ErrorCode::SheetFile,
                         QStringLiteral("シートファイル「%1」は書き込みが禁止されているため、置き"
                                        "換えられません。書き込みを許可するか別の場所へ移してから、"
                                        "もう一度印刷してください。")
                             .arg(target)};
        return std::optional<SharedFolder::Permissions>(
            SharedFolder::Permissions{mode_t(old->mode & 0777), old->group});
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
    QString m_name;
    QString m_stagePath;
    std::optional<SharedFolder> m_folder;
    std::optional<SharedFolder::WorkFolder> m_work;
    std::optional<SharedFolder::WorkFolder> m_stage;
};

// Closes the document on every path.
class OpenDocument {
public:
    explicit OpenDocument(std::unique_ptr<SheetDocument> doc) : m_doc(std::move(doc)) {}
    ~OpenDocument() { close(); }
    SheetDocument& operator*() { return *m_doc; }
    SheetDocument* operator->() { return m_doc.get(); }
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

PrintReport SheetGenerator::generate(const SheetJob& job) const {
    PrintReport report;
    report.poNumber = job.poNumber;
    const Result<Outcome> outcome = produce(job, report);
    if (!outcome)
        report.fail(report.savedFile.isEmpty() ? PrintReport::Stage::Sheet
                                               : PrintReport::Stage::Print,
                    outcome.error());
    return report;
}

Result<SheetGenerator::Outcome> SheetGenerator::produce(const SheetJob& job,
                                                        PrintReport& report) const {
    // Every check that needs no file comes before any file is touched, so that a
    // refusal leaves the folder as it was.
    const QString& poNumber = job.poNumber;
    const QString& folder = job.folder;
    const QString& tmpl = job.templatePath;
    if (Status s = SheetFileName::check(poNumber); !s)
        return s.error();
    if (Status s = checkFolder(folder); !s)
        return s.error();
    if (!QFileInfo(tmpl).isFile())
        return Error{ErrorCode::Template,
                     QStringLiteral("シートのテンプレート「%1」がありません。").arg(native(tmpl))};
    const POHeader& h = job.header;
    const std::vector<POLine>& lines = job.lines;
    const int pageCount = pageCountFor(qsizetype(lines.size()));

    // The header map needs nothing of the office; a bad coded value stops here.
    const auto headerWrites =
        headerCellWrites(h, pageCount, SheetAddresses::DetailSheet, SheetAddresses::AmountSheet);
    if (!headerWrites)
        return headerWrites.error();
    if (Status s = lineTextsFit(h, lines); !s)
        return s.error();

    WorkFile work;
    if (Status s = work.createFrom(tmpl, folder, poNumber); !s)
        return s.error();
    auto opened = m_office.openForSheets(work.path(), pageCount * SheetAddresses::SheetCount);
    if (!opened) {
        // The office names the hidden work copy; the user can act only on the template.
        if (opened.error().number == ErrorCode::Template)
            return Error{ErrorCode::Template,
                         QStringLiteral("シートのテンプレート「%1」を使えません: %2")
                             .arg(native(tmpl), opened.error().description)};
        return opened.error();
    }
    OpenDocument doc(std::move(opened.value()));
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
    if (Status s = doc->store(); !s)
        return s.number() == ErrorCode::SheetFile ? saveError(poNumber, folder, s.description())
                                                  : s.error();

    // The workbook is complete. What follows may fail only after it replaced the
    // old sheet file.
    const bool wantPrint = !job.printer.isEmpty();
    QTemporaryDir pdfDir;
    // cups-pdf names its output after the file: "<PO>.pdf".
    const QString pdfPath = pdfDir.path() + QLatin1Char('/') + poNumber + QStringLiteral(".pdf");
    Status pdf;
    if (wantPrint) {
        pdf = pdfDir.isValid() ? doc->exportPdf(pdfPath)
                               : Status::fail(ErrorCode::Printer,
                                              QStringLiteral("印刷用の一時フォルダを作れません。"));
    }
    doc.close();
    const QString target = folder + QLatin1Char('/') + SheetFileName::sheetName(poNumber);
    if (Status s = work.replace(target, folder); !s)
        return s.error();
    report.savedFile = QFileInfo(target).absoluteFilePath();

    if (!wantPrint)
        return Outcome::Saved;
    if (!pdf)
        return pdf.error();
    if (!m_printer)
        return Error{ErrorCode::Printer,
                     QStringLiteral("印刷できません（印刷の仕組みがありません）。")};
    const Result<int> printed = m_printer(job.printer, pdfPath, SheetFileName::sheetName(poNumber));
    if (!printed)
        return printed.error();
    report.job = *printed;
    return Outcome::Printed;
}
