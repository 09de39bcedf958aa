/*
 * Drives an office process through UnoOffice and OfficeDocument and checks cell writing, sheet
 * copying, storing, PDF export and the handling of failures and dead processes. One office,
 * started in initTestCase, serves the tests that leave it intact; those that kill, stop, configure
 * or shut down an office build their own. A typical test opens the template through openTemplate,
 * changes cells, reads them back and closes the document. Closing matters, since some tests expect
 * the shared office to hold no open document. Process ids gathered in m_pids on the way are
 * checked at the end, after the shared office has been shut down.
 */
#include "OfficeLogCapture.h"
#include "OfficeTestSupport.h"
#include "sheet/CellAddress.h"
#include "sheet/SheetAddresses.h"
#include "sheet/uno/OfficeProbes.h"
#include "sheet/uno/UnoOffice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace OfficeTestSupport;
namespace SA = SheetAddresses;

// Lets a CellValue travel inside a QVariant, which the test table needs to store it in a column
// and QFETCH to take it out again.
Q_DECLARE_METATYPE(CellValue)

namespace {

// The nice value of every thread of the process pid (field 19 of each task's stat);
// empty when none can be read.
QList<int> threadNiceValues(qint64 pid) {
    // Threads come and go while the folder is read, so a stat file that no longer opens is skipped
    // rather than treated as an error.
    QList<int> values;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The thread name may itself hold spaces or parentheses, so the line is cut after its last
        // ')' instead of being split from the start.
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state is field 3, nice field 19.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The split list begins at field 3, so field 19 has index 19 - 3 = 16. A line too short to
        // reach it adds nothing to the result.
        if (fields.size() > 16)
            values << fields[16].toInt();
    }
    return values;
}

} // namespace

// The office layer against a real LibreOffice, on the built template.
class TestUnoOffice : public QObject {
    Q_OBJECT

private:
    // Shared by the tests that do not harm the office. A test that uses it must close its
    // documents, or the later checks for an open document count of 0 fail.
    std::unique_ptr<UnoOffice> m_office;
    // Holds the files the tests write. It is deleted with its content when the test object goes.
    QTemporaryDir m_dir;
    QList<qint64> m_pids; // every office process group seen, checked gone at the end

