/*
 * Checks that one PO becomes one workbook in the sheet folder, and that a run refused or failing
 * before the save leaves the folder as it was. initTestCase() fills one SQLite database that the
 * tests share, while init() gives each test an empty folder, plain settings and a new fake office.
 * generate() sends a PO through a new PrintPass built by parts(), and the tests compare its report
 * with the folder, m_office and m_prints. Two of the later tests read the PO themselves and hand
 * SheetGenerator a SheetJob directly.
 */
#include "PrintTestSupport.h"
#include "TestDb.h"
#include "data/POContents.h"
#include "sheet/SheetGenerator.h"
#include "sheet/files/SharedFolder.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// The whole generation over a real SQLite file, the settings store and a real sheet
// folder, as a print of one PO runs it, with a workbook in memory in place of the
// office; and the generation alone, from its job.
class SheetGeneratorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QString m_folder;
    // parts() hands on the address of this field, so a test picks another template by assigning
    // here before it calls generate(); init() sets it back.
    QString m_template;
    FakeOffice m_office;

    // What the printer was given at the moment of the call. pdfExisted has to be taken then,
    // because the PDF is gone by the time a test can look.
    struct PrintCall {
        QString printer, pdf, title;
        bool pdfExisted;
    };
    QVector<PrintCall> m_prints;
    // The outcome recordingPrinter() reports. It is read at each print, so a test may set it at
    // any time before generate().
    Status m_printResult;

    // Hidden and system entries are listed too, so a leftover dot file or dangling link also shows
    // up in a comparison. Sorting by name makes two listings comparable.
    QStringList folderEntries() const {
        return QDir(m_folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
    // A file that cannot be opened reads as empty, so a comparison with non-empty contents also
    // proves that the file is there.
    static QByteArray read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QString sheetPath(const QString& po) const { return m_folder + "/" + po + ".xls"; }

    void addPO(const QString& po, int lines, const QVariantMap& extra = {}) {
        QVariantMap h{{"PO番号", po},  {"通貨区分", "JPY"}, {"発注先名", "仕入先"},
                      {"運賃請求", 0}, {"ロス率", 1},       {"ロス請求の有無", 0}};
        // An entry in extra replaces the default of the same key, which is how a PO with one bad
        // field is made.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            h[it.key()] = it.value();
        m_db->header(h);
        // Stored out of order: the sheet must follow PO行.
        for (int i = lines; i >= 1; --i)
            m_db->line(po, i,
                       {{"商品CD", QStringLiteral("P%1").arg(i)}, {"数量", i}, {"下代", "0.5"}});
    }

    SheetGenerator::PdfPrinter recordingPrinter() {
        return [this](const QString& printer, const QString& pdf, const QString& title) {
            // The call is recorded before the result is made, so the first print gets job 1 and a
            // report with job 0 means that nothing was printed. A print that is set to fail is
            // recorded as well.
            m_prints.push_back({printer, pdf, title, QFile::exists(pdf)});
            // Job ids count the prints.
            return m_printResult ? Result<int>(int(m_prints.size()))
                                 : Result<int>(m_printResult.error());
        };
    }
    // The database, the settings store and the office, pump and printer given.
    PrintPass::Parts parts(SheetGenerator::EventPump pump = nullptr) {
        // Starts from the standard parts and swaps only the settings reader and the printer, so
        // the rest of the pass runs as it does outside the tests.
        PrintPass::Parts p = PrintPass::standardParts(m_office);
        p.readSettings = settingsWithTemplate(&m_template);
        p.printPdf = recordingPrinter();
        // Without a pump of the test's own, the standard one stays in place; it is not cleared.
        if (pump)
            p.pump = std::move(pump);
        return p;
    }
    // Each call builds its own PrintPass, so two calls share only what lies outside it: the
    // stores, the folder and m_office.
    PrintReport generate(const QString& po) { return PrintPass(parts()).runOne({po, true, false}); }

    // Nothing of a failed or refused generation may stay behind.
    void verifyCleanAfterFailure(const QStringList& before) {
        // The list must be taken after the test has planted its files and before it calls
        // generate(). Only names are compared here, so callers check the old file's bytes
        // themselves.
        QCOMPARE(folderEntries(), before);
        QCOMPARE(m_office.book.openDocuments, 0);
        QVERIFY(!gCon().isOpen());
    }

private slots:
    void initTestCase() {
        // Runs once, and init() does not refill the database, so tests must leave these POs
        // unchanged. A page holds 20 lines: PO-21 just reaches a second page and PO-45 a third.
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-sheetgen"));
        m_db->useSqlite();
        m_template = m_db->dir() + "/MST_PO.xls";
        write(m_template, "TEMPLATE");
        addPO("PO-0", 0);
        addPO("PO-21", 21);
        addPO("PO-45", 45);
        // This PO and the next do exist in the database, so their refusal comes from the number
        // itself and not from a missing header.
        addPO("PO/1", 1);
        addPO("..", 1);
        addPO("PO-BAD", 1, {{"運賃請求", "x"}});
        addPO("PO-NUM", 1, {});
        m_db->line("PO-NUM", 2, {{"数量", "many"}, {"下代", 1}});
        // A cell of an Excel workbook holds at most 32767 characters; this text is one longer.
        addPO("PO-LONGH", 1, {{"備考3", QString(32768, QChar(u'備'))}});
        addPO("PO-LONGL", 45);
        m_db->line("PO-LONGL", 46, {{"品名2", QString(32768, QChar(u'品'))}});
    }
    // Qt Test calls this before each test and again before each data row, so changes to these
    // settings, the folder or the fake office do not reach the next row. The SERVER setting is not
    // reset here; a test that changes it has to restore it.
    void init() {
        m_folder = m_db->dir() + "/sheets";
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteSetting("DIRSET", "POPATH", m_folder));
        // With no default printer set, a run saves the sheet and prints nothing. Tests that want a
        // print set one.
        QVERIFY(WriteSetting("PRINTER", "Defprinter", ""));
        m_template = m_db->dir() + "/MST_PO.xls";
        m_office = FakeOffice();
        m_prints.clear();
        m_printResult = Status::ok();
    }

    void savesTheFilledWorkbookUnderThePONumber() {
        const auto r = generate("PO-21");
        QVERIFY2(r, qPrintable(r.error().description));
        QCOMPARE(r.poNumber, QStringLiteral("PO-21"));
        QVERIFY(r.found);
        QCOMPARE(r.savedFile, QFileInfo(sheetPath("PO-21")).absoluteFilePath());
        QCOMPARE(r.job, 0);
        QCOMPARE(folderEntries(), QStringList{"PO-21.xls"});
        // The saved bytes equal a dump of the book as it stands at the end, so nothing was written
        // to the book after the store.
        QCOMPARE(read(sheetPath("PO-21")), FakeDocument::dump(m_office.book));
        // Each page takes two sheets: 21 lines at 20 a page make 2 pages and so 4 sheets, the
        // second page beginning at sheet index 2.
        QCOMPARE(m_office.book.sheets.size(), 4);
        QCOMPARE(m_office.book.text(0, "B34"), QStringLiteral("P1"));
        QCOMPARE(m_office.book.text(2, "B34"), QStringLiteral("P21"));
        // This is the last page's single line, 21 × 0.5, and not the sum over all 21 lines, which
        // would be 115.5.
        QCOMPARE(m_office.book.text(3, "BC57"), QStringLiteral("10.5"));
        QCOMPARE(m_office.book.text(0, "I3"), QStringLiteral("仕入先"));
        QCOMPARE(m_office.book.openDocuments, 0);
        QVERIFY(m_prints.isEmpty());
        QVERIFY(!gCon().isOpen());
        // The office worked on a copy in a private folder of ours outside the sheet
        // folder (which others may share), never on a path through the sheet folder.
        const QFileInfo opened(m_office.book.openedPath);
        QCOMPARE(opened.fileName(), QStringLiteral("PO-21.xls"));
        QVERIFY(!opened.absoluteFilePath().startsWith(QFileInfo(m_folder).absoluteFilePath()));
        QVERIFY(SharedFolder::isWorkFolderName(QFile::encodeName(opened.dir().dirName())));
        QVERIFY(!opened.dir().exists()); // gone after the generation
    }

    void printingAgainReplacesTheFile() {
        write(sheetPath("PO-45"), "OLD SHEET");
        QVERIFY(generate("PO-45"));
        const QByteArray first = read(sheetPath("PO-45"));
        QVERIFY(first.startsWith("FAKEBOOK"));
        QVERIFY(generate("PO-45"));
        // The same m_office served both runs, so equal bytes also show that the second workbook
        // carries nothing over from the first.
        QCOMPARE(read(sheetPath("PO-45")), first);
        QCOMPARE(folderEntries(), QStringList{"PO-45.xls"});
    }

    void poWithoutHeaderTouchesNothing() {
        write(sheetPath("PO-NONE"), "OLD");
        const QStringList before = folderEntries();
        // The connection is opened beforehand so that the check in verifyCleanAfterFailure() means
        // something: a run that finds no header must close it too.
        gCon();
        QVERIFY(DBOpen());
        const auto r = generate("PO-NONE");
        // A PO without a header is not an error: the report counts as a success and only found
        // tells the difference.
        QVERIFY(r);
        QVERIFY(!r.found);
        QVERIFY(r.savedFile.isEmpty());
        QCOMPARE(m_office.opens, 0);
        verifyCleanAfterFailure(before);
        QCOMPARE(read(sheetPath("PO-NONE")), QByteArray("OLD"));
    }

    void refusalsTouchNothing_data() {
        QTest::addColumn<QString>("po");
        // An empty value keeps the folder init() set. The two bracketed markers are turned into
        // settings in the test body, because Qt Test runs this function before init() has prepared
        // the rows.
        QTest::addColumn<QString>("folderSetting");
        QTest::addColumn<bool>("templatePresent");
        QTest::addColumn<qint64>("code");
        QTest::newRow("slash in PO number") << "PO/1"
                                            << "" << true << ErrorCode::UnsafePONumber;
        QTest::newRow("PO number ..") << ".."
                                      << "" << true << ErrorCode::UnsafePONumber;
        QTest::newRow("empty POPATH") << "PO-21"
                                      << "<empty>" << true << ErrorCode::SheetFolder;
        QTest::newRow("missing folder") << "PO-21"
                                        << "<missing>" << true << ErrorCode::SheetFolder;
        QTest::newRow("template missing") << "PO-21"
                                          << "" << false << ErrorCode::Template;
        QTest::newRow("code not numeric") << "PO-BAD"
                                          << "" << true << ErrorCode::CodeNotNumeric;
        QTest::newRow("quantity not numeric") << "PO-NUM"
                                              << "" << true << ErrorCode::CodeNotNumeric;
        QTest::newRow("header text too long for a cell")
            << "PO-LONGH"
            << "" << true << ErrorCode::CellTextTooLong;
        QTest::newRow("line text on page 3 too long for a cell")
            << "PO-LONGL"
            << "" << true << ErrorCode::CellTextTooLong;
    }
    void refusalsTouchNothing() {
        QFETCH(QString, po);
        QFETCH(QString, folderSetting);
        QFETCH(bool, templatePresent);
        QFETCH(qint64, code);
        if (folderSetting == "<empty>")
            QVERIFY(WriteSetting("DIRSET", "POPATH", ""));
        if (folderSetting == "<missing>")
            QVERIFY(WriteSetting("DIRSET", "POPATH", m_folder + "/nowhere"));
        if (!templatePresent)
            m_template = m_db->dir() + "/XLSDEF/none.xls";
        // The file is planted in every row, also where another PO is asked for, so each refusal is
        // checked against an existing sheet.
        write(sheetPath("PO-21"), "OLD SHEET");
        const QStringList before = folderEntries();
        const auto r = generate(po);
        QVERIFY(!r);
        QCOMPARE(r.error().number, code);
        QVERIFY(!r.error().description.isEmpty());
        QCOMPARE(r.failedStage, PrintReport::Stage::Sheet);
        QVERIFY(r.savedFile.isEmpty());
        // Bad names, folders, templates and overlong texts must be found before the office is
        // opened. The rows with a non-numeric value leave that open, but the document must still
        // be closed afterwards.
        if (code != ErrorCode::CodeNotNumeric)
            QCOMPARE(m_office.opens, 0);
        verifyCleanAfterFailure(before);
        QCOMPARE(read(sheetPath("PO-21")), QByteArray("OLD SHEET"));
        // A folder that is missing must be reported and not created.
        QVERIFY(!QFile::exists(m_folder + "/nowhere"));
        QVERIFY(!QFile::exists(m_db->dir() + "/PO"));
    }

    // Whichever office step fails, the old sheet file survives byte for byte and no
    // work file is left.
    void officeFailureLeavesTheOldFile_data() {
        // The number of the office call that fails, -1 for none. The numbers follow the order in
        // which the generator fills the book, so a change to that order moves the failure to
        // another step and the rows need new numbers.
        QTest::addColumn<int>("failAtCall");
        QTest::addColumn<bool>("failOpen");
        QTest::addColumn<bool>("failStore");
        QTest::newRow("open") << -1 << true << false;
        QTest::newRow("sheet count") << 1 << false << false;
        QTest::newRow("header write") << 5 << false << false;
        QTest::newRow("sheet copy of page 2") << 53 << false << false;
        QTest::newRow("last page") << 80 << false << false;
        QTest::newRow("store") << -1 << false << true;
    }
    void officeFailureLeavesTheOldFile() {
        QFETCH(int, failAtCall);
        QFETCH(bool, failOpen);
        QFETCH(bool, failStore);
        // PO-45 is used because its three pages make the generator copy sheets, which a PO of one
        // page would not reach.
        write(sheetPath("PO-45"), "OLD SHEET");
        const QStringList before = folderEntries();
        m_office.failOpen = failOpen;
        m_office.book.failAtCall = failAtCall;
        m_office.book.failStore = failStore;
        const auto r = generate("PO-45");
        QVERIFY(!r);
        QCOMPARE(r.failedStage, PrintReport::Stage::Sheet);
        QVERIFY(r.savedFile.isEmpty());
        verifyCleanAfterFailure(before);
        QCOMPARE(read(sheetPath("PO-45")), QByteArray("OLD SHEET"));
    }

    void printsThePdfOfTheSavedWorkbook() {
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "TavloPDF ON cups-pdf:/"));
        const auto r = generate("PO-45");
        QVERIFY2(r, qPrintable(r.error().description));
        QCOMPARE(r.job, 1);
        QCOMPARE(r.savedFile, QFileInfo(sheetPath("PO-45")).absoluteFilePath());
        QCOMPARE(m_prints.size(), 1);
        QCOMPARE(m_prints[0].printer, QStringLiteral("TavloPDF ON cups-pdf:/"));
        QVERIFY(m_prints[0].pdfExisted);
        QCOMPARE(QFileInfo(m_prints[0].pdf).fileName(), QStringLiteral("PO-45.pdf"));
        QCOMPARE(m_prints[0].title, QStringLiteral("PO-45.xls"));
        // One export was made, and the file it produced is the very one the printer received.
        QCOMPARE(m_office.book.pdfs, QStringList{m_prints[0].pdf});
        QVERIFY(!QFile::exists(m_prints[0].pdf)); // the PDF goes once printed
        QCOMPARE(folderEntries(), QStringList{"PO-45.xls"});
    }

    // A printing failure is a failure, and comes after the sheet file was saved: the
    // report names the saved file and the Print stage.
    void printFailureComesAfterTheSave_data() {
        QTest::addColumn<bool>("pdfFails");
        QTest::newRow("printer refuses") << false;
        QTest::newRow("pdf export fails") << true;
    }
    void printFailureComesAfterTheSave() {
        QFETCH(bool, pdfFails);
        write(sheetPath("PO-21"), "OLD SHEET");
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "NoSuchQueue"));
        m_office.book.failPdf = pdfFails;
        // Set in both rows. When the export itself fails, the number expected below is the
        // export's 3, so an error from the printer in that row would fail the test.
        m_printResult = Status::fail(ErrorCode::Printer, "プリンタ「NoSuchQueue」がありません。");
        const auto r = generate("PO-21");
        QVERIFY(!r);
        QCOMPARE(r.error().number, pdfFails ? qint64(3) : ErrorCode::Printer);
        QCOMPARE(r.failedStage, PrintReport::Stage::Print);
        QCOMPARE(r.savedFile, QFileInfo(sheetPath("PO-21")).absoluteFilePath());
        QCOMPARE(r.job, 0);
        // The old sheet is already replaced here: a failed print does not bring it back.
        QVERIFY(read(sheetPath("PO-21")).startsWith("FAKEBOOK"));
        QCOMPARE(folderEntries(), QStringList{"PO-21.xls"});
        QCOMPARE(m_office.book.openDocuments, 0);
        QVERIFY(!gCon().isOpen());
    }

    void noLinePOStillGetsItsSheet() {
        const auto r = generate("PO-0");
        QVERIFY(r);
        // No lines still make one page of two sheets.
        QCOMPARE(m_office.book.sheets.size(), 2);
        QCOMPARE(m_office.book.text(0, "BC2"), QStringLiteral("1/0"));
        QCOMPARE(m_office.book.text(1, "AK57"), QStringLiteral("0"));
    }

    // A generation asked for from inside another's event pump (a window's print
    // handler reached through it) is refused and touches nothing; the first goes on.
    void aGenerationInsideAnotherIsRefused() {
        write(sheetPath("PO-45"), "OLD SHEET");
        std::optional<PrintReport> inner;
        PrintPass outer(parts([&] {
            // Only the first pump call starts the inner run. Without the check, later calls would
            // start more runs and overwrite the report examined below.
            if (!inner)
                inner = generate("PO-45");
        }));
        const PrintReport r = outer.runOne({"PO-21", true, false});
        QVERIFY2(r, qPrintable(r.error().description));
        // First that the pump was called at all, then, through the dereference, that the inner
        // report is a failure.
        QVERIFY(inner);
        QVERIFY(!*inner);
        QCOMPARE(inner->error().number, ErrorCode::SheetBusy);
        QCOMPARE(inner->failedStage, PrintReport::Stage::Sheet);
        QCOMPARE(m_office.opens, 1);
        // The extra parentheses keep the preprocessor from splitting the list at its comma into
        // two macro arguments.
        QCOMPARE(folderEntries(), (QStringList{"PO-21.xls", "PO-45.xls"}));
        QCOMPARE(read(sheetPath("PO-45")), QByteArray("OLD SHEET"));
        // Once the first is done, the next one runs.
        QVERIFY(generate("PO-45"));
    }

    void connectionIsClosedAlsoWhenItWasOpenBefore() {
        QVERIFY(DBOpen());
        QVERIFY(generate("PO-21"));
        QVERIFY(!gCon().isOpen());
    }

    // Every PDF a generation makes (kept beside the sheet, copied for the caller,
    // printed; or a preview's) is exported once from the workbook it filled, opened
    // once: after the store, what was saved; nothing is loaded a second time.
    void everyPdfComesFromTheOneWorkbookOpened_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<bool>("preview");
        QTest::newRow("kept, copied and printed") << true << true << "JobPrinter" << false;
        QTest::newRow("kept only") << true << false << "" << false;
        QTest::newRow("copied only") << false << true << "" << false;
        QTest::newRow("printed only") << false << false << "JobPrinter" << false;
        QTest::newRow("a preview") << false << false << "" << true;
    }
    void everyPdfComesFromTheOneWorkbookOpened() {
        QFETCH(bool, keep);
        QFETCH(bool, copy);
        QFETCH(QString, printer);
        QFETCH(bool, preview);
        const POContents po = POContents::read("PO-45");
        QVERIFY(!po.failure && po.header);
        const QString out = m_db->dir() + "/out.pdf";
        // This path lies outside the folder that init() empties, so a copy from an earlier row
        // would otherwise pass for this row's.
        QFile::remove(out);
        SheetJob job{"PO-45", *po.header, po.lines, m_folder, printer, m_template};
        job.keepPdf = keep;
        job.pdfOut = copy ? out : QString();
        QByteArray printed;
        const SheetGenerator g(
            m_office,
            [&](const QString&, const QString& pdf, const QString&) {
                // The bytes are read inside the callback, as the PDF need not outlive the print.
                printed = read(pdf);
                return Result<int>(1);
            },
            nullptr);
        if (preview) {
            QVERIFY(g.preview(job, out));
        } else {
            const PrintReport r = g.generate(job);
            QVERIFY2(r, qPrintable(r.error().description));
        }
        QCOMPARE(m_office.opens, 1);
        // One export serves all uses of a row, even when the PDF is kept, copied and printed.
        QCOMPARE(m_office.book.pdfs.size(), 1);
        QCOMPARE(m_office.book.openDocuments, 0);
        // The book as filled: the third page's first line.
        const QByteArray made = FakeDocument::dump(m_office.book);
        QVERIFY(made.contains("4!B34=P41"));
        if (!preview)
            QCOMPARE(read(sheetPath("PO-45")), made);
        if (keep)
            QCOMPARE(read(m_folder + "/PO-45.pdf"), made);
        if (copy || preview)
            QCOMPARE(read(out), made);
        if (!printer.isEmpty())
            QCOMPARE(printed, made);
    }

    // The generation is made from its job alone: with the database unreachable and
    // the stored settings naming another folder and no printer, the job's folder,
    // printer and template are the ones used.
    void generationReadsNothingButItsJob() {
        // The PO has to be read before the SERVER setting is changed, since after that the
        // database cannot be reached.
        const POContents po = POContents::read("PO-21");
        QVERIFY(!po.failure && po.header);
        QVERIFY(WriteSetting("SERVER", "NAME", "sqlite:" + m_db->dir() + "/missing.db"));
        QVERIFY(WriteSetting("DIRSET", "POPATH", m_folder + "/nowhere"));
        int pumps = 0;
        const SheetGenerator g(m_office, recordingPrinter(), [&] { ++pumps; });
        const SheetJob job{"PO-21", *po.header, po.lines, m_folder, "JobPrinter", m_template};
        const PrintReport r = g.generate(job);
        // Restored before the first check, because a failing QVERIFY leaves the test at once and
        // the tests after it would then run without their database.
        m_db->useSqlite();
        QVERIFY2(r, qPrintable(r.error().description));
        QCOMPARE(r.poNumber, QStringLiteral("PO-21"));
        QCOMPARE(r.savedFile, QFileInfo(sheetPath("PO-21")).absoluteFilePath());
        QCOMPARE(r.job, 1);
        QCOMPARE(m_prints.size(), 1);
        QCOMPARE(m_prints[0].printer, QStringLiteral("JobPrinter"));
        QCOMPARE(m_office.book.text(2, "B34"), QStringLiteral("P21"));
        // Once per line and once per page, and after the load, the store, the PDF
        // export and the rename.
        QCOMPARE(pumps, 21 + 2 + 4);
        QCOMPARE(folderEntries(), QStringList{"PO-21.xls"});
        QVERIFY(!QFile::exists(m_folder + "/nowhere"));
        QVERIFY(!gCon().isOpen());
    }

    void databaseFailureTouchesNothing() {
        QVERIFY(WriteSetting("SERVER", "NAME", "sqlite:" + m_db->dir() + "/missing.db"));
        write(sheetPath("PO-21"), "OLD SHEET");
        const QStringList before = folderEntries();
        const auto r = generate("PO-21");
        // The shared database comes back before anything is checked, so a failure here does not
        // spread to later tests.
        m_db->useSqlite();
        QVERIFY(!r);
        verifyCleanAfterFailure(before);
    }
};

// Runs the tests under a QCoreApplication, without a display. The .moc include that follows must
// stay, since a Q_OBJECT class declared in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(SheetGeneratorTest)
#include "tst_SheetGenerator.moc"
