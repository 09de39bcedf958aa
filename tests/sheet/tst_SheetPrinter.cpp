/*
 * Sends a PDF through SheetPrinter to a live print queue, waits for the result on disk, and checks
 * that jobs which cannot be printed come back as printer errors. The set-up creates the queue and
 * a four-page PDF, and the printing cases share both. Since the queue's state is shared too, a
 * case that stops the queue has to start it again before the next one runs.
 */
#include "OfficeTestSupport.h"
#include "sheet/SheetPrinter.h"
#include "sheet/uno/UnoOffice.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace OfficeTestSupport;

// Printing through a real CUPS spooler onto a cups-pdf queue of the test's own.
class TestSheetPrinter : public QObject {
    Q_OBJECT

private:
    // The process id keeps this run's queue apart from that of another run using the same spooler
    // at the same time.
    QString m_queue = QStringLiteral("TavloTest%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir m_dir;
    QString m_pdf; // a four-page sheet file exported by the office

    // True only if the program started, ended by itself within 60 seconds and returned 0; a
    // program that cannot be started makes waitForFinished fail, so it counts as a failure as
    // well.
    static bool run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    static QString outputFolder() { return QDir::homePath() + QStringLiteral("/PDF"); }

private slots:
    void initTestCase() {
        // The spooler has to be up first, because lpadmin talks to it.
        QVERIFY2(run(QStringLiteral(TAVLO_SOURCE_DIR "/scripts/start-cups.sh"), {}),
                 "the spooler and the PDF queue start");
        // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept
        // jobs, before -p it would ask for encryption instead.
        QVERIFY(run(QStringLiteral("lpadmin"), {"-p", m_queue, "-v", "cups-pdf:/", "-E", "-P",
                                                "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}));

        auto office = MakeUnoOffice();
        auto doc = office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(doc);
        // Two sheets of one page each become four: the copy of sheet 0 lands at index 2, that of
        // sheet 1 at index 3. With several pages, a job that loses some of them is noticed.
        QVERIFY((*doc)->copySheetToEnd(0));
        QVERIFY((*doc)->copySheetToEnd(1));
        m_pdf = m_dir.filePath(QStringLiteral("sheet.pdf"));
        QVERIFY((*doc)->exportPdf(m_pdf));
        (*doc)->close();
        office->shutdown();
        // Checked here so that a wrong export fails the set-up and is not taken for a printing
        // fault.
        QCOMPARE(pdfPages(m_pdf), 4);
    }

    void cleanupTestCase() { run(QStringLiteral("lpadmin"), {"-x", m_queue}); }

    void queueNameIsTheTextBeforeOn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("queue");
        QTest::newRow("name on port") << "TavloPDF ON cups-pdf:/"
                                      << "TavloPDF";
        QTest::newRow("name alone") << "TavloPDF"
                                    << "TavloPDF";
        QTest::newRow("first ON only") << "A ON B ON C"
                                       << "A";
        QTest::newRow("lower-case on is part of the name") << "Office on 2F"
                                                           << "Office on 2F";
        QTest::newRow("empty") << ""
                               << "";
    }

    void queueNameIsTheTextBeforeOn() {
        QFETCH(QString, text);
        QFETCH(QString, queue);
        QCOMPARE(SheetPrinter::queueName(text), queue);
    }

    void everyPageArrivesOnTheQueue() {
        // The time in milliseconds makes the title distinct, so the search below does not pick up
        // the output of an earlier run.
        const QString title =
            QStringLiteral("tavlo-print-%1").arg(QDateTime::currentMSecsSinceEpoch());
        const auto job =
            SheetPrinter::printPdf(m_queue + QStringLiteral(" ON cups-pdf:/"), m_pdf, title);
        QVERIFY2(job, qPrintable(job.error().description));
        QVERIFY(*job > 0);
        // cups-pdf writes the job, titled by the job title, into the user's PDF folder.
        QString printed;
        // The spooler works on after printPdf returns, so the whole lambda is called again at each
        // poll, for up to 30 seconds. The page count is part of the condition because the file can
        // be seen before it is completely written.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto files = QDir(outputFolder())
                                       .entryList({QStringLiteral("*%1*").arg(title)}, QDir::Files);
                if (files.isEmpty())
                    return false;
                printed = outputFolder() + '/' + files.first();
                return pdfPages(printed) == 4;
            }(),
            30000);
        QFile::remove(printed);
    }

    void refusedPrintsFailClearly_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("before");   // queue command run first
        QTest::addColumn<QString>("after");    // and its undo
        QTest::addColumn<QString>("mentions"); // the message names this
        QTest::newRow("unknown queue") << "NoSuchQueue ON usb://x"
                                       << ""
                                       << ""
                                       << "NoSuchQueue";
        // These two states differ in CUPS: a disabled queue still takes jobs and holds them, a
        // rejecting one turns them away. printPdf must report both as errors.
        QTest::newRow("stopped queue") << m_queue << "cupsdisable"
                                       << "cupsenable" << m_queue;
        QTest::newRow("rejecting queue") << m_queue << "cupsreject"
                                         << "cupsaccept" << m_queue;
        QTest::newRow("empty name") << " ON usb://x"
                                    << ""
                                    << ""
                                    << "";
    }

    void refusedPrintsFailClearly() {
        QFETCH(QString, printer);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, mentions);
        if (!before.isEmpty())
            QVERIFY(run(before, {m_queue}));
        const auto job = SheetPrinter::printPdf(printer, m_pdf, QStringLiteral("tavlo-refused"));
        // The undo runs before the job is checked, since a failing check leaves the function at
        // once and the queue would stay stopped for the cases that follow.
        if (!after.isEmpty())
            QVERIFY(run(after, {m_queue}));
        QVERIFY(!job);
        QCOMPARE(job.error().number, ErrorCode::Printer);
        QVERIFY2(job.error().description.contains(mentions), qPrintable(job.error().description));
    }

    void missingFileIsNotSubmitted() {
        // The queue is a working one here, so the error can only come from the path.
        const auto job = SheetPrinter::printPdf(m_queue, m_dir.filePath(QStringLiteral("none.pdf")),
                                                QStringLiteral("tavlo-missing"));
        QVERIFY(!job);
        QCOMPARE(job.error().number, ErrorCode::Printer);
    }
};

QTEST_GUILESS_MAIN(TestSheetPrinter)
#include "tst_SheetPrinter.moc"