    // Gives the caller ownership of the open document, or null after logging the reason. QVERIFY
    // cannot be used here because it returns without a value, so each caller checks the pointer
    // itself.
    std::unique_ptr<OfficeDocument> openTemplate(UnoOffice& office) {
        auto doc = office.open(QStringLiteral(TAVLO_TEMPLATE));
        if (!doc)
            qWarning() << doc.error().number << doc.error().description;
        // Read after open(), because open() starts an office where none is running. The same id
        // can enter the list many times, which only repeats the check at the end.
        m_pids << office.pid();
        return doc ? std::move(doc).value() : nullptr;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so an office that
    // cannot start shows up as one failure instead of one per test.
    void initTestCase() {
        QVERIFY(QFile::exists(QStringLiteral(TAVLO_TEMPLATE)));
        m_office = MakeUnoOffice();
        QVERIFY2(m_office->start(), "the office starts");
        m_pids << m_office->pid();
    }

    void cleanupTestCase() {
        // The shared office has to end before the loop below, since its own id is in m_pids as
        // well.
        m_office->shutdown();
        m_office.reset();
        for (qint64 pid : m_pids)
            QVERIFY2(!processGroupAlive(pid), qPrintable(QString::number(pid)));
        // Takes no ids from m_pids, so it does not depend on a test having recorded the office it
        // started.
        QVERIFY(ourOfficeProcesses().isEmpty());
    }

    // Writes cells, copies sheets and stores, then opens the file again so that the values
    // compared come from the disk and not from the document that was edited.
    void blocksRoundTripThroughAStoredWorkbook() {
        // Written at J34, the two rows land in J34:K34 and J35:K35, so J35 is the cell that must
        // come back empty and K35 the one holding 3.75.
        const CellBlock block = {
            {CellValue::ofText(QStringLiteral("P-001")),
             CellValue::ofText(QStringLiteral("品名一"))},
            {CellValue::empty(), CellValue::ofNumber(3.75)},
        };
        // Works on a copy, because storing into the built template would change it for the tests
        // that follow.
        const QString file = path(QStringLiteral("roundtrip.xls"));
        QVERIFY(QFile::copy(QStringLiteral(TAVLO_TEMPLATE), file));

        // store() writes over the file the document was opened from.
        auto doc2 = m_office->open(file);
        QVERIFY(doc2);
        auto d = std::move(doc2).value();
        QVERIFY(d->setBlock(SA::DetailSheet, QStringLiteral("J34"), block));
        QVERIFY(d->setCell(SA::DetailSheet, QStringLiteral("B34"), CellValue::ofText("P-001")));
        // The order matters: the cells are written before the copy so that the copy carries them.
        // The template has two sheets, so this copy becomes sheet 2 and the next one sheet 3.
        QVERIFY(d->copySheetToEnd(SA::DetailSheet));
        QVERIFY(d->copySheetToEnd(SA::AmountSheet));
        // Written only after the copying, so BC2 must be filled on sheet 2 and still empty on
        // sheet 0.
        QVERIFY(d->setCell(2, QStringLiteral("BC2"), CellValue::ofText(QStringLiteral("2/2"))));
        QVERIFY(d->store());
        // Taken before closing, to be compared with the names found in the stored file.
        auto names = d->sheetNames();
        QVERIFY(names);
        d->close();

        auto back = m_office->open(file);
        QVERIFY(back);
        auto b = std::move(back).value();
        QCOMPARE(*b->sheetCount(), 4);
        QCOMPARE(*b->sheetNames(), *names);
        QCOMPARE(names->at(2), names->at(0) + QStringLiteral(" (2)"));
        QCOMPARE(b->cell(0, QStringLiteral("B34"))->text, QStringLiteral("P-001"));
        QCOMPARE(b->cell(0, QStringLiteral("J34"))->text, QStringLiteral("P-001"));
        QCOMPARE(b->cell(0, QStringLiteral("K34"))->text, QStringLiteral("品名一"));
        QCOMPARE(b->cell(0, QStringLiteral("J35"))->kind, CellValue::Kind::Empty);
        QCOMPARE(b->cell(0, QStringLiteral("K35"))->number, 3.75);
        // The copy carries page 1's content and its own changes; page 1 is untouched.
        QCOMPARE(b->cell(2, QStringLiteral("B34"))->text, QStringLiteral("P-001"));
        QCOMPARE(b->cell(2, QStringLiteral("BC2"))->text, QStringLiteral("2/2"));
        QCOMPARE(b->cell(0, QStringLiteral("BC2"))->kind, CellValue::Kind::Empty);
        // Shows that store() kept the binary Excel format instead of changing to LibreOffice's
        // own.
        QCOMPARE(*UnoFilterName(*b), QStringLiteral("MS Excel 97"));
        b->close();
        QCOMPARE(*m_office->openDocumentCount(), 0);
    }

    // Seven values run alone and beside a typed entry, and four typed values run once; each of
    // these is written both as a single block and in a list. That gives (7 x 2 + 4) x 2 = 36 rows.
    void cellKindsAreWrittenAsMeant_data() {
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<bool>("withInput"); // block also holds a typed entry
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("inList"); // in a list of blocks, sent in one request
        using K = CellValue::Kind;
        for (bool inList : {false, true}) {
            // Adds one row and marks its name with the way of writing, so that a failure tells
            // which of the two paths went wrong.
            const auto row = [&](const QString& name, const CellValue& value, bool withInput,
                                 K kind, const QString& text, double number) {
                QTest::newRow(qPrintable(name + (inList ? ", in a list" : "")))
                    << value << withInput << int(kind) << text << number << inList;
            };
            // A typed entry in the same block must not cause its plain neighbours to be
            // interpreted too: the text 001 has to stay text in both cases.
            for (bool mixed : {false, true}) {
                const QString tag = mixed ? " (mixed block)" : "";
                row("leading zeros stay text" + tag, CellValue::ofText("001"), mixed, K::Text,
                    "001", 0);
                row("formula-like text stays text" + tag, CellValue::ofText("=1+1"), mixed, K::Text,
                    "=1+1", 0);
                row("apostrophe kept" + tag, CellValue::ofText("'x"), mixed, K::Text, "'x", 0);
                row("date-like text stays text" + tag, CellValue::ofText("2004/01/15"), mixed,
                    K::Text, "2004/01/15", 0);
                row("number" + tag, CellValue::ofNumber(1.25), mixed, K::Number, "", 1.25);
                row("empty" + tag, CellValue::empty(), mixed, K::Empty, "", 0);
                row("empty text is empty" + tag, CellValue::ofText(""), mixed, K::Empty, "", 0);
            }
            // ofInput is read as if typed into the cell, unlike ofText: "12.5" becomes a number
            // here, while the text "001" above keeps its zeros.
            row("typed number", CellValue::ofInput("12.5"), true, K::Number, "", 12.5);
            row("typed text", CellValue::ofInput("abc"), true, K::Text, "abc", 0);
            // A date is stored as the count of days since 1899-12-30, which makes 2004-01-15 the
            // number 38001. Noon adds half a day, hence 38001.5 in the next row.
            row("typed ISO date is a date value", CellValue::ofInput("2004-01-15"), true, K::Number,
                "", 38001);
            row("typed ISO date and time", CellValue::ofInput("2004-01-15 12:00:00"), true,
                K::Number, "", 38001.5);
        }
    }

    void cellKindsAreWrittenAsMeant() {
        QFETCH(CellValue, value);
        QFETCH(bool, withInput);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(bool, inList);
        auto doc = openTemplate(*m_office);
        QVERIFY(doc);
        // Overwrite something first, so "empty" really means emptied.
        QVERIFY(doc->setCell(SA::DetailSheet, QStringLiteral("K17"),
                             CellValue::ofText(QStringLiteral("old"))));
        CellBlock block = {{value}};
        // Widens the block to K17:L17, so that it mixes the value under test with a typed entry.
        if (withInput)
            block[0] << CellValue::ofInput(QStringLiteral("7"));
        // The list begins with a block for another sheet, so the value under test is not the only
        // write in the request. The probe makes sure the request really takes the path this row is
        // about.
        if (inList) {
            QVERIFY(*UnoWritesBlocksInOffice(*doc));
            QVERIFY(
                doc->setBlocks({{SA::AmountSheet, QStringLiteral("A1"), {{CellValue::ofText("x")}}},
                                {SA::DetailSheet, QStringLiteral("K17"), block}}));
        } else {
            QVERIFY(doc->setBlock(SA::DetailSheet, QStringLiteral("K17"), block));
        }
        auto got = doc->cell(SA::DetailSheet, QStringLiteral("K17"));
        QVERIFY(got);
        QCOMPARE(int(got->kind), kind);
        // Text and number are compared only for the kind that uses them; in the other rows the
        // table holds just a filler there.
        if (kind == int(CellValue::Kind::Text))
            QCOMPARE(got->text, text);
        if (kind == int(CellValue::Kind::Number))
            QCOMPARE(got->number, number);
        // The typed 7 must have become a number whatever value stood beside it.
        if (withInput)
            QCOMPARE(doc->cell(SA::DetailSheet, QStringLiteral("L17"))->kind,
                     CellValue::Kind::Number);
        doc->close();
    }

    // Every kind of block, among them large ones that are mostly empty and large ones
    // that are not, leaves the same cells whether the list goes to the office in one
    // request or block by block, over cells that held content before.
    void aListOfBlocksLeavesWhatItsBlocksDoOneByOne() {
        // With blockScript off, the second office writes block by block. It serves as the
        // reference, and the two probes below confirm that the documents differ in this way.
        UnoOfficeOptions options;
        options.blockScript = false;
        auto direct = MakeUnoOffice(options);
        auto inOffice = openTemplate(*m_office);
        auto oneByOne = openTemplate(*direct);
        QVERIFY(inOffice && oneByOne);
        QVERIFY(*UnoWritesBlocksInOffice(*inOffice));
        QVERIFY(!*UnoWritesBlocksInOffice(*oneByOne));

        constexpr int kRows = 12, kColumns = 14; // the area C40:P51 of the detail sheet
        // Filling the whole area first makes a cell that should have been emptied, but was not,
        // show up as "old".
        const CellBlock old(kRows, QVector<CellValue>(kColumns, CellValue::ofText("old")));
        // The rows 0, 2, 4, 6 and 8 get two values each, and the last corner one more: 11 filled
        // cells out of 100. Index [9][9] lands in M50.
        CellBlock sparse(10, QVector<CellValue>(10)); // D41:M50, a tenth of it filled
        for (int r = 0; r < 10; r += 2) {
            sparse[r][0] = CellValue::ofText(QStringLiteral("P-%1").arg(r));
            sparse[r][5] = CellValue::ofNumber(r + 0.5);
        }
        sparse[9][9] = CellValue::ofText(QStringLiteral("末尾"));
        // Placed at I41, it covers I41:P48 and so rewrites part of the sparse block: the number at
        // I47 is lost, while the one at I49 stays. Both ways of writing must therefore keep the
        // order of the list.
        CellBlock dense(8, QVector<CellValue>(8, CellValue::ofText("d"))); // over the sparse one
        for (int r = 0; r < 8; ++r)
            dense[r][r] = CellValue::empty();
        // Placed at N40, it reaches N40:V47, so it empties cells that the dense block has just
        // filled and runs past the compared area.
        CellBlock emptyBig(8, QVector<CellValue>(9)); // nothing but emptying
        const QVector<BlockWrite> list = {
            {SA::DetailSheet, QStringLiteral("C40"), {{CellValue::ofText("first")}}},
            {SA::DetailSheet, QStringLiteral("D41"), sparse},
            {SA::DetailSheet,
             QStringLiteral("C51"),
             {{CellValue::ofInput("2004-01-15"), CellValue::ofText("007"),
               CellValue::ofNumber(3)}}},
            {SA::DetailSheet, QStringLiteral("I41"), dense},
            {SA::DetailSheet, QStringLiteral("N40"), emptyBig},
            {SA::AmountSheet, QStringLiteral("B2"), {{CellValue::ofText("other sheet")}}},
            {SA::DetailSheet, QStringLiteral("P51"), {{CellValue::ofText("")}}},
        };
        for (OfficeDocument* doc : {inOffice.get(), oneByOne.get()}) {
            QVERIFY(doc->setBlock(SA::DetailSheet, QStringLiteral("C40"), old));
            QVERIFY(doc->setBlocks(list));
        }
        // Folds kind, text and number into one string, so that a single comparison covers all
        // three and a mismatch prints them together.
        const auto shown = [](const Result<CellValue>& v) {
            if (!v)
                return QStringLiteral("<error>");
            return QStringLiteral("%1:%2:%3").arg(int(v->kind)).arg(v->text).arg(v->number);
        };
        int emptied = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // The column comes first and both parts count from 1: c = 0, r = 0 gives C40, and
                // c = 13, r = 11 gives P51.
                const QString a = CellAddress{3 + c, 40 + r}.toString();
                const QString expected = shown(oneByOne->cell(SA::DetailSheet, a));
                QCOMPARE(shown(inOffice->cell(SA::DetailSheet, a)), expected);
                emptied += expected.startsWith(QString::number(int(CellValue::Kind::Empty)));
            }
        // Two offices that both failed to empty anything would agree cell by cell, so equality
        // alone proves too little. Written in order, the list leaves 84 of the 168 cells empty,
        // well above this limit.
        QVERIFY(emptied > 50); // the mostly empty blocks did empty the old content
        QCOMPARE(inOffice->cell(SA::DetailSheet, QStringLiteral("M50"))->text,
                 QStringLiteral("末尾"));
        QCOMPARE(inOffice->cell(SA::DetailSheet, QStringLiteral("C51"))->number, 38001.0);
        QCOMPARE(inOffice->cell(SA::AmountSheet, QStringLiteral("B2"))->text,
                 QStringLiteral("other sheet"));
        inOffice->close();
        oneByOne->close();
        m_pids << direct->pid();
        direct->shutdown();
    }

