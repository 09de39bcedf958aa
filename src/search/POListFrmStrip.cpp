#include "search/POListFrm.h"

#include "detail/PreviewFrm.h"
#include "detail/PrintInWindow.h"
#include "print/BatchPreview.h"
#include "search/POSearchFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/MessageText.h"
#include "shell/ScratchFolder.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"

#include <QAction>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

// The buttons beside "閉じる" and "印刷": a new search, the preview of the batch and
// its one PDF; F5 searches again.

void POListFrm::addStripButtons(const TwipsBuilder& on) {
    m_cmdSearch = on.button("CmdSearch", QStringLiteral("検索…"), {120, 6960, 1335, 375});
    m_cmdSearch->setToolTip(QStringLiteral("得意先と日付を選び直して検索します（F5: 同じ条件で"
                                           "もう一度検索）。"));
    m_cmdPreview = on.button("CmdPreview", QStringLiteral("プレビュー"), {5160, 6960, 1335, 375});
    m_cmdPreview->setToolTip(QStringLiteral("「印刷」にチェックの付いたPOを、印刷する前に"
                                            "まとめて表示します。"));
    m_cmdCombinePdf =
        on.button("CmdCombinePdf", QStringLiteral("PDFにまとめる…"), {8520, 6960, 1935, 375});
    m_strip = {{m_cmdSearch, {}},
               {m_cmdClose, {}},
               {m_cmdPreview, {}},
               {m_cmdPrint, {}},
               {m_cmdCombinePdf, {}}};
    setTabOrder(m_cmdPrint, m_cmdCombinePdf);
    setTabOrder(m_grid, m_cmdSearch);
    setTabOrder(m_cmdSearch, m_cmdClose);
    setTabOrder(m_cmdClose, m_cmdPreview);
    setTabOrder(m_cmdPreview, m_cmdPrint);

    auto* previewAction = new QAction(QStringLiteral("プレビュー"), m_grid);
    previewAction->setObjectName(QStringLiteral("ActPreview"));
    m_grid->addAction(previewAction);
    auto* again = new QShortcut(QKeySequence(Qt::Key_F5), this);
    again->setContext(Qt::WindowShortcut);

    connect(m_cmdSearch, &QPushButton::clicked, this, &POListFrm::CmdSearch_Click);
    connect(m_cmdPreview, &QPushButton::clicked, this, &POListFrm::CmdPreview_Click);
    connect(previewAction, &QAction::triggered, this, &POListFrm::CmdPreview_Click);
    connect(m_cmdCombinePdf, &QPushButton::clicked, this, [this] { m_actCombinePdf->trigger(); });
    connect(again, &QShortcut::activated, this, &POListFrm::SearchAgain);
}

void POListFrm::layOutStrip(int wider, int taller) {
    // Wider than designed: "検索…" stays at the left, the rest keep to the middle as
    // "閉じる" and "印刷" always did. Narrower: in their order, spread evenly over the
    // width, none over another.
    int widths = 0;
    for (const auto& placed : m_strip)
        widths += placed.second.width();
    const int gaps = int(m_strip.size()) - 1;
    const int gap = std::max(Twips(60), (width() - 2 * Twips(120) - widths) / std::max(1, gaps));
    int next = Twips(120);
    for (const auto& [button, at] : m_strip) {
        QRect placed = at.translated(button == m_cmdSearch ? 0 : wider / 2, taller);
        if (wider < 0)
            placed.moveLeft(next);
        button->setGeometry(placed);
        next = placed.right() + 1 + gap;
    }
}

void POListFrm::CmdSearch_Click() {
    POSearchFrm::openFrom(m_printing, m_lastSearch);
}

void POListFrm::SearchAgain() {
    // A print running (its event pump delivers the key) is not interrupted by a new
    // search under its rows.
    if (PrintInWindow::runsIn(this))
        return;
    if (m_lastSearch.size() != 4) {
        CmdSearch_Click();
        return;
    }
    // A copy: the search replaces the list it is given.
    const QStringList last = m_lastSearch;
    DataSearch(last[0], last[1], last[2], last[3]);
}

PreviewFrm* POListFrm::preview() const {
    return m_preview.data();
}

std::vector<PrintPass::Item> POListFrm::printTicked(const QString& whatFor) {
    std::vector<PrintPass::Item> work;
    for (const PrintPass::Item& item : rowItems())
        if (!item.poNumber.isEmpty() && item.print)
            work.push_back({item.poNumber, true, false});
    if (work.empty())
        Messages().inform(this, QStringLiteral("「印刷」にチェックの付いたPOがありません。"
                                               "%1POにチェックを付けてください。")
                                    .arg(whatFor));
    return work;
}

void POListFrm::CmdPreview_Click() {
    PrintInWindow print(this);
    if (!print.claim())
        return;
    const std::vector<PrintPass::Item> work = printTicked(QStringLiteral("プレビューする"));
    if (work.empty())
        return;
    ScratchFolder folder;
    const Status made = folder.make(ScratchFolder::Kind::Preview);
    const Result<BatchPreview> preview =
        print.run(int(work.size()), [&](const SheetRun& run, const PrintPass::Progress& progress) {
            if (!made)
                return Result<BatchPreview>(
                    Error{ErrorCode::SheetFile,
                          QStringLiteral("プレビュー用の一時フォルダを作れません: %1")
                              .arg(made.description())});
            PrintPass pass(m_printing.parts, {.run = &run});
            return BatchPreview::make(pass, work, folder.path(), progress);
        });
    if (!preview) {
        Messages().failure(this, QStringLiteral("プレビューを作成できません。"), preview.error());
        return;
    }
    if (preview->stopped) {
        Messages().inform(this, QStringLiteral("プレビューを中止しました。"));
        return;
    }
    if (!m_preview) {
        m_preview = new PreviewFrm;
        m_preview->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_preview, &PreviewFrm::batchPrintRequested, this,
                &POListFrm::previewPrintRequested);
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    // The preview reads every file here; the folder goes when this returns.
    m_preview->ShowBatchPdf(preview->pdf, preview->poNumbers, preview->partPdfs);
    m_previewed = preview->poNumbers;
}

void POListFrm::previewPrintRequested() {
    // Printed as "印刷" prints, the marks with it; but only the POs that were seen:
    // ticks changed since (or a new search) are not printed unseen.
    QStringList ticked;
    for (const PrintPass::Item& item : rowItems())
        if (!item.poNumber.isEmpty() && item.print)
            ticked << item.poNumber;
    if (ticked != m_previewed) {
        Messages().inform(this, QStringLiteral("プレビューの後で「印刷」のチェックが変わったため、"
                                               "印刷していません。もう一度プレビューするか、"
                                               "「印刷」を押してください。"));
        return;
    }
    CmdPrint_Click();
}
