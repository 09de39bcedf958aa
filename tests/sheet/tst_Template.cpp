/*
 * Opens the built template once in a live office and holds the addresses in SheetAddresses against
 * the real sheets. The constants are gathered into one Layout for each sheet, which the data
 * methods hand to the checks as rows. The checks cover the position, merging and emptiness of the
 * cells, then the exported pages. All cases share the one open document and only read it, so none
 * depends on another having run.
 */
#include "OfficeTestSupport.h"
#include "sheet/CellAddress.h"
#include "sheet/SheetAddresses.h"
#include "sheet/uno/OfficeProbes.h"
#include "sheet/uno/UnoOffice.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace OfficeTestSupport;
namespace SA = SheetAddresses;

// The built template XLSDEF/MST_PO.xls carries the layout the sheet code writes into.
class TestTemplate : public QObject {
    Q_OBJECT

private:
    // Declared before the document so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<UnoOffice> m_office;
    std::unique_ptr<OfficeDocument> m_doc;
    QTemporaryDir m_dir;

    // What the code assumes about one sheet. The line cells are those repeated for each slot; they
    // are also part of cells, and their merged areas together have to fill lineArea.
    struct Layout {
        int sheet;
        QString printArea;
        QStringList cells; // every cell the code writes
        QStringList lineCells;
        QString lineArea;
    };

    // Taking the array by reference keeps its length, so the loop works for address arrays of any
    // size.
    static QStringList list(auto const& array) {
        QStringList out;
        for (const char* a : array)
            out << QString::fromLatin1(a);
        return out;
    }

    static Layout detail() {
        Layout l{SA::DetailSheet,
                 QString::fromLatin1(SA::Detail::PrintArea),
                 list(SA::Detail::HeaderCells),
                 {},
                 QString::fromLatin1(SA::Detail::LineArea)};
        for (int slot = 0; slot < SA::SlotsPerPage; ++slot) {
            // Slot 0 starts at DetailFirstRow and each further slot RowsPerSlot rows lower. The
            // line columns sit on the slot's first row, the name on the row below it.
            const int r = SA::DetailFirstRow + SA::RowsPerSlot * slot;
            for (const char* c : SA::Detail::LineColumns)
                l.lineCells << QString::fromLatin1(c) + QString::number(r);
            l.lineCells << QString::fromLatin1(SA::Detail::Name) + QString::number(r + 1);
        }
        l.cells << l.lineCells;
        return l;
    }

    static Layout amount() {
        // The totals are written cells too, but they do not repeat by slot, so they go into cells
        // and stay out of the line cells that the tiling check counts.
        Layout l{SA::AmountSheet,
                 QString::fromLatin1(SA::Amount::PrintArea),
                 list(SA::Amount::HeaderCells) + list(SA::Amount::TotalCells),
                 {},
                 QString::fromLatin1(SA::Amount::LineArea)};
        for (int slot = 0; slot < SA::SlotsPerPage; ++slot) {
            const int s = SA::AmountFirstRow + SA::RowsPerSlot * slot;
            for (const char* c : SA::Amount::LineColumns)
                l.lineCells << QString::fromLatin1(c) + QString::number(s);
            l.lineCells << QString::fromLatin1(SA::Amount::Name) + QString::number(s + 1);
        }
        l.cells << l.lineCells;
        return l;
    }

private slots:
    void initTestCase() {
        m_office = MakeUnoOffice();
        auto doc = m_office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY2(doc, qPrintable(doc.error().description));
        m_doc = std::move(doc).value();
    }

    void cleanupTestCase() {
        // Read while the office is still running, as it is needed after the shutdown to check that
        // no process of its group is left.
        const qint64 pid = m_office->pid();
        if (m_doc)
            m_doc->close();
        m_office->shutdown();
        QVERIFY(!processGroupAlive(pid));
    }

