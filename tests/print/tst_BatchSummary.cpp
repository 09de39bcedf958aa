/*
 * Builds the outcomes of print passes by hand and checks the text, folder and flags that the
 * summary functions derive from them; nothing is printed or saved. A test pairs a work list, with
 * an item for each PO asked for, with reports for the POs reached, in the same order. A batch that
 * stopped or was cancelled is therefore shown by having fewer reports than items. Static helpers
 * make the reports of POs that went well, and the tests then change single fields. Many messages
 * are compared whole, so the order of the lines, the counts and the punctuation are part of what
 * is checked.
 */
#include "print/BatchSummary.h"

#include <QTest>

// QTest columns hold their values in a QVariant, so the enum must be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(PrintReport::Stage)

// The message after a batch, from the pass's reports alone: the counts, the folder
// the sheets went to, the failure with its number, and the POs left undone.
class BatchSummaryTest : public QObject {
    Q_OBJECT

    using Item = PrintPass::Item;

    // Job 0 means that nothing was sent to a printer. The marked argument sets both the request
    // and its result, so a mark that was asked for but not made has to be built by hand, as the
    // failure test does.
    static PrintReport saved(const QString& po, int job = 0, bool marked = false) {
        PrintReport r;
        r.poNumber = po;
        r.savedFile = QStringLiteral("/srv/po/") + po + QStringLiteral(".xls");
        r.job = job;
        r.markAsked = marked;
        r.marked = marked;
        return r;
    }
    // With no savedFile and no job, this report adds to the count of marks alone and offers no
    // folder.
    static PrintReport markedOnly(const QString& po) {
        PrintReport r;
        r.poNumber = po;
        r.markAsked = true;
        r.marked = true;
        return r;
    }

private slots:
    void aWholeBatchCountsWhatItDidAndNamesTheFolder() {
        // The two flags ask for the sheet and for the mark: A1 wants both, A2 only its sheet, A3
        // only its mark.
        const std::vector<Item> work{{"A1", true, true}, {"A2", true, false}, {"A3", false, true}};
        PrintPass::Outcome outcome;
        outcome.reports = {saved("A1", 7, true), saved("A2", 8), markedOnly("A3")};
        outcome.reports[1].pdfFile = QStringLiteral("/srv/po/A2.pdf");
        const BatchSummary s = SummarizeBatch(work, outcome);
        QVERIFY(!s.failed);
        QCOMPARE(s.folder, QStringLiteral("/srv/po"));
        // Sheets are A1 and A2, the one PDF is A2's, the print jobs are 7 and 8, and the marks are
        // A1 and A3. A3 still counts among the 3 POs handled though it has no sheet.
        QCOMPARE(s.text, QStringLiteral("3 件のPOを処理しました。\n"
                                        "シートの保存: 2 件（保存先「/srv/po」）\n"
                                        "PDFの保存: 1 件（シートと同じフォルダ）\n"
                                        "印刷: 2 件\n"
                                        "抽出済みにしたPO: 2 件"));
    }