    // A failing block stops the list: the blocks before it are written, the ones
    // after it are not, and the failure names the block.
    void aListOfBlocksStopsAtTheFirstThatFails_data() {
        QTest::addColumn<bool>("inOffice");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("named");
        // The message counts sheets from 1, so index 7 is named as sheet 8. "3I" has row and
        // column swapped, and ZZZZ would be column 475254, far more than a sheet has.
        for (bool inOffice : {true, false}) {
            const char* how = inOffice ? "in one request" : "block by block";
            QTest::addRow("sheet the workbook lacks, %s", how)
                << inOffice << 7 << QStringLiteral("A1") << QStringLiteral("シート 8 のセル A1");
            QTest::addRow("no cell address, %s", how)
                << inOffice << 0 << QStringLiteral("3I") << QStringLiteral("セル 3I");
            QTest::addRow("beyond the sheet's last column, %s", how)
                << inOffice << 0 << QStringLiteral("ZZZZ1") << QStringLiteral("セル ZZZZ1");
        }
    }
    void aListOfBlocksStopsAtTheFirstThatFails() {
        QFETCH(bool, inOffice);
        QFETCH(int, sheet);
        QFETCH(QString, address);
        QFETCH(QString, named);
        UnoOfficeOptions options;
        options.blockScript = inOffice;
        // Only the block by block rows need an office of their own; the others use the shared one,
        // where the options set above play no part.
        std::unique_ptr<UnoOffice> direct = inOffice ? nullptr : MakeUnoOffice(options);
        UnoOffice& office = inOffice ? *m_office : *direct;
        auto doc = openTemplate(office);
        QVERIFY(doc);
        QCOMPARE(*UnoWritesBlocksInOffice(*doc), inOffice);
        // The bad block stands in the middle, so that one write before it and one after it show
        // where the list stopped.
        const auto s = doc->setBlocks({
            {SA::DetailSheet, QStringLiteral("B34"), {{CellValue::ofText("before")}}},
            {sheet, address, {{CellValue::ofText("bad"), CellValue::ofText("bad")}}},
            {SA::DetailSheet, QStringLiteral("B36"), {{CellValue::ofText("after")}}},
        });
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        QVERIFY2(s.description().contains(named), qPrintable(s.description()));
        QCOMPARE(doc->cell(SA::DetailSheet, QStringLiteral("B34"))->text, QStringLiteral("before"));
        QCOMPARE(doc->cell(SA::DetailSheet, QStringLiteral("B36"))->kind, CellValue::Kind::Empty);
        // The document and the office still serve.
        QVERIFY(doc->setBlocks(
            {{SA::DetailSheet, QStringLiteral("B36"), {{CellValue::ofText("ok")}}}}));
        QCOMPARE(doc->cell(SA::DetailSheet, QStringLiteral("B36"))->text, QStringLiteral("ok"));
        doc->close();
        QVERIFY(office.isRunning());
        if (direct)
            direct->shutdown();
    }

