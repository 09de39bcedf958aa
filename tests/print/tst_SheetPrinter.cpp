#include "CupsPdfOutput.h"
#include "OfficeTestSupport.h"
#include "print/SheetPrinter.h"
#include "sheet/PrinterText.h"
#include "sheet/uno/UnoOffice.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace OfficeTestSupport;

namespace {

// A TCP port on loopback that nothing listens on, 0 when none is found.
quint16 freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // sin_port stays zero, which makes bind pick an unused port; getsockname then reads back which
    // one it was. If either call fails, port keeps its 0 and the caller's check catches it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    quint16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // Closed before returning so that the printer can bind the same number.
    close(fd);
    return port;
}

// A completed connect is the whole test; nothing is sent. On loopback a port without a listener
// refuses at once, so this can be polled.
bool listening(quint16 port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// A minimal PDF whose one page has the given MediaBox text.
QByteArray pdfWithMediaBox(const QByteArray& box) {
    // The box text is pasted straight after "/Parent 2 0 R", so it must begin with its own slash,
    // and it may be another key altogether, such as a CropBox. There is no xref table: the result
    // is meant for pdfMedia to read, not for printing.
    return "%PDF-1.4\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
           "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
           "3 0 obj\n<</Type/Page/Parent 2 0 R" +
           box + ">>\nendobj\ntrailer\n<</Root 1 0 R>>\n%%EOF\n";
}

} // namespace

// Printing through a real CUPS spooler onto a cups-pdf queue of the test's own.
class TestSheetPrinter : public QObject {
    Q_OBJECT

private:
    // The process id keeps two test runs on one spooler from sharing a queue.
    QString m_queue = QStringLiteral("TavloTest%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir m_dir;
    QString m_pdf; // a four-page sheet file exported by the office

    // False covers a program that does not start, one still running after 60 seconds, a crash and
    // a non-zero exit. The child's output is forwarded, so its own error message lands in the test
    // log.
    static bool run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        // A home of the test's own: what the spooler does must not depend on it, and no
        // printer choice of the account's (~/.cups/lpoptions) may steer the test.
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        // Child processes inherit this, so it has to come before the first script or lpadmin call.
        qputenv("HOME", QFile::encodeName(home));
        QVERIFY2(run(QStringLiteral(TAVLO_SOURCE_DIR "/scripts/start-cups.sh"), {}),
                 "the spooler and the PDF queue start");
        // -E stands after -p, where lpadmin reads it as "enable and accept jobs"; ahead of -p it
        // would ask for encryption instead.
        QVERIFY(run(QStringLiteral("lpadmin"), {"-p", m_queue, "-v", "cups-pdf:/", "-E", "-P",
                                                "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}));

        auto office = MakeUnoOffice();
        auto doc = office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY(doc);
        QVERIFY((*doc)->copySheetToEnd(0));
        QVERIFY((*doc)->copySheetToEnd(1));
        m_pdf = m_dir.filePath(QStringLiteral("sheet.pdf"));
        QVERIFY((*doc)->exportPdf(m_pdf));
        (*doc)->close();
        office->shutdown();
        // Checked here so that a wrong count in a later test points at printing, not at the
        // template or the export.
        QCOMPARE(pdfPages(m_pdf), 4);
    }

    // The result is dropped: a queue that cannot be removed fails no test.
    void cleanupTestCase() { run(QStringLiteral("lpadmin"), {"-x", m_queue}); }

    void queueNameIsTheTextBeforeOn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("queue");
        QTest::newRow("name on port") << "TavloPDF ON cups-pdf:/"
                                      << "TavloPDF";
        QTest::newRow("name alone") << "TavloPDF"
                                    << "TavloPDF";
        // Splitting at the last ON would give "A ON B" here.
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
        QCOMPARE(PrinterQueueName(text), queue);
    }

    void everyPageArrivesOnTheQueue() {
        // Output is looked up by title, so the milliseconds keep a file from an earlier run from
        // matching.
        const QString title =
            QStringLiteral("tavlo-print-%1").arg(QDateTime::currentMSecsSinceEpoch());
        const CupsPdfOutput::Printed printed(m_queue, {title});
        const auto job =
            SheetPrinter::printPdf(m_queue + QStringLiteral(" ON cups-pdf:/"), m_pdf, title);
        QVERIFY2(job, qPrintable(job.error().description));
        QVERIFY(*job > 0);
        // cups-pdf writes the job, titled by the job title, into the account's folder,
        // not one under this test's private $HOME.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // A job id only means the spooler took the job; the file appears later. The lambda
                // runs anew on each poll, and the page count is part of the condition so that an
                // incomplete file means another try.
                const QStringList files = CupsPdfOutput::files(title);
                return files.size() == 1 && pdfPages(files.first()) == 4;
            }(),
            30000);
    }

