/*
 * Prints POs from a SQLite database through running office processes and compares the resulting
 * workbooks, PDFs, folders and flags with what the rows call for. generateWith() builds the
 * standard print parts around one of the test's offices and copies the PDF aside in place of
 * printing it; the saved sheet is then opened again through m_office. init() points the sheet
 * folder, printer and template back to their defaults, but the database and the offices live for
 * the whole run, so tests that add rows or change other settings must allow for that. cleanup()
 * requires that no document and no database connection is left open.
 */
#include "OfficeTestSupport.h"
#include "PrintTestSupport.h"
#include "TestDb.h"
#include "app/SharedPrinting.h"
#include "cli/PrintCommand.h"
#include "data/DemoDatabase.h"
#include "data/POTables.h"
#include "print/SheetPrinter.h"
#include "sheet/Decimal4.h"
#include "sheet/HeaderCellMap.h"
#include "sheet/LinePages.h"
#include "sheet/uno/UnoOffice.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The generation end to end: SQLite, the built template, the real office; the saved
// workbook read back through the office.
class SheetGenerationOfficeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Fills workbooks in the plain way and also reads back what the other offices wrote. It runs
    // from initTestCase() to cleanupTestCase().
    std::unique_ptr<UnoOffice> m_office;
    // Fills every workbook from the prepared form, which the tool keeps for large POs.
    std::unique_ptr<UnoOffice> m_preparing;
    // Sends each cell block in a request of its own, as an office without our macro does.
    std::unique_ptr<UnoOffice> m_blockByBlock;
    // The folder given to m_preparing for its work files, so that a test can look inside and count
    // the prepared forms.
    QString m_preparingParent;
    QString m_folder;
    QString m_pdfCopy;
    QString m_template; // what the sheets are made from

    static QString sheetPath(const QString& folder, const QString& po) {
        return folder + "/" + po + ".xls";
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed QVERIFY returns from this helper only; the test is marked as failed but its
    // remaining steps still run.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Hidden files are listed too, so a temporary file left under a dot name also breaks the
    // comparisons. Sorting by name makes two listings comparable.
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    // True only for a program that ended by itself within 10 seconds with exit code 0. The exit
    // status is asked first because the code means nothing after a crash.
    static bool run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    void addPO(const QString& po, int lines) {
        // Each header column first gets its own name plus 値, so a value that lands in the wrong
        // cell shows which column it came from. The columns that need a date, a number or no value
        // are then overwritten.
        QVariantMap h;
        for (const QString& c : DemoDatabase::headerColumns())
            h[c] = c + "値";
        h["PO番号"] = po;
        h["PO発行日"] = QDate(2004, 1, 15);
        h["希望納期"] = QDate(2004, 2, 29);
        h["運賃請求"] = 0;
        h["ロス率"] = 2.5;
        h["ロス請求の有無"] = 1;
        h["伝票抽出"] = 0;
        // A null column, so that the header also covers a field without a value.
        h["備考2"] = QVariant();
        m_db->header(h);
        for (int i = lines; i >= 1; --i) {
            const QString n = QString::number(i);
            m_db->line(po, i,
                       {{"商品CD", "P" + n},
                        {"品名1", "N1-" + n},
                        {"品名2", "N2-" + n},
                        {"客先商品CD", "C" + n},
                        {"数量", i},
                        {"下代", 1.25},
                        {"上代", 9.5}});
        }
    }

    PrintReport generate(const QString& po, bool prepared = false) {
        return generateWith(prepared ? *m_preparing : *m_office, po);
    }
    // The tool's own print of one PO over the office, from m_template.
    PrintPass::Parts partsOver(SheetOffice& office) {
        // Built anew for each print, with the address of m_template, so a test chooses its
        // template by assigning that field before it prints.
        PrintPass::Parts parts = PrintPass::standardParts(office);
        parts.readSettings = settingsWithTemplate(&m_template);
        return parts;
    }
    // The same with the PDF kept in m_pdfCopy in place of printing it.
    PrintReport generateWith(UnoOffice& office, const QString& po) {
        PrintPass::Parts parts = partsOver(office);
        parts.printPdf = [this](const QString&, const QString& pdf, const QString&) {
            // QFile::copy refuses to overwrite, so the copy of the previous print has to go first.
            // The 1 returned on success takes the place of a job number and comes back as the
            // report's job.
            QFile::remove(m_pdfCopy);
            return QFile::copy(pdf, m_pdfCopy) ? Result<int>(1) : Result<int>(Error{1, "copy"});
        };
        return PrintPass(parts).runOne({po, true, false});
    }

    // The text of one page of a PDF, as pdftotext lays it out.
    static QString pageText(const QString& pdf, int page) {
        QProcess p;
        // The first and last page are the same, which limits the output to one page, and the dash
        // sends it to standard output, where it is read below.
        p.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The words of one page of a PDF, sorted: what it shows, wherever on the page.
    static QStringList pageWords(const QString& pdf, int page) {
        QStringList words =
            pageText(pdf, page).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        words.sort();
        return words;
    }
    // Cell content as the saved workbook shows it, for comparison.
    static QString shown(const CellValue& v) {
        // The kind is part of the text, so the number 2 and the text 2 do not compare equal. Kinds
        // other than Empty and Number are shown as text, including Input, which is why a typed
        // date needs an expectation of its own.
        switch (v.kind) {
        case CellValue::Kind::Empty:
            return "<empty>";
        case CellValue::Kind::Number:
            return "number:" + QString::number(v.number, 'g', 15);
        default:
            return "text:" + v.text;
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(QStringLiteral(TAVLO_TEMPLATE)));
        m_db = std::make_unique<TestDb>(QStringLiteral("tavlo-test-sheetgen-office"));
        m_db->useSqlite();
        // The line counts sit at the edges of a page of 20 lines: none, one, exactly full, one
        // over, and 45, which fills two pages and leaves 5 lines on a third.
        for (int n : {0, 1, 20, 21, 45})
            addPO(QStringLiteral("PO-%1").arg(n), n);
        m_office = MakeUnoOffice();
        QVERIFY(m_office->start());
        UnoOfficeOptions preparing;
        // A threshold of one sheet puts even the smallest workbook through the prepared form.
        preparing.preparedFromSheets = 1;
        m_preparingParent = m_db->dir() + "/preparing";
        QVERIFY(QDir().mkpath(m_preparingParent));
        preparing.workParent = m_preparingParent;
        m_preparing = MakeUnoOffice(preparing);
        UnoOfficeOptions blockByBlock;
        // Turns off the macro path, so the cells go out in single block requests.
        blockByBlock.blockScript = false;
        m_blockByBlock = MakeUnoOffice(blockByBlock);
        m_pdfCopy = m_db->dir() + "/printed.pdf";
    }
    // The offices are shut down before the processes are counted, as each running one would be
    // found as a child of this test. The null checks cover an initTestCase() that failed before it
    // made them all.
    void cleanupTestCase() {
        if (m_office)
            m_office->shutdown();
        if (m_preparing)
            m_preparing->shutdown();
        if (m_blockByBlock)
            m_blockByBlock->shutdown();
        QVERIFY(OfficeTestSupport::ourOfficeProcesses().isEmpty());
    }
    // Tests change the folder, the printer and the template, and a failed check can leave a test
    // halfway, so all three are set here and not at the end of each test. The database keeps its
    // rows.
    void init() {
        m_folder = m_db->dir() + "/sheets";
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteSetting("DIRSET", "POPATH", m_folder));
        QVERIFY(WriteSetting("PRINTER", "Defprinter", ""));
        m_template = QStringLiteral(TAVLO_TEMPLATE);
    }
    // Qt Test runs this after a failed test as well. An office that is not running is skipped,
    // since it can hold no document.
    void cleanup() {
        for (UnoOffice* office : {m_office.get(), m_preparing.get(), m_blockByBlock.get()}) {
            if (office->isRunning()) {
                const auto open = office->openDocumentCount();
                QVERIFY(open);
                QCOMPARE(*open, 0);
            }
        }
        // Later tests count the office processes; the rows of one test share it.
        if (QByteArray(QTest::currentTestFunction()) != "savedWorkbookHoldsEveryCell") {
            // currentTestFunction() gives the name without the data tag, so the one comparison
            // covers all rows of that test.
            m_preparing->shutdown();
            m_blockByBlock->shutdown();
        }
        QVERIFY(!gCon().isOpen());
    }

    void savedWorkbookHoldsEveryCell_data() {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<QString>("way");
        // Five line counts in three ways make 15 rows. The plain way is the empty string and adds
        // nothing to the tag: 45 lines, against 45 lines, prepared form.
        for (const char* way : {"", "prepared form", "block by block"})
            for (int n : {0, 1, 20, 21, 45})
                QTest::addRow("%d lines%s%s", n, *way ? ", " : "", way) << n << QString(way);
    }
    void savedWorkbookHoldsEveryCell() {
        QFETCH(int, lineCount);
        QFETCH(QString, way);
        const QString po = QStringLiteral("PO-%1").arg(lineCount);
        UnoOffice& office = way == "prepared form"    ? *m_preparing
                            : way == "block by block" ? *m_blockByBlock
                                                      : *m_office;
        const auto r = generateWith(office, po);
        QVERIFY2(r, qPrintable(r.error().description));
        // The sheet must be the only file: no temporary file and no PDF may stay beside it.
        QCOMPARE(entries(m_folder), QStringList{po + ".xls"});
        // The macro that fills the workbook stays in the office: the file holds none.
        const QByteArray bytes = read(sheetPath(m_folder, po));
        // Each name is searched both as single bytes and as UTF-16, because an Excel 97 file can
        // hold text in either form. TavloCells is thus looked for as 10 bytes and as 20.
        for (const QString& name : {QStringLiteral("_VBA_PROJECT"), QStringLiteral("WriteBlocks"),
                                    QStringLiteral("TavloCells")}) {
            QVERIFY(!bytes.contains(name.toLatin1()));
            QVERIFY(!bytes.contains(
                QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2)));
        }

        // What the header map asked for, from the PO as the database holds it.
        POHeader header;
        {
            // The block closes the connection as soon as the header is copied out; cleanup() fails
            // on an open one. The result has two levels: an error in reading, and a header that
            // was not found.
            ScopedDB db;
            const auto h = POTables::readHeader(gCon(), po);
            QVERIFY(h && h->has_value());
            header = **h;
        }
        const int pages = pageCountFor(lineCount);
        // Asked for once, for the first pair of sheets; the loop below moves each write on by two
        // sheets per page. Header expectations thus follow the map, while line cells, page marks
        // and totals are checked at fixed addresses.
        const auto headerWrites = headerCellWrites(header, pages, 0, 1);
        QVERIFY(headerWrites);

        auto opened = m_office->open(sheetPath(m_folder, po));
        QVERIFY2(opened, qPrintable(opened.error().description));
        std::unique_ptr<OfficeDocument> doc = std::move(opened.value());
        const auto count = doc->sheetCount();
        QVERIFY(count);
        // Each page is a detail sheet followed by an amount sheet. A PO without lines still gets
        // one such pair, so the count never falls below 2; 45 lines give 6.
        QCOMPARE(*count, 2 * std::max(pages, 1));
        // A read error becomes text of its own, so the comparison fails and shows the error next
        // to the expected value.
        const auto cell = [&](int sheet, const QString& a) {
            const auto v = doc->cell(sheet, a);
            return v ? shown(*v) : QStringLiteral("<error %1>").arg(v.error().description);
        };

        for (int p = 0; p < std::max(pages, 1); ++p) {
            // Detail sheets have the even indexes and amount sheets the odd ones: the third page,
            // p = 2, is sheets 4 and 5.
            const int d = 2 * p, a = 2 * p + 1;
            for (const CellWrite& w : *headerWrites) {
                if (w.address == "BC2" || w.address == "BI3")
                    continue; // page marks, below
                QString expected = shown(w.value);
                // The office turns a typed ISO date into a day number counted from 1899-12-30, so
                // 2004-01-15 is expected as number:38001.
                if (w.value.kind == CellValue::Kind::Input) // a date typed in: a date value
                    expected =
                        "number:" +
                        QString::number(QDate(1899, 12, 30)
                                            .daysTo(QDate::fromString(w.value.text, Qt::ISODate)));
                QCOMPARE(cell(w.sheet + 2 * p, w.address), expected);
            }
            // The detail sheet holds the page mark in one cell, such as 3/3, while the amount
            // sheet spreads it over three. The total is the plain page count, without the minimum
            // of one used for the loop.
            QCOMPARE(cell(d, "BC2"), QStringLiteral("text:%1/%2").arg(p + 1).arg(pages));
            QCOMPARE(cell(a, "BI3"), QStringLiteral("text:%1").arg(p + 1));
            QCOMPARE(cell(a, "BJ3"), QStringLiteral("text:/"));
            QCOMPARE(cell(a, "BK3"), QStringLiteral("text:%1").arg(pages));
            int quantity = 0;
            for (int slot = 0; slot < 20; ++slot) {
                // Lines are numbered from 1 across the pages: slot 0 of the third page is 2 * 20 +
                // 0 + 1 = 41.
                const int line = p * 20 + slot + 1;
                // A line takes two rows, the second for 品名2. Slots 0 to 19 begin at rows 34 to 72
                // on the detail sheet and at rows 17 to 55 on the amount sheet.
                const int r0 = 34 + 2 * slot, s0 = 17 + 2 * slot;
                const auto at = [](const char* c, int row) {
                    return QString::fromLatin1(c) + QString::number(row);
                };
                // Slots past the last line must be empty: with 45 lines, slots 5 to 19 of the
                // third page.
                const bool filled = line <= lineCount;
                const QString n = QString::number(line);
                const auto t = [&](const QString& s) {
                    return filled ? "text:" + s : QStringLiteral("<empty>");
                };
                QCOMPARE(cell(d, at("B", r0)), t("P" + n));
                QCOMPARE(cell(d, at("J", r0)), t("N1-" + n));
                QCOMPARE(cell(d, at("J", r0 + 1)), t("N2-" + n));
                QCOMPARE(cell(d, at("AI", r0)), t("C" + n));
                QCOMPARE(cell(d, at("AR", r0)), t(n));
                QCOMPARE(cell(d, at("AY", r0)), t("1.25"));
                QCOMPARE(cell(d, at("BF", r0)), t("9.5"));
                QCOMPARE(cell(a, at("D", s0)), t("P" + n));
                QCOMPARE(cell(a, at("L", s0)), t("N1-" + n));
                QCOMPARE(cell(a, at("L", s0 + 1)), t("N2-" + n));
                QCOMPARE(cell(a, at("AK", s0)), t(n));
                QCOMPARE(cell(a, at("AT", s0)), t("1.25"));
                QCOMPARE(cell(a, at("BC", s0)), t(Decimal4::fromUnits(line * 12500).toText()));
                if (filled)
                    quantity += line;
            }
            // The totals are those of the page, not of the PO. Page 3 of 45 lines adds 41 to 45, a
            // quantity of 215 and an amount of 268.75.
            QCOMPARE(cell(a, "AK57"), "text:" + QString::number(quantity));
            QCOMPARE(cell(a, "BC57"),
                     "text:" + Decimal4::fromUnits(qint64(quantity) * 12500).toText());
            QCOMPARE(cell(a, "AT57"), QStringLiteral("text:通貨区分値"));
            QCOMPARE(cell(a, "AT60"), QStringLiteral("text:客先契約番号値"));
        }
        doc->close();
    }

    // The saved workbook of a PO filled from the prepared form prints exactly as one
    // filled from the template file: every page rendered, pixel for pixel.
    void preparedFormSavesTheSameWorkbook() {
        // Both runs save under the same name, so each result is copied away before the next one
        // replaces it.
        QStringList saved;
        for (bool prepared : {false, true}) {
            const auto r = generate("PO-45", prepared);
            QVERIFY2(r, qPrintable(r.error().description));
            const QString copy = m_db->dir() + (prepared ? "/prepared.xls" : "/plain.xls");
            QFile::remove(copy);
            QVERIFY(QFile::copy(sheetPath(m_folder, "PO-45"), copy));
            saved << copy;
        }
        // It was made once, in the office's work folder.
        const auto made = QDir(m_preparingParent)
                              .entryInfoList({"tavlo-office-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        // One work folder with one prepared form in it. The office may still be running from the
        // rows of savedWorkbookHoldsEveryCell, which use the same template, so the count also
        // shows that a form is reused from PO to PO.
        QCOMPARE(made.size(), 1);
        QCOMPARE(QDir(made.front().filePath() + "/prepared").entryList({"*.fods"}).size(), 1);

        QList<QByteArray> rendered;
        for (const QString& file : saved) {
            auto doc = m_office->open(file);
            QVERIFY2(doc, qPrintable(doc.error().description));
            const QString pdf = file + ".pdf";
            // The status is kept and checked only after the close, so a failed export does not
            // leave the document open. The PDF tests below do the same.
            const Status s = (*doc)->exportPdf(pdf);
            (*doc)->close();
            QVERIFY2(s, qPrintable(s.description()));
            QCOMPARE(OfficeTestSupport::pdfPages(pdf), 6);
            const QString prefix = file + ".page";
            // Writes one grey image per page, named after the prefix with the page number added.
            // Sorted by name, the six files are joined in page order.
            QVERIFY(run("pdftoppm", {"-r", "60", "-gray", pdf, prefix}));
            QByteArray pages;
            const QFileInfo info(prefix);
            for (const QFileInfo& page :
                 QDir(info.path())
                     .entryInfoList({info.fileName() + "-*.pgm"}, QDir::Files, QDir::Name))
                pages += read(page.filePath());
            // Two empty results would compare as equal, so a rendering without pages has to fail
            // here.
            QVERIFY(!pages.isEmpty());
            rendered << pages;
        }
        QVERIFY(rendered[0] == rendered[1]);
    }

    // A changed template gets a prepared form of its own; a template that is no
    // workbook fails as it does without one.
    void preparedFormFollowsTheTemplate() {
        const QString tmpl = m_db->dir() + "/changed.xls";
        QFile::remove(tmpl);
        QVERIFY(QFile::copy(QStringLiteral(TAVLO_TEMPLATE), tmpl));
        m_template = tmpl;
        // Makes the prepared form of the unchanged copy first; without it the second print would
        // have no outdated form to pick up by mistake.
        QVERIFY(generate("PO-21", true));
        {
            auto doc = m_office->open(tmpl);
            QVERIFY(doc);
            QVERIFY((*doc)->setCell(0, "A1", CellValue::ofText("変更後")));
            QVERIFY((*doc)->store());
            (*doc)->close();
        }
        QVERIFY(generate("PO-21", true));
        auto doc = m_office->open(sheetPath(m_folder, "PO-21"));
        QVERIFY(doc);
        QCOMPARE(shown(*(*doc)->cell(0, "A1")), QStringLiteral("text:変更後"));
        // PO-21 has two pages, and sheet 2 is the detail sheet of the second. The change must show
        // on the sheets made for later pages too.
        QCOMPARE(shown(*(*doc)->cell(2, "A1")), QStringLiteral("text:変更後"));
        (*doc)->close();

        // The path stays the same and only the content goes bad, so a form made earlier from this
        // path must not hide the failure.
        write(tmpl, "not a workbook");
        const auto r = generate("PO-21", true);
        QVERIFY(!r);
        QCOMPARE(r.error().number, ErrorCode::Template);
        // The failed print leaves the sheet of the run before it. The document is a temporary that
        // ends with this statement, and cleanup() checks that it is no longer open.
        QCOMPARE(shown(*m_office->open(sheetPath(m_folder, "PO-21")).value()->cell(0, "A1")),
                 QStringLiteral("text:変更後"));
    }

    // A template whose line rows carry a formula and a value in cells that are no line
    // cells (inside the line cells' merged areas, as the form has them), and samples in
    // line cells: on every page the former stay, the latter are gone or replaced; in
    // each of the ways the office fills a workbook.
    void templateContentBesideTheLineCellsSurvivesEveryPage_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"", "prepared form", "block by block"})
            QTest::newRow(*way ? way : "plain") << QString(way);
    }
    void templateContentBesideTheLineCellsSurvivesEveryPage() {
        QFETCH(QString, way);
        const QString tmpl = m_db->dir() + "/besides.xls";
        QFile::remove(tmpl);
        QVERIFY(QFile::copy(QStringLiteral(TAVLO_TEMPLATE), tmpl));
        // QFile::copy takes over the permissions of the source, and store() below has to write
        // this file.
        QVERIFY(QFile::setPermissions(tmpl, QFile::ReadOwner | QFile::WriteOwner));
        {
            auto doc = m_office->open(tmpl);
            QVERIFY2(doc, qPrintable(doc.error().description));
            // Z34, BK35, C73, AB17 and BK18 are not line cells and must stay. B34 is the product
            // cell of the first slot, AR72 the quantity and BC55 the amount of the last, so their
            // samples must go. The formulas have known results, and =ROW() in C73 gives 73 only if
            // it still stands in that row.
            QVERIFY((*doc)->setBlocks({
                {0, "Z34", CellBlock{{CellValue::ofInput("=1+1")}}},
                {0, "BK35", CellBlock{{CellValue::ofText("保持")}}},
                {0, "C73", CellBlock{{CellValue::ofInput("=ROW()")}}},
                {0, "B34", CellBlock{{CellValue::ofText("見本")}}},
                {0, "AR72", CellBlock{{CellValue::ofInput("=9*9")}}},
                {1, "AB17", CellBlock{{CellValue::ofInput("=2+3")}}},
                {1, "BK18", CellBlock{{CellValue::ofText("保持")}}},
                {1, "BC55", CellBlock{{CellValue::ofInput("=AK55*AT55")}}},
            }));
            QVERIFY((*doc)->store());
            (*doc)->close();
        }
        m_template = tmpl;
        UnoOffice& office = way == "prepared form"    ? *m_preparing
                            : way == "block by block" ? *m_blockByBlock
                                                      : *m_office;
        const auto r = generateWith(office, "PO-45");
        QVERIFY2(r, qPrintable(r.error().description));

        auto opened = m_office->open(sheetPath(m_folder, "PO-45"));
        QVERIFY2(opened, qPrintable(opened.error().description));
        std::unique_ptr<OfficeDocument> doc = std::move(opened.value());
        QCOMPARE(*doc->sheetCount(), 6);
        const auto cell = [&](int sheet, const QString& a) {
            const auto v = doc->cell(sheet, a);
            return v ? shown(*v) : QStringLiteral("<error %1>").arg(v.error().description);
        };
        for (int p = 0; p < 3; ++p) {
            const int d = 2 * p, a = 2 * p + 1;
            QCOMPARE(cell(d, "Z34"), QStringLiteral("number:2"));
            QCOMPARE(cell(d, "BK35"), QStringLiteral("text:保持"));
            QCOMPARE(cell(d, "C73"), QStringLiteral("number:73"));
            QCOMPARE(cell(a, "AB17"), QStringLiteral("number:5"));
            QCOMPARE(cell(a, "BK18"), QStringLiteral("text:保持"));
            // The samples in line cells: replaced by the page's lines, or emptied.
            QCOMPARE(cell(d, "B34"), QStringLiteral("text:P%1").arg(p * 20 + 1));
            const bool lastSlotFilled = p < 2;
            QCOMPARE(cell(d, "AR72"), lastSlotFilled ? QStringLiteral("text:%1").arg(p * 20 + 20)
                                                     : QStringLiteral("<empty>"));
            QCOMPARE(cell(a, "BC55"),
                     lastSlotFilled ? "text:" + Decimal4::fromUnits((p * 20 + 20) * 12500).toText()
                                    : QStringLiteral("<empty>"));
        }
        doc->close();
    }

    // Every PDF of a PO comes from the workbook still open after its store: the one
    // kept beside the sheet is the one printed, it shows every sheet in order on A4
    // (the paper the print asks for is read from its first page), and it draws as
    // the saved sheet loaded again and exported would.
    void pdfComesFromTheStoredWorkbookStillOpen() {
        // No queue of this name is needed, as generate() replaces the printing step with a copy of
        // the PDF.
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "Captured"));
        QVERIFY(WriteSetting("DIRSET", "PDFCOPY", "1"));
        const auto r = generate("PO-45");
        // Switched off before the first check that could leave the test, because init() does not
        // reset this setting and later tests expect no PDF beside the sheet.
        QVERIFY(WriteSetting("DIRSET", "PDFCOPY", "0"));
        QVERIFY2(r, qPrintable(r.error().description));
        QCOMPARE(r.job, 1);
        const QString kept = m_folder + "/PO-45.pdf";
        QCOMPARE(r.pdfFile, QFileInfo(kept).absoluteFilePath());
        // A second export would normally carry another creation time, so equal bytes point to a
        // single PDF, both kept and printed.
        QCOMPARE(read(kept), read(m_pdfCopy));
        QCOMPARE(OfficeTestSupport::pdfPages(kept), 6);
        const QStringList sizes = OfficeTestSupport::pdfPageSizes(kept);
        QCOMPARE(sizes.size(), 6);
        for (const QString& size : sizes)
            QVERIFY2(size.endsWith(QStringLiteral("(A4)")), qPrintable(size));
        QCOMPARE(SheetPrinter::pdfMedia(kept), QByteArray("iso_a4_210x297mm"));
        // Detail and amount sheet of each page in turn: a detail page shows its first
        // line and no other page's.
        for (int page = 0; page < 3; ++page) {
            const QString text = pageText(kept, 2 * page + 1);
            // The line break ends the search text, so N1-1 does not match N1-10 to N1-19. The
            // first lines looked for are 1, 21 and 41, on PDF pages 1, 3 and 5.
            for (int other = 0; other < 3; ++other)
                QCOMPARE(text.contains(QStringLiteral("N1-%1\n").arg(other * 20 + 1)),
                         other == page);
        }

        auto again = m_office->open(sheetPath(m_folder, "PO-45"));
        QVERIFY2(again, qPrintable(again.error().description));
        const QString reloaded = m_db->dir() + "/reloaded.pdf";
        const Status s = (*again)->exportPdf(reloaded);
        (*again)->close();
        QVERIFY2(s, qPrintable(s.description()));
        QCOMPARE(OfficeTestSupport::pdfPages(reloaded), 6);
        // Only the words are compared, since the files of two exports may differ in bytes although
        // their pages show the same.
        for (int page = 1; page <= 6; ++page)
            QCOMPARE(pageWords(kept, page), pageWords(reloaded, page));
    }

    void printingAgainReplacesTheFile() {
        write(sheetPath(m_folder, "PO-1"), "OLD SHEET");
        QVERIFY(generate("PO-1"));
        const QByteArray first = read(sheetPath(m_folder, "PO-1"));
        QVERIFY(first != "OLD SHEET");
        QVERIFY(first.startsWith("\xD0\xCF\x11\xE0")); // an OLE2 (Excel 97) file
        // The first print replaced a text file, this one replaces a real sheet; neither may leave
        // a second file in the folder.
        QVERIFY(generate("PO-1"));
        QCOMPARE(entries(m_folder), QStringList{"PO-1.xls"});
    }

    void unsafeOrUnknownPOTouchesNothing_data() {
        QTest::addColumn<QString>("po");
        QTest::newRow("unsafe") << "../PO-1";
        QTest::newRow("no header") << "PO-NONE";
    }
    void unsafeOrUnknownPOTouchesNothing() {
        QFETCH(QString, po);
        // The unsafe number gets a header, so it is refused for its form and not because its row
        // is missing.
        m_db->header({{"PO番号", "../PO-1"}});
        write(sheetPath(m_folder, "PO-1"), "OLD SHEET");
        const auto before = entries(m_folder);
        // ../PO-1 would resolve to a sheet in the parent of the sheet folder, so that folder is
        // compared as well.
        const auto parentBefore = entries(m_db->dir());
        const auto r = generate(po);
        // runOne() reports a PO without a header as no failure, but an unsafe number as one.
        // Either way the folders must stay as they were.
        QCOMPARE(r.isOk(), po == "PO-NONE");
        QCOMPARE(entries(m_folder), before);
        QCOMPARE(entries(m_db->dir()), parentBefore);
        QCOMPARE(read(sheetPath(m_folder, "PO-1")), QByteArray("OLD SHEET"));
        // init() does not clear the tables here, so the extra header would otherwise remain for
        // the tests that follow.
        m_db->exec("DELETE FROM TBL_PO_H WHERE PO番号 = ?", {"../PO-1"});
    }

    void damagedTemplateFailsAndKeepsTheOldFile() {
        const QString bad = m_db->dir() + "/damaged.xls";
        write(bad, "this is no workbook\n");
        m_template = bad;
        write(sheetPath(m_folder, "PO-1"), "OLD SHEET");
        // The old file must survive, so it may not be removed or emptied before the new workbook
        // is complete.
        const auto r = generate("PO-1");
        QVERIFY(!r);
        QCOMPARE(entries(m_folder), QStringList{"PO-1.xls"});
        QCOMPARE(read(sheetPath(m_folder, "PO-1")), QByteArray("OLD SHEET"));
    }

    // As root file modes are ignored: a read-only mount, and a full one.
    void unwritableFolderKeepsTheOldFile_data() {
        QTest::addColumn<QString>("mountOptions");
        QTest::newRow("read-only") << "ro";
        QTest::newRow("full") << "size=48k";
    }
    void unwritableFolderKeepsTheOldFile() {
        QFETCH(QString, mountOptions);
        const QString mnt = m_db->dir() + "/mnt";
        QVERIFY(QDir().mkpath(mnt));
        // Both rows start from the same small file system, which has to be writable at first to
        // take the old sheet. Mounting needs rights the test may not have, and it is skipped then.
        if (!run("mount", {"-t", "tmpfs", "-o", "size=48k", "tmpfs", mnt}))
            QSKIP("cannot mount a tmpfs here");
        // The old sheet takes 10000 bytes of the 48 KB, and the new workbook is expected not to
        // fit into the rest.
        write(sheetPath(mnt, "PO-45"), QByteArray(10000, 'x'));
        // A failed remount is only noted here, since leaving the test at this point would leave
        // the folder mounted.
        bool ok = true;
        if (mountOptions == "ro")
            ok = run("mount", {"-o", "remount,ro", mnt});
        QVERIFY(WriteSetting("DIRSET", "POPATH", mnt));
        // Gives r a failed report when the remount did not work, so that nothing is printed; the
        // check of ok below then tells the cause.
        PrintReport notRemounted;
        notRemounted.poNumber = "PO-45";
        notRemounted.failure = Error{0, "remount"};
        const auto r = ok ? generate("PO-45") : notRemounted;
        // The folder has to be read while it is mounted, as its files are gone after umount. Only
        // then do the checks that may end the test begin.
        const QStringList after = entries(mnt);
        const QByteArray old = read(sheetPath(mnt, "PO-45"));
        QVERIFY(run("umount", {mnt}));
        QVERIFY(ok);
        QVERIFY(!r);
        QCOMPARE(after, QStringList{"PO-45.xls"});
        QCOMPARE(old, QByteArray(10000, 'x'));
        QVERIFY(!r.error().description.isEmpty());
    }

    // On a real CUPS queue (cups-pdf): every sheet once, in order.
    void printsEverySheetOnTheQueue() {
        QVERIFY2(run(QStringLiteral(TAVLO_SOURCE_DIR "/scripts/start-cups.sh"), {}),
                 "the spooler and the PDF queue start");
        // The time in milliseconds makes the number new for each run, so PDFs of earlier runs are
        // not taken for this one.
        const QString po = QStringLiteral("PRT%1").arg(QDateTime::currentMSecsSinceEpoch());
        addPO(po, 45);
        const CupsPdfOutput::Printed printed("TavloPDF", {po + ".xls"});
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "TavloPDF ON cups-pdf:/"));
        // Printing as the tool does it.
        const auto r = PrintPass(partsOver(*m_office)).runOne({po, true, false});
        QVERIFY2(r, qPrintable(r.error().description));
        // The CUPS job that printed it.
        QVERIFY(r.job > 0);
        QCOMPARE(r.savedFile, QFileInfo(sheetPath(m_folder, po)).absoluteFilePath());
        QVERIFY(QFile::exists(sheetPath(m_folder, po)));
        // The queue writes its PDF in its own time, so the result is polled for up to 30 seconds.
        // A file that pdfinfo cannot read yet counts as -1 pages and the wait goes on. One file of
        // 6 pages means that three pages of two sheets were printed once.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QStringList files = CupsPdfOutput::files(po + ".xls");
                return files.size() == 1 && OfficeTestSupport::pdfPages(files.first()) == 6;
            }(),
            30000);
    }

    void unknownPrinterFailsAfterTheSave() {
        write(sheetPath(m_folder, "PO-21"), "OLD SHEET");
        QVERIFY(WriteSetting("PRINTER", "Defprinter", "NoSuchQueue ON usb://x"));
        const auto r = PrintPass(partsOver(*m_office)).runOne({"PO-21", true, false});
        QVERIFY(!r);
        QVERIFY2(r.error().description.contains("NoSuchQueue"), qPrintable(r.error().description));
        // The new sheet is already in place when the printer turns out to be unknown: the Excel
        // signature has replaced the old text.
        QVERIFY(read(sheetPath(m_folder, "PO-21")).startsWith("\xD0\xCF\x11\xE0"));
        QCOMPARE(entries(m_folder), QStringList{"PO-21.xls"});
    }

    // The pass the windows print through by default, and `tavlo print`: the tool's
    // shared office, with no document left in it, and no office process once it is
    // ended.
    void theStandardPassUsesTheSharedOffice() {
        const Status s = PrintPass(SharedPrintParts()).runOne({"PO-21", true, false}).status();
        QVERIFY2(s, qPrintable(s.description()));
        QVERIFY(QFile::exists(sheetPath(m_folder, "PO-21")));
        // cleanup() looks only at the offices this class owns, so the documents of the shared one
        // are counted here.
        const auto open = SharedOffice().openDocumentCount();
        QVERIFY(open);
        QCOMPARE(*open, 0);
        QVERIFY(!gCon().isOpen());
    }

    // A text longer than a cell of the sheet file holds would be cut when the office
    // saves: the PO is refused before anything is made, its old sheet file stays byte
    // for byte, and it is not marked.
    void textTooLongForACellTouchesNothing_data() {
        QTest::addColumn<QString>("po");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("named");
        QTest::newRow("header") << "PO-LONG-H"
                                << "UPDATE TBL_PO_H SET 備考1 = ? WHERE PO番号 = ?"
                                << "備考1";
        QTest::newRow("line on page 3")
            << "PO-LONG-L"
            << "UPDATE TBL_PO_M SET 品名1 = ? WHERE PO番号 = ? AND PO行 = 41"
            << "品名1";
    }
    void textTooLongForACellTouchesNothing() {
        QFETCH(QString, po);
        QFETCH(QString, update);
        QFETCH(QString, named);
        addPO(po, 45);
        // One character more than the 32767 a cell can hold.
        m_db->exec(update, {QString(32768, QChar(u'長')), po});
        write(sheetPath(m_folder, po), "OLD SHEET");
        // Name and content of each file as one string; the hex form keeps binary content readable
        // if the comparison fails.
        const auto snapshot = [&] {
            QStringList files;
            for (const QString& name : entries(m_folder))
                files << name + "=" + QString::fromLatin1(read(m_folder + "/" + name).toHex());
            return files;
        };
        const QStringList before = snapshot();

        QString err;
        QTextStream stream(&err);
        QCOMPARE(RunPrintCommand({"--done", "--save-only", po}, stream, stream), 1);
        // The message must give the error number, the PO, the column at fault and the limit, so
        // the user can find the text to shorten.
        for (const QString& part : {QStringLiteral("9109"), po, named, QStringLiteral("32767")})
            QVERIFY2(err.contains(part), qPrintable(err));
        QCOMPARE(snapshot(), before);
        ScopedDB db;
        const auto h = POTables::readHeader(gCon(), po);
        QVERIFY(h && h->has_value());
        // addPO() wrote 0, and the failed pass must leave it although --done was given.
        QCOMPARE((*h)->value("伝票抽出").toInt(), 0);
    }

    void printCommandPrintsAndMarks() {
        QString err;
        QTextStream stream(&err);
        const int code =
            RunPrintCommand({"--done", "--save-only", "PO-1", "PO-20"}, stream, stream);
        QCOMPARE(code, 0);
        QVERIFY(QFile::exists(sheetPath(m_folder, "PO-1")));
        QVERIFY(QFile::exists(sheetPath(m_folder, "PO-20")));
        QVERIFY(err.contains("2 / 2"));
        // Opened only after the command has finished with the database, and closed again at the
        // end of the test, before cleanup() looks.
        ScopedDB db;
        for (const char* po : {"PO-1", "PO-20"}) {
            const auto h = POTables::readHeader(gCon(), po);
            QVERIFY(h && h->has_value());
            QCOMPARE((*h)->value("伝票抽出").toInt(), 1);
        }
        // The command ends the shared office: nothing of it is left.
        QVERIFY(!SharedOffice().isRunning());
        // Only the office of this class may remain. The other two were shut down by the cleanup()
        // of earlier tests, so their processes do not count here.
        QCOMPARE(OfficeTestSupport::ourOfficeProcesses(), QList<qint64>{m_office->pid()});
    }
};

// Starts without a GUI application, so no display is needed. The include below brings in the
// meta-object code that a Q_OBJECT class in a .cpp file needs.
QTEST_GUILESS_MAIN(SheetGenerationOfficeTest)
#include "tst_SheetGenerationOffice.moc"