    // The office keeps its macro in its profile; a fresh office on the same profile
    // (after a restart) sets it up again and still writes lists in one request.
    void aRestartedOfficeStillWritesListsInOneRequest() {
        // Declared before the office, so it is destroyed after it and the work folder is still
        // there while the office ends.
        QTemporaryDir parent;
        UnoOfficeOptions options;
        options.workParent = parent.path();
        auto office = MakeUnoOffice(options);
        // The same UnoOffice object serves both rounds. shutdown() at the end of the first ends
        // the process, and the next openTemplate starts another one under the same parent folder.
        for (int round = 0; round < 2; ++round) {
            auto doc = openTemplate(*office);
            QVERIFY(doc);
            QVERIFY(*UnoWritesBlocksInOffice(*doc));
            QVERIFY(doc->setBlocks(
                {{SA::DetailSheet,
                  QStringLiteral("B34"),
                  {{CellValue::ofText(QStringLiteral("round %1").arg(round))}}},
                 {SA::AmountSheet, QStringLiteral("D17"), {{CellValue::ofNumber(round)}}}}));
            // The text carries the number of the round, so what is read must come from the write
            // made by this process.
            QCOMPARE(doc->cell(SA::DetailSheet, QStringLiteral("B34"))->text,
                     QStringLiteral("round %1").arg(round));
            QCOMPARE(doc->cell(SA::AmountSheet, QStringLiteral("D17"))->number, double(round));
            doc->close();
            office->shutdown();
        }
    }

