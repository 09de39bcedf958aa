#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Poppler {
class Document;
}

// The preview: the pages of a PO's sheet as the PDF that goes to the printer shows
// them, one at a time, zoomable. It only reads the PDF it is given (whole, at once:
// the caller may remove the file as soon as ShowPdf returns) and saves, prints or
// marks nothing; "印刷" hands the printing back to the caller through printRequested
// and closes, "閉じる" closes.
class PreviewFrm : public QWidget {
    Q_OBJECT
public:
    PreviewFrm();
    ~PreviewFrm() override;

    // Shows the PDF at vPdfPath as the sheet of PO vPONum, from its first page, fitted
    // to the window's width. A file that cannot be read or is no PDF with pages is
    // reported in a box; the window then shows no page and "印刷" is disabled.
    bool ShowPdf(const QString& vPdfPath, const QString& vPONum);
    // Shows the joined PDF at vPdfPath of several POs' sheets, in order: vPONums with
    // their own PDFs partPdfs, which give each PO's pages. "印刷" then asks for the
    // batch (batchPrintRequested).
    bool ShowBatchPdf(const QString& vPdfPath, const QStringList& vPONums,
                      const QStringList& partPdfs);
    // The POs of a batch shown, empty for one PO's sheet.
    QStringList batchPOs() const { return m_batchPOs; }
    // What the page bar says now.
    QString pageText() const;

    int pageCount() const;
    int currentPage() const { return m_page; } // 0-based
    // 1.0 shows the page at its real size on the screen.
    double zoom() const { return m_zoom; }
    bool fitsWidth() const { return m_fitWidth; }
    // The page as drawn now.
    QImage pageImage() const { return m_image; }

    void showPage(int index);
    void nextPage();
    void previousPage();
    void zoomIn();
    void zoomOut();
    void fitWidth();

    // What the page bar calls page index (0-based) of count: the sheet's own page
    // number and which of its two sheets it is ("頁 2/3（発注書(金額)）").
    static QString PageName(int index, int count);

    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kZoomStep = 1.25;

signals:
    // "印刷" was pressed for the PO shown: print its sheet the normal way.
    void printRequested(const QString& poNumber);
    // "印刷" was pressed in the preview of a batch: print the batch the normal way.
    void batchPrintRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void CmdPrint_Click();
    void CmdClose_Click();
    void setZoom(double zoom);
    double widthZoom() const;
    void render();
    void renderKeepingCentre();
    void updateControls();
    void clearDocument();

    QString m_poNumber;
    // A batch: its POs and the first page of each in the joined PDF.
    QStringList m_batchPOs;
    QVector<int> m_batchFirstPages;
    QByteArray m_pdf; // the document reads from these bytes while it lives
    std::unique_ptr<Poppler::Document> m_document;
    int m_page = 0;
    double m_zoom = 1.0;
    bool m_fitWidth = true;
    QImage m_image;

    QPushButton* m_CmdPrev = nullptr;
    QLabel* m_LabPage = nullptr;
    QPushButton* m_CmdNext = nullptr;
    QPushButton* m_CmdZoomOut = nullptr;
    QLabel* m_LabZoom = nullptr;
    QPushButton* m_CmdZoomIn = nullptr;
    QPushButton* m_CmdFitWidth = nullptr;
    QScrollArea* m_ScrPage = nullptr;
    QLabel* m_ImgPage = nullptr;
    QPushButton* m_CmdPrint = nullptr;
    QPushButton* m_CmdClose = nullptr;
};
