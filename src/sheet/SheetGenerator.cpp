#include "SheetGenerator.h"

#include "CellWrites.h"
#include "Common.h"
#include "HeaderCellMap.h"
#include "LinePages.h"
#include "POTables.h"
#include "Settings.h"
#include "SheetAddresses.h"
#include "SheetFileName.h"
#include "SheetPrinter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString gTemplateOverride;

// A generation of the largest PO takes seconds; its store is cut off after two minutes.
constexpr qint64 kStaleWorkFileSeconds = 15 * 60;

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString randomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 8; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return s;
}

// The work file: created exclusively (never an existing file), removed on every
// path unless kept.
class WorkFile {
public:
    ~WorkFile() {
        if (m_path.isEmpty())
            return;
        if (!m_kept)
            QFile::remove(m_path);
        // The office's lock file beside it, left behind when a store failed (seen on
        // a full disk); the work name is unique, so the lock is ours alone.
        const QFileInfo info(m_path);
        QFile::remove(info.path() + QStringLiteral("/.~lock.") + info.fileName() +
                      QLatin1Char('#'));
    }
    const QString& path() const { return m_path; }
    void keep() { m_kept = true; }

    // A copy of the template under a fresh hidden name in folder.
    Status createFrom(const QString& templatePath, const QString& folder, const QString& po) {
        QFile source(templatePath);
        if (!source.open(QIODevice::ReadOnly))
            return Status::fail(
                ErrorCode::Template,
                QStringLiteral("テンプレート「%1」を読めません: %2")
                    .arg(QDir::toNativeSeparators(templatePath), source.errorString()));
        const QByteArray bytes = source.readAll();
        int fd = -1;
        QString path;
        for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
            path = folder + QLatin1Char('/') + SheetFileName::workName(po, randomSuffix());
            fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            return folderError(folder, errno);
        m_path = path;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int err = n < 0 ? errno : ENOSPC;
                ::close(fd);
                return folderError(folder, err);
            }
            done += n;
        }
        if (::close(fd) != 0)
            return folderError(folder, errno);
        return Status::ok();
    }

    // Puts the finished workbook in place of "<PO>.xls" in one step, durably.
    Status replace(const QString& target, const QString& folder) {
        const QByteArray from = QFile::encodeName(m_path);
        if (int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        if (::rename(from.constData(), QFile::encodeName(target).constData()) != 0)
            return Status::fail(ErrorCode::SheetFile,
                                QStringLiteral("シートファイル「%1」を置き換えられません: %2")
                                    .arg(QDir::toNativeSeparators(target), systemError(errno)));
        m_kept = true;
        if (int fd =
                ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        return Status::ok();
    }

private:
    static Status folderError(const QString& folder, int err) {
        return Status::fail(ErrorCode::SheetFolder,
                            QStringLiteral("シートの保存先フォルダ「%1」にファイルを作れません: %2")
                                .arg(QDir::toNativeSeparators(folder), systemError(err)));
    }
    QString m_path;
    bool m_kept = false;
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

Result<QString> sheetFolder() {
    const auto folder = ReadSetting(QStringLiteral("DIRSET"), QStringLiteral("POPATH"));
    if (!folder)
        return folder.error();
    if (folder->isEmpty())
        return Error{ErrorCode::SheetFolder,
                     QStringLiteral("シートの保存先フォルダが設定されていません。"
                                    "環境設定で保存先フォルダを選んでください。")};
    const QFileInfo info(*folder);
    if (!info.isDir())
        return Error{ErrorCode::SheetFolder,
                     QStringLiteral("シートの保存先フォルダ「%1」がありません。")
                         .arg(QDir::toNativeSeparators(*folder))};
    return *folder;
}

// Work files (and the office's lock files beside them) left in the folder by a tool
// killed while writing: only names of our own hidden work pattern, and only once
// they are far older than any generation takes, so that a writer still at work (on
// this machine or another one sharing the folder) is never disturbed.
void sweepStaleWorkFiles(const QString& folder) {
    static const QRegularExpression work(QStringLiteral("^\\..+\\.tmp-[A-Za-z0-9]{8}\\.xls$"));
    static const QRegularExpression lock(
        QStringLiteral("^\\.~lock\\.\\..+\\.tmp-[A-Za-z0-9]{8}\\.xls#$"));
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-kStaleWorkFileSeconds);
    const auto files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        if (!work.match(name).hasMatch() && !lock.match(name).hasMatch())
            continue;
        if (f.isSymLink() || f.lastModified().toUTC() >= oldest)
            continue;
        QFile::remove(f.filePath());
    }
}

} // namespace

SheetGenerator::SheetGenerator(SheetOffice& office) : m_office(office) {
    m_printer = &SheetPrinter::printPdf;
    m_pump = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    };
}

QString SheetGenerator::templatePath() {
    if (!gTemplateOverride.isEmpty())
        return gTemplateOverride;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/XLSDEF/MST_PO.xls");
}

void SheetGenerator::setTemplatePathOverride(const QString& path) {
    gTemplateOverride = path;
}