    // The POs a run that marks left alone are named, apart from what it did: held by
    // another run (the batch is then incomplete: they are neither printed nor marked),
    // and found extracted already. Neither is a failure.
    void POsLeftAloneAreNamedAndHeldOnesMakeTheBatchIncomplete() {
        const std::vector<Item> work{
            {"A1", true, true}, {"A2", true, true}, {"A3", true, true}, {"A4", false, true}};
        PrintPass::Outcome outcome;
        // These three carry no saved file, job or mark, so the counts of sheets, prints and marks
        // stay at 1, all from A1.
        PrintReport held, extracted, markedBefore;
        held.poNumber = "A2";
        held.skipped = PrintReport::Skip::HeldElsewhere;
        held.waitedSeconds = 30;
        extracted.poNumber = "A3";
        extracted.skipped = PrintReport::Skip::AlreadyExtracted;
        markedBefore.poNumber = "A4";
        markedBefore.skipped = PrintReport::Skip::AlreadyExtracted;
        // A skipped PO has a report of its own, so all four items are accounted for and no list of
        // unfinished POs follows.
        outcome.reports = {saved("A1", 7, true), held, extracted, markedBefore};
        const BatchSummary s = SummarizeBatch(work, outcome);
        QVERIFY(!s.failed);
        QVERIFY(s.incomplete);
        QCOMPARE(s.text,
                 QStringLiteral("4 件のPOを処理しました。\n"
                                "シートの保存: 1 件（保存先「/srv/po」）\n"
                                "印刷: 1 件\n"
                                "抽出済みにしたPO: 1 件\n"
                                "他の端末で印刷中のため、30 秒待って飛ばしたPO（印刷も抽出もして"
                                "いません）: 1 件（A2）\n"
                                "既に抽出済みになっていたPO（他の端末での印刷など。印刷していませ"
                                "ん）: 2 件（A3、A4）"));
        // Only the held PO is replaced; the two found extracted remain, which shows that they do
        // not make a batch incomplete.
        outcome.reports[1] = saved("A2", 8, true);
        QVERIFY(!SummarizeBatch(work, outcome).incomplete);
    }

    // Sheets saved for want of a printer, marked or not, are said first: the batch
    // must not read as printed. A sheet saved while another printed is counted apart.
    void sheetsSavedWithoutAPrinterAreSaidFirst() {
        const std::vector<Item> work{{"A1", true, true}, {"A2", true, false}, {"A3", true, true}};
        PrintPass::Outcome outcome;
        // A1 and A2 have job 0 and get the NoPrinter reason below, A3 has job 9. That gives 2
        // saved only, 1 of those marked, and 1 printed.
        outcome.reports = {saved("A1", 0, true), saved("A2"), saved("A3", 9, true)};
        outcome.reports[0].printSkipped = PrintReport::PrintSkip::NoPrinter;
        outcome.reports[1].printSkipped = PrintReport::PrintSkip::NoPrinter;
        const BatchSummary s = SummarizeBatch(work, outcome);
        QCOMPARE(s.text,
                 QStringLiteral("3 件のPOを処理しました。\n"
                                "プリンターが設定されていないため、2 件のPOは保存しただけで、"
                                "印刷していません（そのうち 1 件は抽出済みにしました）。\n"
                                "シートの保存: 3 件（保存先「/srv/po」）\n"
                                "印刷: 1 件\n"
                                "抽出済みにしたPO: 2 件"));
        // New reports drop the NoPrinter reasons too, and with a job on each of them the leading
        // sentence must vanish.
        outcome.reports = {saved("A1", 5, true), saved("A2", 6), saved("A3", 9, true)};
        QVERIFY2(!SummarizeBatch(work, outcome).text.contains(QStringLiteral("プリンターが")),
                 qPrintable(SummarizeBatch(work, outcome).text));
    }

    void marksOnlyHaveNoFolderToOpen() {
        const std::vector<Item> work{{"A1", false, true}};
        PrintPass::Outcome outcome;
        outcome.reports = {markedOnly("A1")};
        const BatchSummary s = SummarizeBatch(work, outcome);
        QVERIFY(!s.failed);
        QCOMPARE(s.folder, QString());
        // The line break straight after the count shows that no folder is put in brackets when no
        // sheet was saved.
        QVERIFY2(s.text.contains(QStringLiteral("シートの保存: 0 件\n")), qPrintable(s.text));
        QVERIFY2(s.text.contains(QStringLiteral("抽出済みにしたPO: 1 件")), qPrintable(s.text));
    }