    void clearingEmptiesContentsAndKeepsTheLayout() {
        auto doc = openTemplate(*m_office);
        QVERIFY(doc);
        // 40 rows from row 34 on end at row 73, which matches the ranges cleared below.
        CellBlock lines(40, QVector<CellValue>(1, CellValue::ofText(QStringLiteral("x"))));
        QVERIFY(doc->setBlock(SA::DetailSheet, QStringLiteral("B34"), lines));
        QVERIFY(doc->setBlock(SA::DetailSheet, QStringLiteral("J34"), lines));
        QVERIFY(doc->clearRanges(SA::DetailSheet,
                                 {QStringLiteral("B34:B73"), QStringLiteral("J34:J73")}));
        for (const char* a : {"B34", "B72", "J34", "J35", "J73"})
            QCOMPARE(doc->cell(SA::DetailSheet, QString::fromLatin1(a))->kind,
                     CellValue::Kind::Empty);
        // The slot numbers beside the lines and the merges stay.
        QCOMPARE(doc->cell(SA::DetailSheet, QStringLiteral("A34"))->text, QStringLiteral("1"));
        QCOMPARE(*UnoMergedArea(*doc, SA::DetailSheet, QStringLiteral("B34")),
                 QStringLiteral("B34:I35"));
        // A range whose end lies before its start has to be refused, not turned round.
        QVERIFY(!doc->clearRanges(SA::DetailSheet, {QStringLiteral("B34:A1")}));
        doc->close();
    }

