/*
 * Checks the preview window against a three-page PDF that the office exports once, before the
 * first test. The window's page images are compared with pdftoppm's drawing of the same file, its
 * labels and buttons with the page and zoom it reports, and its message boxes through a recording
 * seam that is emptied before each test. The two tests of closing use the default instance, since
 * they check that it is unloaded; the others build their window on the stack. The tests share the
 * exported PDF and the temporary folder, so a test that deletes a PDF works on its own copy.
 */
#include "OfficeTestSupport.h"
#include "UiTestSupport.h"
#include "detail/PreviewFrm.h"
#include "sheet/SheetAddresses.h"
#include "sheet/uno/UnoOffice.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sys/stat.h>

namespace SA = SheetAddresses;

// The preview over a real sheet PDF that the office exported from the built template:
// its pages drawn as the renderer of the printing tools draws them, in order and
// zoomable, "印刷" handed back once, "閉じる", files that are no PDF reported, and
// nothing written anywhere.
class PreviewFrmTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pdf; // three pages: detail, amounts, detail again
    RecordingSeam m_seam;

    // Finds a control by type and object name at any depth. A missing one ends the whole test
    // program through qFatal, which is why callers use the result without a null check.
    template <class T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromUtf8(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static QString pageLabel(PreviewFrm& w) { return child<QLabel>(w, "LabPage")->text(); }
    static QScrollArea* scroller(PreviewFrm& w) { return child<QScrollArea>(w, "ScrPage"); }

    // Share of pixels clearly darker than paper: ink of the page's lines and text.
    static double inkShare(const QImage& image) {
        // In Grayscale8 a pixel is one byte, so row[x] is the grey value of pixel x, 0 for black
        // and 255 for white.
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        qint64 ink = 0;
        for (int y = 0; y < gray.height(); ++y) {
            const uchar* row = gray.constScanLine(y);
            for (int x = 0; x < gray.width(); ++x)
                ink += row[x] < 160;
        }
        // The width is widened first so that the product is computed in 64 bits. A null image
        // gives 0 / 0, which is NaN and fails a comparison such as "> 0.01".
        return double(ink) / (qint64(gray.width()) * gray.height());
    }
    // Pixels of two images of one size whose grey values differ clearly.
    static qint64 differingPixels(const QImage& a, const QImage& b) {
        const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
        const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
        qint64 count = 0;
        // The bounds come from the first image alone, so the second must be at least as large.
        // Images that may differ by a pixel are cropped to their common size before the call.
        for (int y = 0; y < ga.height(); ++y) {
            const uchar* ra = ga.constScanLine(y);
            const uchar* rb = gb.constScanLine(y);
            for (int x = 0; x < ga.width(); ++x)
                count += qAbs(int(ra[x]) - int(rb[x])) > 32;
        }
        return count;
    }
    // A page as pdftoppm draws it at the given resolution.
    QImage pdftoppm(int page, double xdpi, double ydpi) {
        // The page counts from 1 here, unlike currentPage(), which counts from 0.
        const QString prefix = m_dir.filePath(QStringLiteral("ref-%1").arg(page));
        QProcess p;
        // The same number for -f and -l limits the run to one page, and -singlefile keeps the page
        // number out of the file name, so the output is exactly prefix + ".png". Seventeen
        // significant digits carry a double over without loss; a rounded resolution could change
        // the size of the drawing.
        p.start(QStringLiteral("pdftoppm"),
                {"-f", QString::number(page), "-l", QString::number(page), "-singlefile", "-png",
                 "-rx", QString::number(xdpi, 'g', 17), "-ry", QString::number(ydpi, 'g', 17),
                 m_pdf, prefix});
        // On a timeout or an error exit the null image has size 0 x 0, so the caller's size check
        // fails.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        // The image is read into memory here, so its file can go at once and leaves nothing behind
        // in the shared folder.
        QImage image(prefix + QStringLiteral(".png"));
        QFile::remove(prefix + QStringLiteral(".png"));
        return image;
    }
    // Hidden names and folders count too, so a work file or lock file would show up. Sorting by
    // name makes two lists of the same content compare equal.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // The size comparison catches a short write, which would otherwise leave a different
        // broken file than the test means to use.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void showAndWait(QWidget& w) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    // Runs once before the tests; if a check in it fails, the test framework runs none of them.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        InstallUiFont();
        auto office = MakeUnoOffice();
        auto doc = office->open(QStringLiteral(TAVLO_TEMPLATE));
        QVERIFY2(doc, qPrintable(doc.error().description));
        QVERIFY((*doc)->setCell(SA::DetailSheet, SA::Detail::PONumber,
                                CellValue::ofText(QStringLiteral("PO-PV-0001"))));
        QVERIFY((*doc)->setCell(SA::DetailSheet, SA::Detail::Customer,
                                CellValue::ofText(QStringLiteral("株式会社プレビュー商事"))));
        // The copy is made after the PO number and customer are set, so it carries both. It
        // becomes the sheet at index 2, behind detail and amounts, and only its page mark is
        // changed afterwards. That mark is what tells page 3 from page 1 in the drawing test.
        QVERIFY((*doc)->copySheetToEnd(SA::DetailSheet));
        QVERIFY((*doc)->setCell(2, SA::Detail::PageMark, CellValue::ofText("2/2")));
        m_pdf = m_dir.filePath(QStringLiteral("PO-PV-0001.pdf"));
        QVERIFY((*doc)->exportPdf(m_pdf));
        (*doc)->close();
        // The tests need only the exported file, so the office is ended before any window opens.
        office->shutdown();
        // The pages are counted without the preview, so a wrong export shows here and not as a
        // fault of the window.
        QCOMPARE(OfficeTestSupport::pdfPages(m_pdf), 3);
    }
    void init() { m_seam.boxes.clear(); }

    void windowIsJapaneseInTheToolsFont() {
        PreviewFrm w;
        showAndWait(w);
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO-PV-0001")));
        QCOMPARE(w.windowTitle(), QStringLiteral("プレビュー - PO-PV-0001"));
        QCOMPARE(w.font().family(), UiFont().family());
        QCOMPARE(child<QPushButton>(w, "CmdPrint")->text(), QStringLiteral("印刷"));
        QCOMPARE(child<QPushButton>(w, "CmdClose")->text(), QStringLiteral("閉じる"));
        QVERIFY(!w.isModal());
        QVERIFY(!w.parentWidget());
        VERIFY_NOTHING_CUT_OFF(&w);
        // Control characters of a PO number are shown, not obeyed.
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO\n1")));
        // The line feed between "PO" and "1" is replaced by the text of its code point, U+000A,
        // which gives "POU+000A1".
        QCOMPARE(w.windowTitle(), QStringLiteral("プレビュー - POU+000A1"));
    }

    // Every page, in order, drawn as pdftoppm draws it: the same pixels at the same size.
    void pagesAreDrawnInOrderAsThePrintingToolsDrawThem() {
        PreviewFrm w;
        showAndWait(w);
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO-PV-0001")));
        QVERIFY(m_seam.boxes.isEmpty());
        QCOMPARE(w.pageCount(), 3);
        QCOMPARE(pageLabel(w), QStringLiteral("1 / 3"));
        QVERIFY(!child<QPushButton>(w, "CmdPrev")->isEnabled());
        QVector<QImage> pages;
        for (int i = 0; i < 3; ++i) {
            // ShowPdf already shows the first page, so "CmdNext" is clicked only for the second
            // and third.
            if (i > 0)
                QTest::mouseClick(child<QPushButton>(w, "CmdNext"), Qt::LeftButton);
            QCOMPARE(w.currentPage(), i);
            QCOMPARE(pageLabel(w), QStringLiteral("%1 / 3").arg(i + 1));
            const QImage page = w.pageImage();
            QVERIFY(!page.isNull());
            const double ink = inkShare(page);
            // Below 1% ink the page is as good as blank, and above 50% it is mostly dark; either
            // means that the drawing failed.
            QVERIFY2(ink > 0.01 && ink < 0.5, qPrintable(QString::number(ink)));
            // The label shows this very image.
            QCOMPARE(child<QLabel>(w, "ImgPage")->pixmap().size(), page.size());
            // Zoom 1 stands for the screen's logical resolution, so the product is the resolution
            // to ask for: at 96 dpi a zoom of 1.25 gives 120 dpi.
            const QImage reference =
                pdftoppm(i + 1, w.zoom() * w.logicalDpiX(), w.zoom() * w.logicalDpiY());
            // The two round a zoom that fits the window's width each their own way: a
            // pixel's difference in size, the same drawing.
            QVERIFY2(qAbs(reference.width() - page.width()) <= 1 &&
                         qAbs(reference.height() - page.height()) <= 1,
                     qPrintable(QStringLiteral("%1x%2 against %3x%4")
                                    .arg(page.width())
                                    .arg(page.height())
                                    .arg(reference.width())
                                    .arg(reference.height())));
            // Sizes may differ by one pixel, so both images are cropped from the top left to the
            // smaller width and height, as differingPixels needs.
            const QSize common = page.size().boundedTo(reference.size());
            const qint64 differing = differingPixels(page.copy(QRect(QPoint(), common)),
                                                     reference.copy(QRect(QPoint(), common)));
            QVERIFY2(
                differing < 10,
                qPrintable(QStringLiteral("page %1: %2 pixels differ").arg(i + 1).arg(differing)));
            pages << page;
        }
        QVERIFY(!child<QPushButton>(w, "CmdNext")->isEnabled());
        // Page 3 is the detail layout again with its own mark, page 2 the amounts.
        const qint64 otherMark = differingPixels(pages[0], pages[2]);
        QVERIFY2(otherMark > 50, qPrintable(QString::number(otherMark)));
        QVERIFY(differingPixels(pages[0], pages[1]) > otherMark);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrev"), Qt::LeftButton);
        QCOMPARE(pageLabel(w), QStringLiteral("2 / 3"));
        // Going back must give the identical image, not just a similar one.
        QCOMPARE(w.pageImage(), pages[1]);
        QTest::keyClick(&w, Qt::Key_PageDown);
        QCOMPARE(pageLabel(w), QStringLiteral("3 / 3"));
        // A second Page Down on the last page must leave it in place, without wrapping round to
        // the first.
        QTest::keyClick(&w, Qt::Key_PageDown);
        QCOMPARE(pageLabel(w), QStringLiteral("3 / 3"));
    }

    void zoomChangesTheDrawnSize() {
        PreviewFrm w;
        showAndWait(w);
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO-PV-0001")));
        QScrollArea* area = scroller(w);
        // Fitted: the page fills the width, nothing to scroll sideways.
        QVERIFY(w.fitsWidth());
        const QSize fitted = w.pageImage().size();
        // The label keeps a margin on the left and on the right, so the page itself has the
        // viewport's width less twice that margin.
        const int room = area->viewport()->width() - 2 * child<QLabel>(w, "ImgPage")->margin();
        QVERIFY2(qAbs(fitted.width() - room) <= 2,
                 qPrintable(QStringLiteral("%1 for %2").arg(fitted.width()).arg(room)));
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        // A4 keeps its proportions.
        QVERIFY(qAbs(double(fitted.height()) / fitted.width() - 297.0 / 210.0) < 0.01 ||
                qAbs(double(fitted.width()) / fitted.height() - 297.0 / 210.0) < 0.01);

        QTest::mouseClick(child<QPushButton>(w, "CmdZoomIn"), Qt::LeftButton);
        QVERIFY(!w.fitsWidth());
        QVERIFY(qAbs(w.pageImage().width() - fitted.width() * PreviewFrm::kZoomStep) <= 1.5);
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(child<QLabel>(w, "LabZoom")->text(),
                 QStringLiteral("%1%").arg(qRound(w.zoom() * 100)));
        // What is in the middle of the view stays there.
        const auto middle = [](QScrollBar* bar) {
            // Gives the middle of the view as a share of the whole content, whose length is the
            // scroll range plus one page step. With a range of 0 to 600, a page step of 400 and a
            // value of 300 it is (300 + 200) / 1000 = 0.5.
            return (bar->value() + bar->pageStep() / 2.0) /
                   (bar->maximum() - bar->minimum() + bar->pageStep());
        };
        // Both bars are moved away from the centre, so that a zoom which merely centred the page
        // or jumped back to its start would be noticed.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() * 2 / 3);
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        const double down = middle(area->verticalScrollBar());
        const double across = middle(area->horizontalScrollBar());
        w.zoomIn();
        QVERIFY(qAbs(middle(area->verticalScrollBar()) - down) < 0.01);
        QVERIFY(qAbs(middle(area->horizontalScrollBar()) - across) < 0.01);
        w.zoomOut();
        // The zoom is one step above the fitted one here, after two steps in and one out. Two
        // clicks therefore end one step below it, at the fitted width divided by kZoomStep.
        QTest::mouseClick(child<QPushButton>(w, "CmdZoomOut"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "CmdZoomOut"), Qt::LeftButton);
        QVERIFY(qAbs(w.pageImage().width() - fitted.width() / PreviewFrm::kZoomStep) <= 1.5);

        // Ctrl and the wheel zoom; the wheel alone scrolls.
        const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
            QWidget* viewport = area->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            // An angle delta of 120 is one notch of a usual wheel. The event goes to the viewport,
            // where a scroll area receives its wheel input, and sendEvent returns only after it is
            // handled, so the zoom can be read right away.
            QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        };
        const double before = w.zoom();
        wheel(Qt::ControlModifier);
        QVERIFY(qAbs(w.zoom() - before * PreviewFrm::kZoomStep) < 1e-9);
        wheel(Qt::NoModifier);
        // The expected zoom is still the one after the Ctrl step: the plain wheel must not add a
        // second step.
        QVERIFY(qAbs(w.zoom() - before * PreviewFrm::kZoomStep) < 1e-9);

        // Bounded both ways, the button of the bound disabled.
        for (int i = 0; i < 20; ++i)
            w.zoomOut();
        QCOMPARE(w.zoom(), PreviewFrm::kMinZoom);
        QVERIFY(!child<QPushButton>(w, "CmdZoomOut")->isEnabled());
        for (int i = 0; i < 20; ++i)
            w.zoomIn();
        QCOMPARE(w.zoom(), PreviewFrm::kMaxZoom);
        QVERIFY(!child<QPushButton>(w, "CmdZoomIn")->isEnabled());

        // Fitting again follows the window's width.
        QTest::mouseClick(child<QPushButton>(w, "CmdFitWidth"), Qt::LeftButton);
        QVERIFY(w.fitsWidth());
        QCOMPARE(w.pageImage().size(), fitted);
        w.resize(w.width() + 200, w.height());
        // The new size may arrive through later events, so the check is repeated until it holds.
        // Of the 200 pixels added, 10 are left as tolerance.
        QTRY_VERIFY(w.pageImage().width() >= fitted.width() + 190);
        // The next page keeps the zoom of the page before.
        w.zoomIn();
        const QSize zoomed = w.pageImage().size();
        w.nextPage();
        QCOMPARE(w.pageImage().size(), zoomed);
    }

    void printIsHandedBackOnceAndCloses() {
        auto& w = DefaultInstance<PreviewFrm>::show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO-PV-0001")));
        // The spy must be connected before the click, or it would miss the signal.
        QSignalSpy printed(&w, &PreviewFrm::printRequested);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.first().first().toString(), QStringLiteral("PO-PV-0001"));
        QVERIFY(!w.isVisible());
        // Unloading may finish only in the event loop, so this waits for it. After that w must not
        // be used, as its window may be gone; the spy holds its own record of the signals.
        QTRY_VERIFY(!DefaultInstance<PreviewFrm>::isLoaded());
        QVERIFY(m_seam.boxes.isEmpty());
    }

    void closeClosesWithoutPrinting() {
        auto& w = DefaultInstance<PreviewFrm>::show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO-PV-0001")));
        QSignalSpy printed(&w, &PreviewFrm::printRequested);
        QTest::mouseClick(child<QPushButton>(w, "CmdClose"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QTRY_VERIFY(!DefaultInstance<PreviewFrm>::isLoaded());
        QCOMPARE(printed.size(), 0);
    }

    void fileThatIsNoPdfIsReported_data() {
        QTest::addColumn<QString>("kind");
        // This kind has no branch in the test, so no file is created for it.
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("text") << "text";
        QTest::newRow("PDF header, then garbage") << "header";
        QTest::newRow("cut off after a third") << "cut";
        QTest::newRow("a folder") << "folder";
        // Opening a pipe for reading normally blocks until a writer opens it, and there is none
        // here. A window that simply opened the path would hang instead of reporting a failure.
        QTest::newRow("a named pipe") << "fifo";
    }
    void fileThatIsNoPdfIsReported() {
        QFETCH(QString, kind);
        // Each kind has a file name of its own, so no row finds what another row left in the
        // shared folder.
        QString path = m_dir.filePath("broken-" + kind + ".pdf");
        // The "cut" row keeps the first third of these bytes: the header is genuine, but the end
        // of the file, where a PDF reader looks for the cross-reference position, is missing.
        const QByteArray real = bytesOf(m_pdf);
        if (kind == "empty")
            file(QFileInfo(path).fileName(), {});
        else if (kind == "text")
            file(QFileInfo(path).fileName(), "これはPDFではありません。\n");
        else if (kind == "header")
            file(QFileInfo(path).fileName(), "%PDF-1.4\n" + QByteArray(5000, '\xfe') + "\n%%EOF\n");
        else if (kind == "cut")
            file(QFileInfo(path).fileName(), real.left(real.size() / 3));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

        PreviewFrm w;
        showAndWait(w);
        QSignalSpy printed(&w, &PreviewFrm::printRequested);
        QVERIFY(!w.ShowPdf(path, QStringLiteral("PO-BAD")));
        QCOMPARE(m_seam.boxes.size(), 1);
        const auto& box = m_seam.boxes.first();
        QCOMPARE(box.kind, QStringLiteral("failure"));
        QCOMPARE(box.text, QStringLiteral("プレビューを表示できません。"));
        QVERIFY(box.error.number != 0);
        QVERIFY2(box.error.description.contains(path), qPrintable(box.error.description));
        QCOMPARE(w.pageCount(), 0);
        QCOMPARE(pageLabel(w), QStringLiteral("0 / 0"));
        QVERIFY(w.pageImage().isNull());
        QVERIFY(!child<QPushButton>(w, "CmdPrint")->isEnabled());
        // A click on the disabled button must have no effect: no signal is sent and the window
        // stays open.
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(printed.size(), 0);
        QVERIFY(w.isVisible());

        // The next PDF shows.
        QVERIFY(w.ShowPdf(m_pdf, QStringLiteral("PO-PV-0001")));
        QCOMPARE(w.pageCount(), 3);
        QVERIFY(child<QPushButton>(w, "CmdPrint")->isEnabled());
        // Still the one box of the failed file, so the second ShowPdf reported nothing.
        QCOMPARE(m_seam.boxes.size(), 1);
    }

    // The window reads the PDF once, whole, and writes nothing: the folder is as it was,
    // and the pages still show after the file is gone.
    void nothingIsWritten() {
        const QString folder = m_dir.filePath("untouched");
        QVERIFY(QDir().mkpath(folder));
        const QString pdf = folder + "/PO-PV-0001.pdf";
        QVERIFY(QFile::copy(m_pdf, pdf));
        // Taken after the copy, so the list holds that PDF alone and anything more comes from the
        // window.
        const QStringList before = entries(folder);
        const QDateTime modified = QFileInfo(pdf).lastModified();
        {
            // The block ends the window's life before the last look at the folder, so files
            // written while it closes would be found too.
            PreviewFrm w;
            showAndWait(w);
            QVERIFY(w.ShowPdf(pdf, QStringLiteral("PO-PV-0001")));
            w.zoomIn();
            w.nextPage();
            QCOMPARE(entries(folder), before);
            QCOMPARE(bytesOf(pdf), bytesOf(m_pdf));
            QCOMPARE(QFileInfo(pdf).lastModified(), modified);
            // With the file gone, the third page, not shown before, can be drawn only from what
            // the window holds in memory.
            QVERIFY(QFile::remove(pdf));
            w.nextPage();
            QCOMPARE(w.currentPage(), 2);
            QVERIFY(inkShare(w.pageImage()) > 0.01);
            QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        }
        // The PDF itself was removed above, so an untouched folder is now empty.
        QCOMPARE(entries(folder), QStringList());
    }
};

QTEST_MAIN(PreviewFrmTest)
#include "tst_PreviewFrm.moc"
