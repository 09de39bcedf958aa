#pragma once

#include "detail/WindowPrinting.h"

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct BatchSummary;

class ListFilterBar;
class ListRowMenu;
class PreviewFrm;
class QAction;
class QPushButton;
class QSettings;
class RowStore;
class RowStoreView;
class TwipsBuilder;

// The result list: the POs of one search, with a print and a done tick per row.
// "印刷" prints and marks the ticked POs and then says what it did (asking first about
// POs printed before, ReprintWarning); the last column shows each PO's last print,
// anyone's, from the print record. The grid's context
// menu joins the print-ticked POs' sheets into one PDF ("PDFにまとめる…"), also a
// button. "プレビュー" shows the print-ticked POs' sheets in one preview, whose "印刷"
// is "印刷"; "検索…" opens the search dialog with the last search filled in, and F5
// runs that search again.
class POListFrm : public QWidget {
    Q_OBJECT
public:
    // "印刷" and "PDFにまとめる…" print through a pass of the given parts, and so does
    // the detail window the list opens; opening the list starts their office.
    explicit POListFrm(WindowPrinting printing);
    ~POListFrm() override;

    // Fills the list with the POs of the customer (dates "YYYY/MM/DD" or empty).
    void DataSearch(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                    const QString& vTDate);

    RowStore* rowStore() const { return m_rowStore; }
    RowStoreView* grid() const { return m_grid; }
    ListFilterBar* filterBar() const { return m_filterBar; }
    // The grid's context menu entry "PDFにまとめる…".
    QAction* combinePdfAction() const { return m_actCombinePdf; }
    // The row menu's print record, 抽出済を戻す and CSV entries.
    ListRowMenu* rowMenu() const { return m_rowMenu; }
    // The last search: code, name, from, to; empty before the first.
    QStringList lastSearch() const { return m_lastSearch; }
    // F5: the last search again (the search dialog before any).
    void SearchAgain();
    // The batch preview, while it is open.
    PreviewFrm* preview() const;

    // The window's title after a search: "PO一覧 — C001 銀座アパレル株式会社 — 7件",
    // with the date range when the search had one.
    static QString ListTitle(const QString& code, const QString& name, const QString& from,
                             const QString& to, int count);

    // The per-user file that remembers the widths the user gave the columns.
    static QString viewStateFile();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void TDBGrid1_ButtonClick(int colIndex);
    void CmdClose_Click();
    void CmdPrint_Click();
    void ActCombinePdf_Click();
    void CmdSearch_Click();
    void CmdPreview_Click();
    // "印刷" in the batch preview.
    void previewPrintRequested();
    // The print-ticked POs, each asking for its sheet only; says so when there is none.
    std::vector<PrintPass::Item> printTicked(const QString& whatFor);
    // The buttons added to the designed two, placed with them.
    void addStripButtons(const TwipsBuilder& on);
    void layOutStrip(int wider, int taller);
    // Every row as the pass takes it, once a pending edit is in the store.
    std::vector<PrintPass::Item> rowItems();
    // The summary of a piece of work, with its "フォルダを開く", then a history that
    // could not be written.
    void tellAfterBatch(const BatchSummary& summary, const std::optional<Error>& history);
    // Each row's last print, from one reading of the print record.
    void showLastPrints();
    // The rows as the pass left the POs: a sheet made loses its print tick (when
    // clearPrintTicks), a PO marked shows as extracted without its done tick, a PO that
    // failed is marked with its failure. Found by PO number: a search meanwhile may
    // have changed the rows.
    void showOutcome(const PrintPass::Outcome& outcome, bool clearPrintTicks);
    void prepareColumns();
    void fitColumnsToContents();
    void setColumnWidthOwn(int column, int width);
    void rememberWidth(int column, int width);
    void layOut();

    WindowPrinting m_printing;
    RowStore* m_rowStore;
    RowStoreView* m_grid;
    ListFilterBar* m_filterBar;
    QPushButton* m_cmdClose;
    QPushButton* m_cmdPrint;
    QAction* m_actCombinePdf;
    ListRowMenu* m_rowMenu;

    QPushButton* m_cmdSearch = nullptr;
    QPushButton* m_cmdPreview = nullptr;
    QPushButton* m_cmdCombinePdf = nullptr;
    QStringList m_lastSearch;
    QPointer<PreviewFrm> m_preview;
    QStringList m_previewed; // the POs the preview shows
    // The strip's buttons left to right with their designed places.
    std::vector<std::pair<QPushButton*, QRect>> m_strip;

    // The grid follows the window's size; the buttons keep their places below it.
    QSize m_designSize;
    QRect m_gridAt, m_filterAt;
    // Per column: the least width (its design, or its caption), and the width in twips
    // the user gave it, 0 while the column fits its contents.
    static constexpr int kColumns = 11;
    std::array<int, kColumns> m_leastWidth{};
    std::array<int, kColumns> m_userTwips{};
    bool m_settingWidths = false;
    std::unique_ptr<QSettings> m_viewState;
};
