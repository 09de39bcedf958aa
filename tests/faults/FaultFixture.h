#pragma once

#include "OfficeTestSupport.h"
#include "PrintTestSupport.h"
#include "TestDb.h"
#include "data/DemoDatabase.h"
#include "data/POTables.h"
#include "sheet/SheetAddresses.h"
#include "sheet/uno/UnoOffice.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

// A SQLite file of POs, a sheet folder and the built template, shared by the fault
// tests; what a PO looks like afterwards (sheet bytes, extraction flag) is read
// straight from the file system and the database.
class FaultFixture {
public:
    explicit FaultFixture(const QString& appName) : m_db(std::make_unique<TestDb>(appName)) {
        m_db->useSqlite();
        QVERIFY(WriteSetting(QStringLiteral("PRINTER"), QStringLiteral("Defprinter"), QString()));
        setFolder(dir() + QStringLiteral("/sheets"));
    }

    TestDb& db() { return *m_db; }

    // The tool's own print over the given office, the sheets made from the built
    // template unless a test names another.
    PrintPass::Parts parts(SheetOffice& office) {
        PrintPass::Parts parts = PrintPass::standardParts(office);
        parts.readSettings = settingsWithTemplate(&m_template);
        return parts;
    }
    void setTemplate(const QString& path) { m_template = path; }
    QString dir() const { return m_db->dir(); }
    QString folder() const { return m_folder; }
    void setFolder(const QString& folder) {
        m_folder = folder;
        QDir().mkpath(folder);
        QVERIFY(WriteSetting(QStringLiteral("DIRSET"), QStringLiteral("POPATH"), folder));
    }

    // Both tables emptied and the sheet folder made afresh, for the next test.
    void clearPOs() {
        m_db->exec(QStringLiteral("DELETE FROM TBL_PO_H"));
        m_db->exec(QStringLiteral("DELETE FROM TBL_PO_M"));
        QDir(m_folder).removeRecursively();
        setFolder(dir() + QStringLiteral("/sheets"));
    }

    // A PO whose header has a value in every column and whose lines are numbered.
    void addPO(const QString& po, int lines, const QVariantMap& extra = {}) const {
        QVariantMap h;
        for (const QString& c : DemoDatabase::headerColumns())
            h[c] = c + QStringLiteral("値");
        h[QStringLiteral("PO番号")] = po;
        h[QStringLiteral("PO発行日")] = QDate(2004, 1, 15);
        h[QStringLiteral("希望納期")] = QDate(2004, 2, 29);
        h[QStringLiteral("運賃請求")] = 0;
        h[QStringLiteral("ロス率")] = 2.5;
        h[QStringLiteral("ロス請求の有無")] = 1;
        h[QStringLiteral("伝票抽出")] = 0;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            h[it.key()] = it.value();
        m_db->header(h);
        for (int i = 1; i <= lines; ++i)
            m_db->line(po, i,
                       {{QStringLiteral("商品CD"), QStringLiteral("P%1").arg(i)},
                        {QStringLiteral("数量"), i},
                        {QStringLiteral("下代"), 1.25}});
    }

    // 伝票抽出 of the PO's header rows, "," joined; "<none>" without header.
    static QString flag(const QString& po) {
        ScopedDB db;
        if (!db.isOk())
            return QStringLiteral("<db: %1>").arg(db.status().description());
        Recordset rs;
        if (!rs.open(QStringLiteral("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), gCon(), {po},
                     CursorType::Static))
            return QStringLiteral("<query>");
        QStringList flags;
        while (!rs.eof()) {
            flags << fieldText(rs.valueAt(0));
            if (!rs.moveNext())
                return QStringLiteral("<query>");
        }
        return flags.isEmpty() ? QStringLiteral("<none>") : flags.join(QLatin1Char(','));
    }

    QString sheetPath(const QString& po) const { return m_folder + QLatin1Char('/') + po + ".xls"; }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // Every name in the folder, hidden ones (work files, lock files) included.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(
            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool isWorkbook(const QByteArray& bytes) {
        return bytes.startsWith("\xD0\xCF\x11\xE0"); // OLE2, as Excel 97 files are
    }

    static bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok =
            p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

private:
    std::unique_ptr<TestDb> m_db;
    QString m_folder;
    QString m_template = QStringLiteral(TAVLO_TEMPLATE);
};

// Opens a saved sheet file in office and tells whether it is whole: it loads as an
// Excel 97 workbook of 2 × pages sheets and holds the PO number where the sheets
// show it. Empty when whole, else what is wrong.
inline QString sheetProblem(Office& office, const QString& path, const QString& po, int pages) {
    auto opened = office.open(path);
    if (!opened)
        return QStringLiteral("does not open: ") + opened.error().description;
    std::unique_ptr<OfficeDocument> doc = std::move(opened.value());
    QString problem;
    const auto count = doc->sheetCount();
    if (!count || *count != 2 * pages)
        problem = QStringLiteral("sheet count %1").arg(count ? *count : -1);
    const auto detail = doc->cell(SheetAddresses::DetailSheet, SheetAddresses::Detail::PONumber);
    const auto amount = doc->cell(SheetAddresses::AmountSheet, SheetAddresses::Amount::PONumber);
    if (problem.isEmpty() && (!detail || detail->text != po))
        problem = QStringLiteral("detail PO number \"%1\"").arg(detail ? detail->text : "?");
    if (problem.isEmpty() && (!amount || amount->text != po))
        problem = QStringLiteral("amount PO number \"%1\"").arg(amount ? amount->text : "?");
    doc->close();
    return problem;
}

// After a test, failing ones included: the connection closed and no document left
// open in the office.
inline void verifyNothingLeftOpen(WarmOffice& office) {
    QVERIFY(!gCon().isOpen());
    if (office.isRunning()) {
        const auto open = office.openDocumentCount();
        QVERIFY(open);
        QCOMPARE(*open, 0);
    }
}

// At the end: the office shut down with nothing of it left running.
inline void verifyOfficeEnded(WarmOffice& office) {
    const qint64 pid = office.officePid();
    office.shutdown();
    QVERIFY(!OfficeTestSupport::processGroupAlive(pid));
    QVERIFY(OfficeTestSupport::ourOfficeProcesses().isEmpty());
}

// A warm office over the real LibreOffice with the given layer options.
inline std::unique_ptr<WarmOffice> makeWarmOffice(const UnoOfficeOptions& options = {}) {
    return std::make_unique<WarmOffice>([options] { return MakeUnoOffice(options); });
}

// The main of a test of the executable: its first argument is the tool's path, handed
// to the test object; the rest go to the test framework.
template <typename Test> int RunWithTool(int argc, char** argv, const char* sourcePath) {
    QCoreApplication app(argc, argv);
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    Test test(tool);
    QTest::setMainSourcePath(sourcePath);
    return QTest::qExec(&test, int(rest.size()), rest.data());
}
