/*
 * Compares the wording that PrintReportLead and PrintReportText build from a PrintReport,
 * character by character. The table rows build reports that stopped at one stage each and pair
 * them with the expected lead; a single slot then checks the lead alone and the full text with the
 * error below it. A report without a failure is checked separately, because there the text
 * consists of the lead sentences only. Nothing is printed or saved, so the paths and job numbers
 * are plain values.
 */
#include "sheet/PrintReport.h"

#include <QTest>

// QTest keeps table columns as QVariant, so addColumn and QFETCH can carry a PrintReport only once
// it is a registered metatype.
Q_DECLARE_METATYPE(PrintReport)

// The one wording of a PO's print: what was done, stage by stage, and where it
// stopped; never "could not be made" for a sheet that is in the folder.
class PrintReportTest : public QObject {
    Q_OBJECT

private slots:
    void theLeadSaysWhatWasDoneAndWhatFailed_data() {
        QTest::addColumn<PrintReport>("report");
        QTest::addColumn<QString>("lead");
        const Error e{9105, QStringLiteral("理由")};
        // Fills only the fields that choose the wording. A job of 0 stands for no print, and an
        // empty saved path for no sheet, so those parts drop out of the sentence. The error is the
        // same for all rows, which lets the test slot append one fixed tail.
        const auto report = [&](const QString& saved, int job, bool markAsked,
                                std::optional<PrintReport::Stage> failed) {
            PrintReport r;
            r.poNumber = QStringLiteral("P-1");
            r.savedFile = saved;
            r.job = job;
            r.markAsked = markAsked;
            if (failed)
                r.fail(*failed, e);
            return r;
        };
        using S = PrintReport::Stage;
        QTest::newRow("sheet failed")
            << report({}, 0, false, S::Sheet) << "PO番号「P-1」のシートを作成できませんでした。";
        QTest::newRow("sheet failed, mark asked")
            << report({}, 0, true, S::Sheet)
            << "PO番号「P-1」のシートを作成できませんでした。抽出済みにはしていません。";
        QTest::newRow("print failed after the save")
            << report("/s/P-1.xls", 0, false, S::Print)
            << "PO番号「P-1」のシートは「/s/P-1.xls」に保存しましたが、印刷できませんでした。";
        QTest::newRow("print failed, mark asked")
            << report("/s/P-1.xls", 0, true, S::Print)
            << "PO番号「P-1」のシートは「/s/P-1.xls」に保存しましたが、印刷できませんでした。"
               "抽出済みにはしていません。";
        QTest::newRow("mark failed after the print")
            << report("/s/P-1.xls", 12, true, S::Mark)
            << "PO番号「P-1」のシートは「/s/P-1.xls」に保存して印刷しました（印刷ジョブ 12）が、"
               "抽出済みにできませんでした。";
        QTest::newRow("mark failed, no printer configured")
            << report("/s/P-1.xls", 0, true, S::Mark)
            << "PO番号「P-1」のシートは「/s/"
               "P-1.xls」に保存しましたが、抽出済みにできませんでした。";
        QTest::newRow("mark failed, no sheet asked")
            << report({}, 0, true, S::Mark) << "PO番号「P-1」を抽出済みにできませんでした。";
        // The failing stage alone does not settle the sentence here: with a queue name the reader
        // must also learn that printing was skipped, while the row without one speaks of the PDF
        // alone.
        PrintReport pdfForPrinter = report("/s/P-1.xls", 0, true, S::Pdf);
        pdfForPrinter.printerQueue = QStringLiteral("TavloPDF");
        QTest::newRow("the PDF kept beside failed, a printer set")
            << pdfForPrinter
            << "PO番号「P-1」のシートは「/s/P-1.xls」に保存しましたが、PDFを作成または保存"
               "できなかったため、印刷していません。抽出済みにはしていません。";
        QTest::newRow("the PDF kept beside failed, no printer")
            << report("/s/P-1.xls", 0, false, S::Pdf)
            << "PO番号「P-1」のシートは「/s/P-1.xls」に保存しましたが、PDFを作成または保存"
               "できませんでした。";
        PrintReport keptThenRefused = report("/s/P-1.xls", 0, false, S::Print);
        keptThenRefused.pdfFile = QStringLiteral("/s/P-1.pdf");
        QTest::newRow("print failed after the PDF was kept")
            << keptThenRefused
            << "PO番号「P-1」のシートは「/s/P-1.xls」に保存しましたが、印刷できませんでした。"
               "PDFは「/s/P-1.pdf」に保存しました。";
        // An escape character and a right-to-left override could change how a terminal or a box
        // shows the message. The expected text has them spelled out as U+001B and U+202E.
        PrintReport hostile = report(QStringLiteral("/s/\x1b[2J.xls"), 0, false, S::Print);
        hostile.poNumber = QStringLiteral("P\u202e1");
        QTest::newRow("control codes in the PO number and the path")
            << hostile
            << "PO番号「PU+202E1」のシートは「/s/U+001B[2J.xls」に保存しましたが、"
               "印刷できませんでした。";
    }
    // A PO done says all it did, the PDF kept beside the sheet included.
    void aDonePOSaysWhatItDid() {
        PrintReport r;
        r.poNumber = QStringLiteral("P-1");
        r.savedFile = QStringLiteral("/s/P-1.xls");
        r.pdfFile = QStringLiteral("/s/P-1.pdf");
        r.job = 4;
        // Both flags are needed for the closing sentence: markAsked says that the mark was wanted,
        // marked that it was set.
        r.markAsked = r.marked = true;
        QCOMPARE(PrintReportText(r),
                 QStringLiteral("PO番号「P-1」のシートを「/s/P-1.xls」に保存して印刷しました"
                                "（印刷ジョブ 4）。PDFを「/s/P-1.pdf」に保存しました。"
                                "抽出済みにしました。"));
    }

    void theLeadSaysWhatWasDoneAndWhatFailed() {
        QFETCH(PrintReport, report);
        QFETCH(QString, lead);
        QCOMPARE(PrintReportLead(report), lead);
        // Boxes and the command line put the error below it.
        QCOMPARE(PrintReportText(report), lead + QStringLiteral("\nエラー番号: 9105\n理由"));
    }
};

QTEST_GUILESS_MAIN(PrintReportTest)
#include "tst_PrintReport.moc"