    // The template's two sheets and two further copies of each make 2 + 2 x 2 = 6. The page count
    // fits only if no sheet is left out and none spills onto a second page.
    void pdfHoldsEverySheetInOrder() {
        auto doc = openTemplate(*m_office);
        QVERIFY(doc);
        for (int page = 2; page <= 3; ++page) {
            QVERIFY(doc->copySheetToEnd(SA::DetailSheet));
            QVERIFY(doc->copySheetToEnd(SA::AmountSheet));
        }
        QCOMPARE(*doc->sheetCount(), 6);
        const QString pdf = path(QStringLiteral("six.pdf"));
        QVERIFY(doc->exportPdf(pdf));
        QCOMPARE(pdfPages(pdf), 6);
        doc->close();
    }

    // Bad arguments must come back as failed results, and neither the document nor the office may
    // be lost through them.
    void badAddressesAndSheetsFailAsValues() {
        auto doc = openTemplate(*m_office);
        QVERIFY(doc);
        auto s = doc->setCell(SA::DetailSheet, QStringLiteral("3I"), CellValue::ofText("x"));
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        s = doc->setCell(7, QStringLiteral("A1"), CellValue::ofText("x"));
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        // The template has only the sheets 0 and 1, so there is nothing to copy at index 9.
        QVERIFY(!doc->copySheetToEnd(9));
        // The first row has one cell and the second none. A block must have rows of equal length.
        QVERIFY(!doc->setBlock(0, QStringLiteral("A1"), CellBlock{{CellValue::empty()}, {}}));
        // The document is still usable after refused calls.
        QVERIFY(doc->setCell(SA::DetailSheet, QStringLiteral("A1"), CellValue::ofText("ok")));
        doc->close();
        QVERIFY(m_office->isRunning());
    }

    void storingWhereNoFileCanBeFails() {
        auto doc = openTemplate(*m_office);
        QVERIFY(doc);
        // An ordinary file used as if it were a folder makes the path impossible for any user,
        // even one whom file permissions would not stop.
        QFile plain(path(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const auto s = doc->storeCopy(path(QStringLiteral("plain-file/x.xls")));
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::SheetFile);
        QVERIFY(!s.description().isEmpty());
        // The folder can be written here; it is the file extension, which matches no known format,
        // that makes the call fail.
        QVERIFY(!doc->storeCopy(path(QStringLiteral("x.unknown"))));
        doc->close();
        QVERIFY(m_office->isRunning());
    }

    // "missing" and "empty file" have the same content, so the exists column tells them apart. The
    // CSV row matters because LibreOffice can load plain text as a sheet, and that must not pass
    // for a workbook.
    void unusableWorkbooksFailAsTemplateErrors_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("not a workbook\x01\x02 at all\n") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("csv text") << QByteArray("a,b,c\n1,2,3\n") << true;
    }

