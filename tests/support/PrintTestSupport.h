#pragma once

#include "CupsPdfOutput.h"
#include "FakeSheet.h"
#include "data/POTables.h"
#include "print/PrintPass.h"
#include "shell/Common.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <vector>

// A template for the recording office: it only has to exist.
inline bool writeFakeTemplate(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("TEMPLATE") == 8;
}

// 伝票抽出 of the PO's first header row, read over the shared connection; "<none>"
// without header row.
inline QVariant extractionFlag(const QString& po) {
    ScopedDB db;
    const auto h = POTables::readHeader(gCon(), po);
    return h && h->has_value() ? (*h)->value(QStringLiteral("伝票抽出")) : QVariant("<none>");
}

// The stored settings for printing, with the template at *templatePath in place of
// the installation's; read as each PO is printed.
inline std::function<Result<PrintSettings>()> settingsWithTemplate(const QString* templatePath) {
    return [templatePath] {
        Result<PrintSettings> settings = PrintSettings::read();
        if (settings)
            settings.value().templatePath = *templatePath;
        return settings;
    };
}

// Printing over a workbook in memory: the real pass and sheet generation, the real
// database and marks, a recording office in place of the real one, and the sheets
// going into a folder of the test's own from a template file that only has to
// exist. With a printer set, the PDF printer answers with job ids counting up.
class FakePrinting {
public:
    explicit FakePrinting(const QString& dir)
        : m_folder(dir + QStringLiteral("/fake-sheets")),
          m_template(dir + QStringLiteral("/fake-template.xls")) {
        QDir().mkpath(m_folder);
        writeFakeTemplate(m_template);
    }

    FakeOffice office;
    QString printer; // as stored; empty: sheets are saved, not printed
    // Every report the pass recorded, in order.
    std::vector<PrintReport> reports;
    // Runs as each report is recorded, while the pass is still under way.
    std::function<void(const PrintReport&)> onReport;

    QString folder() const { return m_folder; }
    QStringList recordedPOs() const {
        QStringList pos;
        for (const PrintReport& r : reports)
            pos << r.poNumber;
        return pos;
    }
    // The POs whose sheet was saved, in order.
    QStringList savedPOs() const {
        QStringList pos;
        for (const PrintReport& r : reports)
            if (!r.savedFile.isEmpty())
                pos << r.poNumber;
        return pos;
    }
    void clear() {
        office = FakeOffice();
        printer.clear();
        reports.clear();
        onReport = nullptr;
        m_jobs = 0;
    }

    PrintPass::Parts parts() {
        PrintPass::Parts parts = PrintPass::standardParts(office);
        parts.readSettings = [this] {
            return Result<PrintSettings>(PrintSettings{m_folder, printer, m_template});
        };
        parts.printPdf = [this](const QString&, const QString&, const QString&) {
            return Result<int>(++m_jobs);
        };
        parts.record = [this](const PrintReport& r) {
            reports.push_back(r);
            if (onReport)
                onReport(r);
            return Status::ok();
        };
        return parts;
    }

private:
    QString m_folder;
    QString m_template;
    int m_jobs = 0;
};
