/*
 * Shows a PDF one page at a time in a window of its own, with paging, zooming and a print button
 * that only asks for printing. ShowPdf reads the file into memory, lets Poppler load and check it,
 * and fits the first page to the width; ShowBatchPdf does this for a joined file and adds where
 * each PO starts. Page, zoom and fit mode are shared state: the handlers change them, then render
 * draws the page and updateControls brings labels and buttons into line. Printing closes the
 * window and emits a signal, so the receiver does the work.
 */
#include "detail/PreviewFrm.h"

#include "sheet/SheetFileName.h"
#include "sheet/files/SharedFolder.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/ScreenFit.h"
#include "shell/ui/UiFont.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <poppler-qt6.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLead = QStringLiteral("プレビューを表示できません。");
// Grey around the page, as far as the paper goes.
constexpr int kPageMargin = 12;

// The whole file, opened without waiting on a pipe and only when it is a regular file.
Result<QByteArray> readWhole(const QString& path) {
    const QString shown = SheetFileName::displayed(path);
    // The type is checked on the open descriptor, not on the path, so the file that was checked is
    // also the file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Error{errno, QStringLiteral("PDFファイル「%1」を開けません: %2")
                                .arg(shown, SharedFolder::errorText(errno))};
    QByteArray bytes;
    struct stat st {};
    // Holds the first failure past close(), which may overwrite errno.
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{ErrorCode::NotAPdf,
                     QStringLiteral("「%1」は通常のファイルではありません。").arg(shown)};
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                err = errno;
            // Zero is the end of the file and a negative count a failure; both leave the loop, and
            // err tells them apart.
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
    }
    ::close(fd);
    // A read that fails midway gives the error, never the bytes collected so far.
    if (err != 0)
        return Error{err, QStringLiteral("PDFファイル「%1」を読めません: %2")
                              .arg(shown, SharedFolder::errorText(err))};
    // An empty file succeeds here with no bytes; ShowPdf refuses it with its own message.
    return bytes;
}