    void paperIsThePdfPageSize_data() {
        QTest::addColumn<QByteArray>("mediaBox"); // empty: the office's own A4 export
        QTest::addColumn<QByteArray>("media");
        QTest::newRow("the office's A4 sheet") << QByteArray() << QByteArray("iso_a4_210x297mm");
        // Width and height are swapped: 841.89 x 595.28 points is 297 x 210 mm, still A4 paper.
        QTest::newRow("A4 laid across")
            << QByteArray("/MediaBox [0 0 841.89 595.28]") << QByteArray("iso_a4_210x297mm");
        QTest::newRow("Letter") << QByteArray("/MediaBox[0 0 612 792]")
                                << QByteArray("na_letter_8.5x11in");
        // The size is the difference of the corners: 585.28 - (-10) = 595.28 and 861.89 - 20 =
        // 841.89, which is A4. The line breaks inside the brackets must be accepted too.
        QTest::newRow("box not at the origin")
            << QByteArray("/MediaBox[\n-10 20 585.28 861.89\n]") << QByteArray("iso_a4_210x297mm");
        // From here on no size can be read, and the answer must be empty, not a guess. A CropBox
        // does not stand in for the MediaBox, and object 9 does not exist in the file.
        QTest::newRow("no page size") << QByteArray("/CropBox[0 0 612 792]") << QByteArray();
        QTest::newRow("box by reference") << QByteArray("/MediaBox 9 0 R") << QByteArray();
        QTest::newRow("box without a size") << QByteArray("/MediaBox[0 0 0 0]") << QByteArray();
    }

    void paperIsThePdfPageSize() {
        QFETCH(QByteArray, mediaBox);
        QFETCH(QByteArray, media);
        QString pdf = m_pdf;
        if (!mediaBox.isEmpty()) {
            pdf = m_dir.filePath(QStringLiteral("box.pdf"));
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.write(pdfWithMediaBox(mediaBox)) > 0);
        }
        QCOMPARE(SheetPrinter::pdfMedia(pdf), media);
    }

    // A driverless printer (CUPS's own IPP Everywhere printer, keeping what it is sent)
    // whose queue's default paper is Letter: the A4 sheet must arrive as A4 pages, not
    // scaled onto Letter.
    void sheetArrivesOnItsOwnPaper() {
        const quint16 port = freePort();
        QVERIFY(port > 0);
        const QString spool = m_dir.filePath(QStringLiteral("ipp-spool"));
        QVERIFY(QDir().mkpath(spool));
        const QString queue = m_queue + QStringLiteral("Letter");
        QProcess printer;
        printer.setProcessChannelMode(QProcess::MergedChannels);
        // It ends with the test, also when the test is killed.
        printer.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -k keeps each received document in the -d folder, which is where the test later reads
        // the pages.
        printer.start(QStringLiteral("ippeveprinter"),
                      {"-p", QString::number(port), "-d", spool, "-k", "-f",
                       "application/pdf,image/pwg-raster", queue});
        QVERIFY2(printer.waitForStarted(), "ippeveprinter (cups-ipp-utils) starts");
        // A failing QVERIFY returns from the function, so the clean-up sits in a guard. It may run
        // before the queue exists; lpadmin then fails and that is ignored. The last wait reaps the
        // process after a kill.
        const auto stop = qScopeGuard([&] {
            run(QStringLiteral("lpadmin"), {"-x", queue});
            printer.terminate();
            if (!printer.waitForFinished(5000))
                printer.kill();
            printer.waitForFinished(5000);
        });
        // The second condition ends the wait early if the printer exits; the next check then fails
        // with the printer's own output.
        QTRY_VERIFY2_WITH_TIMEOUT(listening(port) || printer.state() == QProcess::NotRunning,
                                  "the printer listens", 20000);
        QVERIFY2(printer.state() == QProcess::Running, printer.readAll().constData());

        // The printer must already be listening: with "everywhere", lpadmin asks the device itself
        // for its capabilities.
        QVERIFY(
            run(QStringLiteral("lpadmin"),
                {"-p", queue, "-E", "-v", QStringLiteral("ipp://localhost:%1/ipp/print").arg(port),
                 "-m", "everywhere", "-o", "media=na_letter_8.5x11in"}));
        QProcess lpoptions;
        lpoptions.start(QStringLiteral("lpoptions"), {"-p", queue, "-l"});
        QVERIFY(lpoptions.waitForFinished(30000));
        // lpoptions marks the default choice with an asterisk. Without Letter as default, A4 pages
        // at the end would prove nothing.
        QVERIFY2(lpoptions.readAllStandardOutput().contains("*Letter"),
                 "the queue's default paper is Letter");

        const auto job = SheetPrinter::printPdf(queue, m_pdf, QStringLiteral("tavlo-paper"));
        QVERIFY2(job, qPrintable(job.error().description));
        QString received;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto files = QDir(spool).entryList(QDir::Files);
                if (files.isEmpty())
                    return false;
                received = spool + '/' + files.first();
                return pdfPages(received) == 4;
            }(),
            60000);
        const QStringList sizes = pdfPageSizes(received);
        QCOMPARE(sizes.size(), 4);
        for (const QString& size : sizes)
            QVERIFY2(size.endsWith(QStringLiteral("(A4)")), qPrintable(size));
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
        // A stopped CUPS queue still accepts jobs and holds them, so printPdf has to report this
        // state as an error itself; a rejecting queue turns the job away.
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
        // Undone before any check on job, because a failing check returns and would leave the
        // queue stopped for the rows and tests that follow.
        if (!after.isEmpty())
            QVERIFY(run(after, {m_queue}));
        QVERIFY(!job);
        QCOMPARE(job.error().number, ErrorCode::Printer);
        QVERIFY2(job.error().description.contains(mentions), qPrintable(job.error().description));
    }

    // The queue is enabled and accepting again by now, so the error has to come from the file.
    void missingFileIsNotSubmitted() {
        const auto job = SheetPrinter::printPdf(m_queue, m_dir.filePath(QStringLiteral("none.pdf")),
                                                QStringLiteral("tavlo-missing"));
        QVERIFY(!job);
        QCOMPARE(job.error().number, ErrorCode::Printer);
    }
};

QTEST_GUILESS_MAIN(TestSheetPrinter)
#include "tst_SheetPrinter.moc"