    void unusableWorkbooksFailAsTemplateErrors() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        // The row's name is part of the file name, so no row finds a file that another one left
        // behind.
        const QString file = path(QStringLiteral("damaged-%1.xls").arg(QTest::currentDataTag()));
        // The file object ends with this block, which flushes and closes the file before the
        // office opens it.
        if (exists) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        auto doc = m_office->open(file);
        QVERIFY(!doc);
        QCOMPARE(doc.error().number, ErrorCode::Template);
        QVERIFY(doc.error().description.contains(file));
        // Nothing of the failed load stays in the office, which still serves.
        QCOMPARE(*m_office->openDocumentCount(), 0);
        auto good = openTemplate(*m_office);
        QVERIFY(good);
        good->close();
    }

    // Uses an office of its own, since killing the shared one would disturb the other tests.
    void killedOfficeFailsCleanlyAndRestarts() {
        auto office = MakeUnoOffice();
        auto doc = openTemplate(*office);
        QVERIFY(doc);
        const qint64 pid = office->pid();
        QVERIFY(pid > 0);
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QElapsedTimer t;
        t.start();
        const auto s = doc->setCell(SA::DetailSheet, QStringLiteral("B34"), CellValue::ofText("x"));
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        QVERIFY2(s.description().contains(QStringLiteral("LibreOffice")),
                 qPrintable(s.description()));
        // A dead process must be noticed as such; the caller may not be left waiting on it.
        QVERIFY(t.elapsed() < 10000);
        QVERIFY(!processGroupAlive(pid));
        QVERIFY(!office->isRunning());
        // Later calls on the lost document fail at once; closing it is harmless.
        QVERIFY(!doc->store());
        doc->close();
        // The next document gets a fresh office.
        auto again = openTemplate(*office);
        QVERIFY(again);
        // A different id proves that a new process was started and the dead one was not taken for
        // a running office.
        QVERIFY(office->pid() != pid);
        QVERIFY(again->setCell(SA::DetailSheet, QStringLiteral("B34"), CellValue::ofText("x")));
        again->close();
        const qint64 second = office->pid();
        office->shutdown();
        QVERIFY(!processGroupAlive(second));
    }

    void hangingOfficeIsKilledAtTheDeadline_data() {
        QTest::addColumn<bool>("inList");
        QTest::newRow("one block") << false;
        QTest::newRow("a list of blocks in one request") << true;
    }
    // A stopped process keeps its connection open but never answers, so unlike a killed one it can
    // be detected only by the call running out of time.
    void hangingOfficeIsKilledAtTheDeadline() {
        QFETCH(bool, inList);
        OfficeLogCapture log;
        UnoOfficeOptions options;
        // Short, to keep the test quick, yet the document must still load and the macro be set up
        // within it before the office is stopped.
        options.callTimeout = std::chrono::milliseconds(2000);
        auto office = MakeUnoOffice(options);
        auto doc = openTemplate(*office);
        QVERIFY(doc);
        // The macro is set up before the office stops, so that the list hangs in it.
        QVERIFY(*UnoWritesBlocksInOffice(*doc));
        const qint64 pid = office->pid();
        QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
        QElapsedTimer t;
        t.start();
        const CellValue x = CellValue::ofText("x");
        const auto s = inList ? doc->setBlocks({{SA::DetailSheet, QStringLiteral("B34"), {{x}}},
                                                {SA::DetailSheet, QStringLiteral("B36"), {{x}}}})
                              : doc->setCell(SA::DetailSheet, QStringLiteral("B34"), x);
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        QVERIFY2(s.description().contains(QStringLiteral("応答しない")),
                 qPrintable(s.description()));
        // The lower limit shows that the call really waited for its 2000 ms, with 100 ms allowed
        // for differences between clocks. The upper one leaves room for killing the process.
        QVERIFY(t.elapsed() >= 1900);
        QVERIFY(t.elapsed() < 8000);
        QVERIFY(!processGroupAlive(pid));
        // The log has to carry the same description the caller got, so that both can be matched.
        QVERIFY2(log.has(QStringLiteral("warning: office killed: ") + s.description()),
                 qPrintable(log.lines().join('\n')));
        doc->close();
        office->shutdown();
    }

    void officeThatCannotStartFailsClearly() {
        OfficeLogCapture log;
        UnoOfficeOptions options;
        options.program = QStringLiteral("/nonexistent/soffice.bin");
        auto office = MakeUnoOffice(options);
        QElapsedTimer t;
        t.start();
        // Calls open() directly, because openTemplate would drop the error this test looks at. The
        // template itself is fine, so the error must be Office and not Template.
        auto doc = office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(!doc);
        QCOMPARE(doc.error().number, ErrorCode::Office);
        QVERIFY(t.elapsed() < 10000);
        QVERIFY(!office->isRunning());
        QVERIFY2(log.has(QStringLiteral("warning: office did not start: ")),
                 qPrintable(log.lines().join('\n')));
    }

    // The document object outlives its office: calls on it must fail with a result, and closing it
    // afterwards must still be possible.
    void shutdownEndsTheOfficeAndItsDocuments() {
        auto office = MakeUnoOffice();
        auto doc = openTemplate(*office);
        QVERIFY(doc);
        const qint64 pid = office->pid();
        office->shutdown();
        QVERIFY(!processGroupAlive(pid));
        const auto s = doc->setCell(0, QStringLiteral("A1"), CellValue::ofText("x"));
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::Office);
        doc->close();
    }

    void workFoldersOfKilledToolsAreRemoved() {
        QTemporaryDir parent;
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForFinished());
        // QProcess reports 0 once its process has ended, so a fixed high number is used in that
        // case.
        const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
        // Builds a work folder as a tool would leave it: a profile folder and a file named owner
        // that holds the process id of the tool in decimal.
        auto makeDir = [&](const QString& name, qint64 owner) {
            QDir(parent.path()).mkpath(name + "/profile");
            // Private, as the tool makes its work folders.
            QFile::setPermissions(parent.filePath(name),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile f(parent.filePath(name + "/owner"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(owner));
        };
        makeDir(QStringLiteral("tavlo-office-Stale1"), deadPid);
        // Owned by the test's own process, which is certainly running, so this folder must survive
        // the cleaning.
        makeDir(QStringLiteral("tavlo-office-Live12"), QCoreApplication::applicationPid());
        QDir(parent.path()).mkpath(QStringLiteral("unrelated"));
        UnoOfficeOptions options;
        options.workParent = parent.path();
        auto office = MakeUnoOffice(options);
        QVERIFY(office->start());
        // Recorded now, because the office object is destroyed further down and its id could not
        // be asked for then.
        m_pids << office->pid();
        QVERIFY(!QFileInfo::exists(parent.filePath(QStringLiteral("tavlo-office-Stale1"))));
        QVERIFY(QFileInfo::exists(parent.filePath(QStringLiteral("tavlo-office-Live12"))));
        QVERIFY(QFileInfo::exists(parent.filePath(QStringLiteral("unrelated"))));
        // Destroying the office removes the folder it made. Stale1 went at the start, so of the
        // three only Live12 is left to be counted.
        office.reset();
        // Its own folder goes with it.
        QCOMPARE(
            QDir(parent.path()).entryList({QStringLiteral("tavlo-office-*")}, QDir::Dirs).size(),
            1);
    }

    // A batch keeps the office busy for minutes; the windows stay ahead of it.
    void theOfficeRunsBelowTheToolsPriority_data() {
        // The office's value is the tool's plus the increment, with 19 as the upper end: 0 + 10 =
        // 10, 15 + 10 = 25 cut to 19, and 5 + 0 = 5.
        QTest::addColumn<int>("toolNice");
        QTest::addColumn<int>("increment");
        QTest::addColumn<int>("officeNice");
        QTest::newRow("the default, ten lower") << 0 << 10 << 10;
        QTest::newRow("never beyond the lowest priority") << 15 << 10 << 19;
        QTest::newRow("no increment: as the tool") << 5 << 0 << 5;
    }
    void theOfficeRunsBelowTheToolsPriority() {
        QFETCH(int, toolNice);
        QFETCH(int, increment);
        QFETCH(int, officeNice);
        UnoOfficeOptions options;
        options.niceIncrement = increment;
        auto office = MakeUnoOffice(options);
        // The nice value belongs to a thread: the office is started from one of
        // the test's own, at the tool's value of the row.
        bool niced = false, started = false;
        // On Linux this call changes only the calling thread, and a process inherits the value of
        // the thread that starts it. A thread of its own is used because an unprivileged process
        // may not lower the value again, which would affect the later rows and tests.
        std::thread starter([&] {
            niced = setpriority(PRIO_PROCESS, 0, toolNice) == 0;
            if (niced)
                started = bool(office->start());
        });
        // Both flags are written by the thread through references, so they may be read only after
        // it has been joined.
        starter.join();
        if (!niced)
            QSKIP("the test runs at a lower priority than the row's tool, and may not rise");
        QVERIFY(started);
        const qint64 pid = office->pid();
        m_pids << pid;
        // A document loaded makes the office start its worker threads too.
        auto doc = openTemplate(*office);
        QVERIFY(doc);
        const QList<int> nice = threadNiceValues(pid);
        QVERIFY(!nice.isEmpty());
        // The set folds equal values into one, so it matches only if every thread that was read,
        // main or worker, runs at the expected value.
        QCOMPARE(QSet<int>(nice.begin(), nice.end()), QSet<int>{officeNice});
        doc->close();
        office->shutdown();
    }

    // Never calls shutdown(), so ending the process is left to the destructor alone.
    void destroyingTheOfficeLeavesNoProcess() {
        qint64 pid = -1;
        {
            auto office = MakeUnoOffice();
            QVERIFY(office->start());
            pid = office->pid();
            // Without this check the one after the block would also pass for an office that had
            // never run.
            QVERIFY(processGroupAlive(pid));
        }
        QVERIFY(!processGroupAlive(pid));
    }
};

// Creates only a QCoreApplication, so the tests need no display. The moc include below is needed
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestUnoOffice)
#include "tst_UnoOffice.moc"