QString u(const char* text) {
    return QString::fromUtf8(text);
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(u(text), parent);
    b->setObjectName(u(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The font is set before the controls are built, because their minimum widths are measured from
// it. With no document yet, updateControls leaves the paging, zoom and print buttons disabled.
PreviewFrm::PreviewFrm() {
    setObjectName(QStringLiteral("PreviewFrm"));
    ApplyUiFont(this);
    setWindowTitle(QStringLiteral("プレビュー"));
    buildControls();
    // An A4 sheet's width a little above its real size, on a 1280 × 1024 screen; on a
    // smaller one the page view gives up the difference.
    resize(1000, 940);
    FitIntoScreen(this);
    updateControls();
}

// Poppler's header is included here, so the type behind m_document is complete where it is
// destroyed.
PreviewFrm::~PreviewFrm() = default;

void PreviewFrm::buildControls() {
    m_CmdPrev = button(this, "CmdPrev", "前のページ");
    m_LabPage = new QLabel(this);
    m_LabPage->setObjectName(QStringLiteral("LabPage"));
    m_LabPage->setAlignment(Qt::AlignCenter);
    // Room for a long name, so that the buttons beside it stay put while paging: index 99 of 200
    // gives "頁 50/100（発注書(金額)）".
    m_LabPage->setMinimumWidth(fontMetrics().horizontalAdvance(PageName(99, 200)));
    m_CmdNext = button(this, "CmdNext", "次のページ");
    m_CmdZoomOut = button(this, "CmdZoomOut", "縮小");
    m_LabZoom = new QLabel(this);
    m_LabZoom->setObjectName(QStringLiteral("LabZoom"));
    m_LabZoom->setAlignment(Qt::AlignCenter);
    m_LabZoom->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000%")));
    m_CmdZoomIn = button(this, "CmdZoomIn", "拡大");
    m_CmdFitWidth = button(this, "CmdFitWidth", "幅に合わせる");

    m_ScrPage = new QScrollArea(this);
    m_ScrPage->setObjectName(QStringLiteral("ScrPage"));
    m_ScrPage->setAlignment(Qt::AlignCenter);
    // The label keeps the size render gives it, so a page larger than the view can be scrolled
    // instead of being squeezed into it.
    m_ScrPage->setWidgetResizable(false);
    m_ScrPage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ScrPage->setBackgroundRole(QPalette::Dark);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_ImgPage = new QLabel;
    m_ImgPage->setObjectName(QStringLiteral("ImgPage"));
    m_ImgPage->setAlignment(Qt::AlignCenter);
    m_ImgPage->setMargin(kPageMargin);
    m_ImgPage->setBackgroundRole(QPalette::Dark);
    m_ScrPage->setWidget(m_ImgPage);
    // The viewport gets the wheel events that the label ignores, so eventFilter can take Ctrl +
    // wheel before the area scrolls.
    m_ScrPage->viewport()->installEventFilter(this);

    m_CmdPrint = button(this, "CmdPrint", "印刷");
    m_CmdClose = button(this, "CmdClose", "閉じる");

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_CmdPrev);
    tools->addWidget(m_LabPage);
    tools->addWidget(m_CmdNext);
    tools->addStretch(1);
    tools->addWidget(m_CmdZoomOut);
    tools->addWidget(m_LabZoom);
    tools->addWidget(m_CmdZoomIn);
    tools->addWidget(m_CmdFitWidth);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(m_CmdPrint);
    foot->addWidget(m_CmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_ScrPage, 1);
    layout->addLayout(foot);

    // The CJK font's text is wider than the style's guess for a button.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) +
                           2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin) + 8);

    connect(m_CmdPrev, &QPushButton::clicked, this, &PreviewFrm::previousPage);
    connect(m_CmdNext, &QPushButton::clicked, this, &PreviewFrm::nextPage);
    connect(m_CmdZoomOut, &QPushButton::clicked, this, &PreviewFrm::zoomOut);
    connect(m_CmdZoomIn, &QPushButton::clicked, this, &PreviewFrm::zoomIn);
    connect(m_CmdFitWidth, &QPushButton::clicked, this, &PreviewFrm::fitWidth);
    connect(m_CmdPrint, &QPushButton::clicked, this, &PreviewFrm::CmdPrint_Click);
    connect(m_CmdClose, &QPushButton::clicked, this, &PreviewFrm::CmdClose_Click);

    // As window shortcuts these keys turn pages, wherever the focus is in the window, instead of
    // scrolling the view.
    auto* next = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, &PreviewFrm::nextPage);
    auto* previous = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(previous, &QShortcut::activated, this, &PreviewFrm::previousPage);
    auto* in = new QShortcut(QKeySequence::ZoomIn, this);
    connect(in, &QShortcut::activated, this, &PreviewFrm::zoomIn);
    auto* out = new QShortcut(QKeySequence::ZoomOut, this);
    connect(out, &QShortcut::activated, this, &PreviewFrm::zoomOut);
}

bool PreviewFrm::ShowBatchPdf(const QString& vPdfPath, const QStringList& vPONums,
                              const QStringList& partPdfs) {
    // Each PO's pages, from its own PDF: the joined one does not say where a PO ends.
    QVector<int> firstPages;
    // The running total before a part is added is that part's first page, counted from 0: parts of
    // 2, 4 and 2 pages give 0, 2 and 6.
    int pages = 0;
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    for (const QString& part : partPdfs) {
        firstPages << pages;
        const auto bytes = readWhole(part);
        const std::unique_ptr<Poppler::Document> doc =
            bytes ? Poppler::Document::loadFromData(*bytes) : nullptr;
        pages += doc ? doc->numPages() : 0;
    }
    // ShowPdf empties the batch fields and sets its own title, so both are filled in only after it
    // returns. If it fails, the lists stay empty.
    const bool shown = ShowPdf(vPdfPath, QString());
    m_batchPOs = shown ? vPONums : QStringList();
    m_batchFirstPages = shown ? firstPages : QVector<int>();
    setWindowTitle(QStringLiteral("プレビュー - %1 件のPO").arg(vPONums.size()));
    m_LabPage->setMinimumWidth(fontMetrics().horizontalAdvance(
        QStringLiteral("PO-0000-0000（99/99 件）") + PageName(99, 200)));
    // ShowPdf already wrote the page label while the batch lists were empty; this second pass adds
    // the PO and its place in the batch.
    updateControls();
    return shown;
}