    // The failing PO and every one after it are named as not done; the failure keeps
    // its one wording and its number.
    void aFailureSaysWhatFailedAndWhatIsLeft_data() {
        QTest::addColumn<PrintReport::Stage>("stage");
        QTest::addColumn<QString>("said");
        QTest::newRow("sheet")
            << PrintReport::Stage::Sheet
            << "PO番号「A2」のシートを作成できませんでした。抽出済みにはしていません。";
        // Here the sheet exists, so the sentence must say where it lies; in the row above there is
        // no file to name.
        QTest::newRow("print") << PrintReport::Stage::Print
                               << "PO番号「A2」のシートは「/srv/po/A2.xls」に保存しましたが、"
                                  "印刷できませんでした。抽出済みにはしていません。";
    }
    void aFailureSaysWhatFailedAndWhatIsLeft() {
        QFETCH(PrintReport::Stage, stage);
        QFETCH(QString, said);
        std::vector<Item> work{{"A1", true, true}, {"A2", true, true}};
        // Adds A3 to A25, which makes 25 items, enough to pass the limit on named POs.
        for (int i = 3; i <= 25; ++i)
            work.push_back({QStringLiteral("A%1").arg(i), true, true});
        PrintPass::Outcome outcome;
        // A print failure leaves a saved sheet but no job, a sheet failure leaves neither. The PO
        // number is set again below because the default report has none.
        PrintReport failed = stage == PrintReport::Stage::Sheet ? PrintReport() : saved("A2");
        failed.poNumber = QStringLiteral("A2");
        failed.markAsked = true;
        failed.fail(stage, Error{9105, QStringLiteral("プリンター「X」が見つかりません。")});
        outcome.reports = {saved("A1", 3, true), failed};
        const BatchSummary s = SummarizeBatch(work, outcome);
        QVERIFY(s.failed);
        QCOMPARE(s.folder, QStringLiteral("/srv/po"));
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("25 件のPOのうち 2 件目で止まりました。"));
        QVERIFY2(s.text.contains(said + QStringLiteral("\nエラー番号: 9105\nプリンター「X」が"
                                                       "見つかりません。")),
                 qPrintable(s.text));
        // Only A1 counts. A2 asked for its mark, but a request that was not met is not counted.
        QVERIFY2(s.text.contains(QStringLiteral("印刷: 1 件\n抽出済みにしたPO: 1 件")),
                 qPrintable(s.text));
        // At most twenty named, the rest counted.
        QCOMPARE(lines.last(),
                 QStringLiteral("印刷・抽出を終えていないPO（24 件）: A2、A3、A4、A5、"
                                "A6、A7、A8、A9、A10、A11、A12、A13、A14、A15、A16、A17、"
                                "A18、A19、A20、A21、ほか 4 件"));
    }

    // A PO number with control codes reaches the message only as U+XXXX.
    void poNumbersAreShownEscaped() {
        // The escape character sits in the second PO, which is never reached, so it gets into the
        // text through the list of unfinished POs.
        const std::vector<Item> work{{"A1", true, false},
                                     {QStringLiteral("B\x1b[2J"), true, false}};
        PrintPass::Outcome outcome;
        PrintReport failed;
        failed.poNumber = QStringLiteral("A1");
        failed.fail(PrintReport::Stage::Sheet, Error{9101, QStringLiteral("x")});
        outcome.reports = {failed};
        const BatchSummary s = SummarizeBatch(work, outcome);
        // Only the control character is replaced; the printable rest of the sequence stays as it
        // is.
        QVERIFY2(s.text.endsWith(QStringLiteral("A1、BU+001B[2J")), qPrintable(s.text));
    }

    void aCombinedPdfNamesItsFileOrSaysWhyItIsNotThere() {
        const std::vector<Item> work{{"A1", true, false}, {"A2", true, false}};
        PrintPass::Outcome done;
        done.reports = {saved("A1"), saved("A2")};
        // These are the single PDFs that go into the combined one. The message names the target
        // path passed as the third argument.
        done.reports[0].exportedPdf = QStringLiteral("/tmp/x/1.pdf");
        done.reports[1].exportedPdf = QStringLiteral("/tmp/x/2.pdf");
        const BatchSummary ok = SummarizeCombinedPdf(work, done, QStringLiteral("/home/u/a.pdf"));
        QVERIFY(!ok.failed);
        QCOMPARE(ok.folder, QStringLiteral("/srv/po"));
        QCOMPARE(ok.text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("2 件のPOのシートをPDF「/home/u/a.pdf」にまとめました。"));
        QVERIFY(!ok.text.contains(QStringLiteral("印刷:")));

        PrintPass::Outcome unwritten = done;
        // Both reports are good here. The failure belongs to the outcome as a whole, and it alone
        // must turn the result into a failed one.
        unwritten.gateFailure = Error{9160, QStringLiteral("書けません")};
        const BatchSummary gate =
            SummarizeCombinedPdf(work, unwritten, QStringLiteral("/home/u/a.pdf"));
        QVERIFY(gate.failed);
        QVERIFY2(gate.text.startsWith(QStringLiteral("PDF「/home/u/a.pdf」は作成していません。")),
                 qPrintable(gate.text));
        QVERIFY2(gate.text.endsWith(QStringLiteral("PDFを作成できませんでした。\nエラー番号: 9160\n"
                                                   "書けません")),
                 qPrintable(gate.text));

        PrintPass::Outcome stopped;
        PrintReport failed;
        failed.poNumber = QStringLiteral("A1");
        failed.fail(PrintReport::Stage::Sheet, Error{9102, QStringLiteral("フォルダがありません")});
        stopped.reports = {failed};
        const BatchSummary sheet =
            SummarizeCombinedPdf(work, stopped, QStringLiteral("/home/u/a.pdf"));
        QVERIFY(sheet.failed);
        QVERIFY2(sheet.text.contains(QStringLiteral("PO番号「A1」のシートを作成できませんでした。\n"
                                                    "エラー番号: 9102")),
                 qPrintable(sheet.text));
        // Unlike the batch summary, this list leaves out the PO that failed and names only those
        // after it, so A2 stands alone.
        QVERIFY2(sheet.text.endsWith(QStringLiteral("処理していないPO（1 件）: A2")),
                 qPrintable(sheet.text));
    }

    // 「中止」 is no failure: how far it went, then what was not done; a failure in the
    // PO under way is told as a failure all the same.
    void aCancelledBatchSaysHowFarItWent() {
        const std::vector<Item> work{{"A1", true, true}, {"A2", true, false}, {"A3", false, true}};
        PrintPass::Outcome outcome;
        // One report for three items: the pass ended after A1. The third argument below tells the
        // summary that this was a cancellation.
        outcome.reports = {saved("A1", 7, true)};
        const BatchSummary s = SummarizeBatch(work, outcome, true);
        QVERIFY(!s.failed);
        QCOMPARE(s.text, QStringLiteral("中止しました。3 件のPOのうち 1 件を処理しました。\n"
                                        "シートの保存: 1 件（保存先「/srv/po」）\n"
                                        "印刷: 1 件\n"
                                        "抽出済みにしたPO: 1 件\n"
                                        "\n"
                                        "印刷・抽出を終えていないPO（2 件）: A2、A3"));
        // Pressed during the last PO: all was done.
        outcome.reports = {saved("A1", 7, true), saved("A2", 8), markedOnly("A3")};
        // The cancel flag is still set, but the reports cover the whole work list, so the text
        // opens like that of a finished batch.
        QVERIFY(SummarizeBatch(work, outcome, true)
                    .text.startsWith(QStringLiteral("3 件のPOを処理しました。")));
        PrintReport failed;
        failed.poNumber = QStringLiteral("A1");
        failed.fail(PrintReport::Stage::Sheet, Error{9102, QStringLiteral("フォルダがありません")});
        outcome.reports = {failed};
        // The flag is set here too, yet the failure decides the opening line, and A1 counts as the
        // first of three.
        const BatchSummary f = SummarizeBatch(work, outcome, true);
        QVERIFY(f.failed);
        QVERIFY2(f.text.startsWith(QStringLiteral("3 件のPOのうち 1 件目で止まりました。")),
                 qPrintable(f.text));
    }
};

// Starts a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(BatchSummaryTest)
#include "tst_BatchSummary.moc"