PrintReport SheetGenerator::generate(const QString& poNumber) {
    static bool generating = false;
    PrintReport report;
    report.poNumber = poNumber;
    if (generating) {
        report.fail(PrintReport::Stage::Sheet,
                    Error{ErrorCode::SheetBusy, QStringLiteral("ほかのPOシートを作成中です。")});
        return report;
    }
    generating = true;
    const Result<Outcome> outcome = produce(poNumber, report);
    generating = false;
    if (!outcome)
        report.fail(report.savedFile.isEmpty() ? PrintReport::Stage::Sheet
                                               : PrintReport::Stage::Print,
                    outcome.error());
    else if (*outcome == Outcome::NoHeader)
        report.found = false;
    return report;
}

Result<SheetGenerator::Outcome> SheetGenerator::produce(const QString& poNumber,
                                                        PrintReport& report) {
    // Everything is read from the database before any file is touched, so that a
    // failing query leaves the folder as it was.
    ScopedDB db;
    if (!db.isOk())
        return db.status().error();
    const auto header = POTables::readHeader(gCon(), poNumber);
    if (!header)
        return header.error();
    if (!header->has_value())
        return Outcome::NoHeader;
    if (Status s = SheetFileName::check(poNumber); !s)
        return s.error();
    const auto folder = sheetFolder();
    if (!folder)
        return folder.error();
    const QString tmpl = templatePath();
    if (!QFileInfo(tmpl).isFile())
        return Error{ErrorCode::Template, QStringLiteral("シートのテンプレート「%1」がありません。")
                                              .arg(QDir::toNativeSeparators(tmpl))};
    const auto lines = POTables::readLines(gCon(), poNumber);
    if (!lines)
        return lines.error();
    DBClose();
    const POHeader& h = **header;
    const int pageCount = pageCountFor(qsizetype(lines->size()));

    // The header map needs nothing of the office; a bad coded value stops here.
    const auto headerWrites =
        headerCellWrites(h, pageCount, SheetAddresses::DetailSheet, SheetAddresses::AmountSheet);
    if (!headerWrites)
        return headerWrites.error();

    sweepStaleWorkFiles(*folder);
    WorkFile work;
    if (Status s = work.createFrom(tmpl, *folder, poNumber); !s)
        return s.error();
    auto opened = m_office.openForSheets(work.path(), pageCount * SheetAddresses::SheetCount);
    if (!opened) {
        // The office names the hidden work copy; the user can act only on the template.
        if (opened.error().number == ErrorCode::Template)
            return Error{ErrorCode::Template,
                         QStringLiteral("シートのテンプレート「%1」を使えません: %2")
                             .arg(QDir::toNativeSeparators(tmpl), opened.error().description)};
        return opened.error();
    }
    OpenDocument doc(std::move(opened.value()));
    const auto sheets = doc->sheetCount();
    if (!sheets)
        return sheets.error();
    if (*sheets < 2)
        return Error{ErrorCode::Template,
                     QStringLiteral("シートのテンプレート「%1」にシートが2枚ありません。")
                         .arg(QDir::toNativeSeparators(tmpl))};
    if (Status s =
            writeLinePages(*doc, h, *lines, *sheets, m_pump, m_pump, coalesce(*headerWrites));
        !s)
        return s.error();
    if (Status s = doc->store(); !s) {
        // The office's own text names the hidden work file and its internals; the
        // folder and its free space are what the user can act on (seen: a full disk).
        if (s.number() != ErrorCode::SheetFile)
            return s.error();
        return Error{ErrorCode::SheetFile,
                     QStringLiteral("PO番号「%1」のシートファイルを保存先フォルダ「%2」に保存"
                                    "できません（空き容量 %3 KB）: %4")
                         .arg(SheetFileName::displayed(poNumber), QDir::toNativeSeparators(*folder))
                         .arg(QStorageInfo(*folder).bytesAvailable() / 1024)
                         .arg(s.description())};
    }

    // The workbook is complete. What follows may fail only after it replaced the
    // old sheet file.
    const auto printer = ReadSetting(QStringLiteral("PRINTER"), QStringLiteral("Defprinter"));
    const bool wantPrint = printer && !printer->isEmpty();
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
    const QString target = *folder + QLatin1Char('/') + SheetFileName::sheetName(poNumber);
    if (Status s = work.replace(target, *folder); !s)
        return s.error();
    report.savedFile = QFileInfo(target).absoluteFilePath();

    if (!printer)
        return printer.error();
    if (!wantPrint)
        return Outcome::Saved;
    if (!pdf)
        return pdf.error();
    if (!m_printer)
        return Error{ErrorCode::Printer,
                     QStringLiteral("印刷できません（印刷の仕組みがありません）。")};
    const Result<int> job = m_printer(*printer, pdfPath, SheetFileName::sheetName(poNumber));
    if (!job)
        return job.error();
    report.job = *job;
    return Outcome::Printed;
}

PrintReport PrintPOSheetWith(SheetOffice& office, const QString& poNumber) {
    SheetGenerator generator(office);
    return generator.generate(poNumber);
}