QString PreviewFrm::pageText() const {
    return m_LabPage->text();
}

// Returns true once the first page has been drawn. Every failure goes through the one lambda,
// which drops the document, blanks the view, disables the buttons, reports and returns false, so
// no earlier PDF stays visible under the new title.
bool PreviewFrm::ShowPdf(const QString& vPdfPath, const QString& vPONum) {
    clearDocument();
    m_batchPOs.clear();
    m_batchFirstPages.clear();
    m_poNumber = vPONum;
    setWindowTitle(QStringLiteral("プレビュー - %1").arg(SheetFileName::displayed(vPONum)));
    const auto fail = [&](qint64 number, const QString& description) {
        clearDocument();
        render();
        Messages().failure(this, kLead, Error{number, description});
        return false;
    };

    const auto read = readWhole(vPdfPath);
    if (!read)
        return fail(read.error().number, read.error().description);
    m_pdf = *read;
    const auto notShown = [&](const QString& why) {
        return QStringLiteral("「%1」はPDFとして表示できません（%2）。")
            .arg(SheetFileName::displayed(vPdfPath), why);
    };
    if (m_pdf.isEmpty())
        return fail(ErrorCode::NotAPdf, notShown(QStringLiteral("ファイルが空です")));
    // The renderer's own complaints about a damaged file would only reach a terminal;
    // the box below says it.
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    m_document = Poppler::Document::loadFromData(m_pdf);
    if (!m_document)
        return fail(ErrorCode::NotAPdf,
                    notShown(QStringLiteral("壊れているか、PDFではありません")));
    // Poppler returns a document for a password-protected file too, only locked, so the null check
    // above does not catch it.
    if (m_document->isLocked())
        return fail(ErrorCode::NotAPdf, notShown(QStringLiteral("パスワードで保護されています")));
    if (m_document->numPages() <= 0)
        return fail(ErrorCode::NotAPdf, notShown(QStringLiteral("ページがありません")));
    m_document->setRenderHint(Poppler::Document::Antialiasing, true);
    m_document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    m_document->setPaperColor(Qt::white);
    // A page that the renderer cannot draw is as unreadable as a file that does not load.
    for (int i = 0; i < m_document->numPages(); ++i)
        if (!m_document->page(i))
            return fail(ErrorCode::NotAPdf,
                        notShown(QStringLiteral("%1 ページ目が読めません").arg(i + 1)));
    m_page = 0;
    m_fitWidth = true;
    // The layout may still be pending when the window has just been shown or resized; widthZoom
    // needs the scroll area's final width.
    if (layout())
        layout()->activate();
    m_zoom = widthZoom();
    render();
    return true;
}

int PreviewFrm::pageCount() const {
    return m_document ? m_document->numPages() : 0;
}

// An index out of range or equal to the current page is ignored, so nextPage and previousPage can
// pass theirs unchecked at either end.
void PreviewFrm::showPage(int index) {
    if (!m_document || index < 0 || index >= pageCount() || index == m_page)
        return;
    m_page = index;
    // Pages may differ in width, so the fit is worked out again for the new one.
    if (m_fitWidth)
        m_zoom = widthZoom();
    render();
    m_ScrPage->verticalScrollBar()->setValue(0);
}

void PreviewFrm::nextPage() {
    showPage(m_page + 1);
}

void PreviewFrm::previousPage() {
    showPage(m_page - 1);
}

void PreviewFrm::zoomIn() {
    setZoom(m_zoom * kZoomStep);
}

void PreviewFrm::zoomOut() {
    setZoom(m_zoom / kZoomStep);
}