    void isAnExcel97WorkbookOfExactlyTwoSheets() {
        QFile f(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1")); // OLE2 compound file
        // Other Office 97 formats begin with the same eight bytes, so the filter the office chose
        // is what shows that this is an Excel workbook.
        QCOMPARE(*UnoFilterName(*m_doc), QStringLiteral("MS Excel 97"));
        QCOMPARE(*m_doc->sheetCount(), SA::SheetCount);
        QVERIFY(m_doc->cell(SA::DetailSheet, QStringLiteral("B1"))
                    ->text.contains(QStringLiteral("発注書")));
    }

    void writtenCellsAreEmptyTopLeftCellsInsideThePrintArea_data() {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("printArea");
        QTest::addColumn<QStringList>("cells");
        const Layout d = detail(), a = amount();
        QTest::newRow("DetailSheet") << d.sheet << d.printArea << d.cells;
        QTest::newRow("AmountSheet") << a.sheet << a.printArea << a.cells;
    }

    void writtenCellsAreEmptyTopLeftCellsInsideThePrintArea() {
        QFETCH(int, sheet);
        QFETCH(QString, printArea);
        QFETCH(QStringList, cells);
        QCOMPARE(*UnoPrintAreas(*m_doc, sheet), QStringList{printArea});
        const auto area = *CellRangeA1::parse(printArea);
        for (const QString& cell : cells) {
            QVERIFY2(area.contains(*CellAddress::parse(cell)), qPrintable(cell));
            // The range the cell belongs to. If C5 were written but B5:D5 were merged, the range
            // would start at B5 and the next check would fail.
            const auto merged = UnoMergedArea(*m_doc, sheet, cell);
            QVERIFY(merged);
            // A cell inside someone else's merge would be written but never shown.
            QVERIFY2(CellRangeA1::parse(*merged)->first == *CellAddress::parse(cell),
                     qPrintable(cell + " lies in " + *merged));
            // A merge can start inside the print area and still reach past its edge, where the
            // rest would be cut off in print.
            QVERIFY2(area.contains(CellRangeA1::parse(*merged)->last), qPrintable(*merged));
            // Sample text left behind in the template is caught here.
            QVERIFY2(m_doc->cell(sheet, cell)->kind == CellValue::Kind::Empty, qPrintable(cell));
        }
    }

    void lineCellsTileTheLineArea_data() {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("lineArea");
        QTest::addColumn<QStringList>("lineCells");
        const Layout d = detail(), a = amount();
        QTest::newRow("DetailSheet") << d.sheet << d.lineArea << d.lineCells;
        QTest::newRow("AmountSheet") << a.sheet << a.lineArea << a.lineCells;
    }

    // So a page's lines can go in as one block over the area without touching
    // anything else of the form.
    void lineCellsTileTheLineArea() {
        QFETCH(int, sheet);
        QFETCH(QString, lineArea);
        QFETCH(QStringList, lineCells);
        const auto area = *CellRangeA1::parse(lineArea);
        // Each sheet cell reached so far through the merge of a line cell. Staying inside the
        // area, never meeting a cell twice and reaching the area's full count together prove that
        // there is neither a gap nor an overlap. For an area A1:D2 of 8 cells, the merges A1:B2,
        // C1:D1 and C2:D2 give 4 + 2 + 2 = 8.
        QSet<QString> covered;
        for (const QString& cell : lineCells) {
            const auto merged = *CellRangeA1::parse(*UnoMergedArea(*m_doc, sheet, cell));
            QVERIFY2(area.contains(merged.first) && area.contains(merged.last), qPrintable(cell));
            for (int r = merged.first.row; r <= merged.last.row; ++r)
                for (int c = merged.first.column; c <= merged.last.column; ++c) {
                    const QString a = CellAddress{c, r}.toString();
                    QVERIFY2(!covered.contains(a), qPrintable(a));
                    covered.insert(a);
                }
        }
        // The cast widens before multiplying and gives both sides the same type, which QCOMPARE
        // asks for.
        QCOMPARE(covered.size(), qsizetype(area.rows()) * area.columns());
    }

    void eachSheetPrintsAsOneA4Page() {
        const QString pdf = m_dir.filePath(QStringLiteral("template.pdf"));
        QVERIFY(m_doc->exportPdf(pdf));
        // A sheet that runs over its page would add to this count.
        QCOMPARE(pdfPages(pdf), SA::SheetCount);
        const QStringList sizes = pdfPageSizes(pdf);
        QCOMPARE(sizes.size(), SA::SheetCount);
        for (const QString& s : sizes)
            QVERIFY2(s.contains(QStringLiteral("(A4)")), qPrintable(s));
    }
};

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_Template.moc"