void PreviewFrm::fitWidth() {
    if (!m_document)
        return;
    m_fitWidth = true;
    m_zoom = widthZoom();
    renderKeepingCentre();
}

// Any zoom chosen by hand ends fit mode, even one already at the limit, so a later resize leaves
// it alone. When the clamped value is unchanged the page is not drawn again.
void PreviewFrm::setZoom(double zoom) {
    if (!m_document)
        return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_fitWidth = false;
    if (std::abs(zoom - m_zoom) < 1e-9) {
        updateControls();
        return;
    }
    m_zoom = zoom;
    renderKeepingCentre();
}

// The zoom at which the current page fills the width of the scroll area beside its
// vertical scroll bar, which is always there so that the fit does not depend on it.
double PreviewFrm::widthZoom() const {
    if (!m_document)
        return 1.0;
    const auto page = m_document->page(m_page);
    // PDF sizes are in points, 72 to the inch. A page 612 points wide is 8.5 inches, or 816 pixels
    // at 96 dpi; with 1020 pixels free the zoom is 1.25 before clamping.
    const double inches = page ? page->pageSizeF().width() / 72.0 : 0.0;
    if (inches <= 0.0)
        return 1.0;
    // Taken from the outer width, less the frame on both sides, the scroll bar and the label's
    // margin on both sides (2 × 12 pixels).
    const int width = m_ScrPage->width() - 2 * m_ScrPage->frameWidth() -
                      m_ScrPage->verticalScrollBar()->sizeHint().width() - 2 * kPageMargin;
    // At least one pixel is assumed, so a very narrow window still gives a positive value to
    // clamp.
    return std::clamp(double(qMax(width, 1)) / (inches * logicalDpiX()), kMinZoom, kMaxZoom);
}

void PreviewFrm::render() {
    m_image = QImage();
    if (m_document) {
        if (const auto page = m_document->page(m_page)) {
            const double ratio = devicePixelRatioF();
            // Drawn in device pixels: zoom 1.0 at 96 dpi on a screen of ratio 2 renders at 192
            // dpi. The ratio set on the image below brings it back to its logical size; without it
            // the page would appear twice as large.
            const double dpi = m_zoom * ratio;
            m_image = page->renderToImage(dpi * logicalDpiX(), dpi * logicalDpiY());
            m_image.setDevicePixelRatio(ratio);
        }
    }
    // Null means either no document, which leaves the view blank, or a page that could not be
    // drawn, which is said in its place.
    if (m_image.isNull()) {
        m_ImgPage->setPixmap(QPixmap());
        m_ImgPage->setText(m_document ? QStringLiteral("このページは表示できません。") : QString());
    } else {
        m_ImgPage->setPixmap(QPixmap::fromImage(m_image));
    }
    // The scroll area does not resize the label, so it must take its new size here; the scroll bar
    // ranges follow from it.
    m_ImgPage->adjustSize();
    updateControls();
}

// A zoom keeps the part of the page in the middle of the view where it was.
void PreviewFrm::renderKeepingCentre() {
    QScrollBar* bars[] = {m_ScrPage->horizontalScrollBar(), m_ScrPage->verticalScrollBar()};
    double centre[2];
    for (int i = 0; i < 2; ++i) {
        // The range plus one view is the length of the whole content. With range 0 to 600, a view
        // of 400 and value 300, the centre is (300 + 200) / 1000 = 0.5.
        const int span = bars[i]->maximum() - bars[i]->minimum() + bars[i]->pageStep();
        centre[i] = span > 0 ? (bars[i]->value() + bars[i]->pageStep() / 2.0) / span : 0.5;
    }
    render();
    for (int i = 0; i < 2; ++i) {
        // Measured again, since render changed the ranges. If the content grew to 2000, the centre
        // 0.5 gives 1000 - 200 = 800; setValue keeps results beyond the ends within the range.
        const int span = bars[i]->maximum() - bars[i]->minimum() + bars[i]->pageStep();
        bars[i]->setValue(qRound(centre[i] * span - bars[i]->pageStep() / 2.0));
    }
}

QString PreviewFrm::PageName(int index, int count) {
    // A PO's sheet prints each of its pages as a pair of sheets, the lines and then
    // the amounts, and numbers them "頁 2/3" on the sheet: the preview names them so.
    static const char* const kSheets[] = {"発注書", "発注書(金額)"};
    constexpr int perPage = int(std::size(kSheets));
    if (count <= 0)
        return QStringLiteral("0 / 0");
    // An odd count cannot be made of pairs, so the pages are counted plainly: index 2 of 5 is "3 /
    // 5". In pairs, index 3 of 6 is "頁 2/3（発注書(金額)）".
    if (count % perPage != 0)
        return QStringLiteral("%1 / %2").arg(index + 1).arg(count);
    return QStringLiteral("頁 %1/%2（%3）")
        .arg(index / perPage + 1)
        .arg(count / perPage)
        .arg(QString::fromUtf8(kSheets[index % perPage]));
}

void PreviewFrm::updateControls() {
    const int pages = pageCount();
    m_LabPage->setText(PageName(m_page, pages));
    // In a batch: which PO, and its page as its sheet numbers it.
    for (qsizetype k = m_batchFirstPages.size() - 1; k >= 0 && pages > 0; --k) {
        // Searching from the back, the first start not after the page belongs to its PO. With
        // starts 0, 2 and 6 and page index 3, that is the second PO, whose page index is 3 - 2 = 1
        // of 4.
        if (m_page < m_batchFirstPages[k])
            continue;
        // A PO ends where the next one starts, the last one at the end of the document.
        const int end = k + 1 < m_batchFirstPages.size() ? m_batchFirstPages[k + 1] : pages;
        m_LabPage->setText(
            QStringLiteral("%1（%2/%3 件）\u3000%4")
                .arg(SheetFileName::displayed(m_batchPOs.value(k)))
                .arg(k + 1)
                .arg(m_batchPOs.size())
                .arg(PageName(m_page - m_batchFirstPages[k], end - m_batchFirstPages[k])));
        break;
    }
    m_LabZoom->setText(pages ? QStringLiteral("%1%").arg(qRound(m_zoom * 100.0))
                             : QStringLiteral("-"));
    m_CmdPrev->setEnabled(pages && m_page > 0);
    m_CmdNext->setEnabled(pages && m_page + 1 < pages);
    // The same small tolerance as in setZoom, so rounding does not leave a button enabled at its
    // limit.
    m_CmdZoomOut->setEnabled(pages && m_zoom > kMinZoom + 1e-9);
    m_CmdZoomIn->setEnabled(pages && m_zoom < kMaxZoom - 1e-9);
    m_CmdFitWidth->setEnabled(pages > 0);
    m_CmdPrint->setEnabled(pages > 0);
}

void PreviewFrm::clearDocument() {
    // The document goes before the bytes it was loaded from. The widgets are not touched, so a
    // caller must render afterwards to clear the view.
    m_document.reset();
    m_pdf.clear();
    m_page = 0;
    m_image = QImage();
}

void PreviewFrm::CmdPrint_Click() {
    if (!m_document)
        return;
    // A batch has no single PO number to send, so it has a signal of its own.
    if (!m_batchPOs.isEmpty()) {
        close();
        emit batchPrintRequested();
        return;
    }
    const QString po = m_poNumber;
    // Closed first, so that the printing does not happen behind a preview still open;
    // a window deleted on close is deleted later, after this call.
    close();
    emit printRequested(po);
}

void PreviewFrm::CmdClose_Click() {
    close();
}

bool PreviewFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ScrPage->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta > 0)
                zoomIn();
            else if (delta < 0)
                zoomOut();
            // Consumed even when the vertical delta is 0, so the view never scrolls while Ctrl is
            // held.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_document && m_fitWidth) {
        const double zoom = widthZoom();
        // A change of height alone leaves the fit as it was and needs no new drawing. The zoom is
        // set directly, because setZoom would end fit mode.
        if (std::abs(zoom - m_zoom) > 1e-6) {
            m_zoom = zoom;
            render();
        }
    }
}
