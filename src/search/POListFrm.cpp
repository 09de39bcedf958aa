#include "search/POListFrm.h"

#include "data/POTables.h"
#include "detail/POFrm.h"
#include "detail/PreviewFrm.h"
#include "detail/PrintInWindow.h"
#include "detail/ReprintWarning.h"
#include "print/BatchSummary.h"
#include "print/CombinedPdf.h"
#include "print/PrintHistory.h"
#include "search/ListRowMenu.h"
#include "search/ListFilterBar.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>

static_assert(RowStore::ColumnCount == 11);

namespace {

// The columns' names in the view-state file.
const char* const kColumnKeys[RowStore::ColumnCount] = {
    "Print",  "PONumber", "IssueDate", "Customer",  "Delivery", "Billing",
    "Person", "Contract", "Done",      "LastPrint", "Status"};

QString widthKey(int column) {
    return QStringLiteral("POListFrm/") + QLatin1String(kColumnKeys[column]) +
           QStringLiteral("Width");
}

int pixelsToTwips(int pixels) {
    return qRound(pixels * 1440.0 / Twips(1440));
}

} // namespace

POListFrm::POListFrm(WindowPrinting printing)
    : QWidget(nullptr, Qt::Window), m_printing(std::move(printing)) {
    ApplyUiFont(this);
    setObjectName(QStringLiteral("POListFrm"));
    setWindowTitle(QStringLiteral("PO一覧"));
    resize(TwipsSize(11850, 7410));

    const TwipsBuilder on(this);
    m_rowStore = new RowStore(this);
    // The filter row takes the grid's top; the grid keeps its bottom and the buttons
    // their places.
    m_filterBar = on.make<ListFilterBar>("FilterBar", {60, 30, 11730, 360}, m_rowStore);
    m_grid = on.make<RowStoreView>("TDBGrid1", {0, 420, 11850, 6315});
    m_grid->setModel(m_rowStore);
    m_grid->horizontalHeader()->setVisible(true);
    m_grid->verticalHeader()->setVisible(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + Twips(60));
    m_grid->verticalHeader()->setMinimumWidth(Twips(200));
    prepareColumns();

    m_cmdClose = on.button("CmdClose", QStringLiteral("閉じる"), {3240, 6960, 1695, 375});
    m_cmdPrint = on.button("CmdPrint", QStringLiteral("印刷"), {7080, 6960, 1335, 375});

    setTabOrder(m_filterBar->filterBox(), m_filterBar->unprintedOnly());
    setTabOrder(m_filterBar->unprintedOnly(), m_grid);
    setTabOrder(m_grid, m_cmdClose);
    setTabOrder(m_cmdClose, m_cmdPrint);
    addStripButtons(on);

    FitTextWidths(this);
    m_designSize = size();
    m_gridAt = m_grid->geometry();
    m_filterAt = m_filterBar->geometry();
    for (auto& [button, at] : m_strip)
        at = button->geometry();
    // The buttons stay apart and the frozen columns in view.
    int stripWidth = 2 * Twips(120) - Twips(60);
    for (const auto& placed : m_strip)
        stripWidth += placed.second.width() + Twips(60);
    setMinimumSize(std::max(TwipsSize(6600, 3600).width(), stripWidth),
                   TwipsSize(6600, 3600).height());
    m_grid->setFocus();

    m_actCombinePdf = new QAction(QStringLiteral("PDFにまとめる…"), m_grid);
    m_actCombinePdf->setObjectName(QStringLiteral("ActCombinePdf"));
    m_grid->addAction(m_actCombinePdf);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_actCombinePdf, &QAction::triggered, this, &POListFrm::ActCombinePdf_Click);
    m_rowMenu = new ListRowMenu(this, m_grid, m_rowStore);
    auto* printKey = new QAction(this);
    printKey->setShortcut(QKeySequence::Print);
    addAction(printKey);
    connect(printKey, &QAction::triggered, this, &POListFrm::CmdPrint_Click);
    auto* findKey = new QAction(this);
    findKey->setShortcut(QKeySequence::Find);
    addAction(findKey);
    connect(findKey, &QAction::triggered, m_filterBar, &ListFilterBar::focusFilter);

    connect(m_grid, &RowStoreView::ButtonClick, this, &POListFrm::TDBGrid1_ButtonClick);
    // Printing is the next likely step: have the office ready before the first press.
    if (m_printing.prestart)
        m_printing.prestart();
    connect(m_cmdClose, &QPushButton::clicked, this, &POListFrm::CmdClose_Click);
    connect(m_cmdPrint, &QPushButton::clicked, this, &POListFrm::CmdPrint_Click);
}

void POListFrm::DataSearch(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                           const QString& vTDate) {
    m_lastSearch = {vTKICD, vTKIName, vFDate, vTDate};
    // The batch preview shows the last search's POs.
    m_previewed.clear();
    if (m_preview)
        m_preview->close();
    RowStore::Builder rows;
    Status opened;
    Status searched;
    {
        ScopedDB db;
        opened = db.status();
        if (opened) {
            searched = POTables::searchPOs(
                gCon(), vTKICD, vTKIName, vFDate, vTDate,
                [&rows](const POTables::SearchColumns& c, const POTables::SearchRow& r) {
                    rows.addRow();
                    rows.append(RowStore::ColPONumber, r.utf8(c.poNumber));
                    rows.append(RowStore::ColIssueDate, r.utf8(c.issueDate));
                    rows.append(RowStore::ColCustomer, r.utf8(c.tkiCode));
                    rows.append(RowStore::ColCustomer, r.utf8(c.tkiName));
                    rows.append(RowStore::ColDelivery, r.utf8(c.deliveryName));
                    rows.append(RowStore::ColBilling, r.utf8(c.billCode));
                    rows.append(RowStore::ColBilling, r.utf8(c.billName));
                    rows.append(RowStore::ColPerson, r.utf8(c.personCode));
                    rows.append(RowStore::ColPerson, r.utf8(c.personName));
                    rows.append(RowStore::ColContract, r.utf8(c.contract));
                    rows.setExtracted(POTables::isExtractedFlag(r.utf8(c.extracted)));
                });
        }
    }
    if (!opened || !searched) {
        // Never leave the previous customer's POs on screen under a failed search:
        // they could be ticked and marked as if they belonged to it.
        m_rowStore->resetToBlankRow();
        setWindowTitle(QStringLiteral("PO一覧"));
        Messages().failure(this,
                           !opened ? QStringLiteral("データベースに接続できません。")
                                   : QStringLiteral("POを検索できません。"),
                           !opened ? opened.error() : searched.error());
        return;
    }
    // A search with no result shows one blank row, not the previous search's POs, and
    // says so.
    const bool none = rows.rowCount() == 0;
    setWindowTitle(ListTitle(vTKICD, vTKIName, vFDate, vTDate, rows.rowCount()));
    m_rowStore->takeRows(std::move(rows));
    showLastPrints();
    fitColumnsToContents();
    m_grid->setFocus();
    if (none)
        Messages().inform(this, QStringLiteral("該当するPOはありません。"));
}

POListFrm::~POListFrm() {
    // The batch preview shows this list's POs; it goes with it.
    delete m_preview.data();
}

QString POListFrm::ListTitle(const QString& code, const QString& name, const QString& from,
                             const QString& to, int count) {
    // Whose POs these are, of when, and how many: the clerk sees which search the
    // ticks belong to.
    QStringList parts{QStringLiteral("PO一覧")};
    QStringList customer;
    for (const QString& text : {code, name})
        if (!text.isEmpty())
            customer << Displayed(text);
    if (!customer.isEmpty())
        parts << customer.join(QLatin1Char(' '));
    if (!from.isEmpty() || !to.isEmpty())
        parts << QStringLiteral("%1〜%2").arg(Displayed(from), Displayed(to));
    parts << QStringLiteral("%1件").arg(count);
    return parts.join(QStringLiteral(" — "));
}

QString POListFrm::viewStateFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tavlo/") + gAppName + QStringLiteral("-view.ini");
}

void POListFrm::prepareColumns() {
    QHeaderView* header = m_grid->horizontalHeader();
    // Narrow enough for any wish, wide enough that no column is lost from sight.
    header->setMinimumSectionSize(m_grid->verticalHeader()->defaultSectionSize());
    const int headerMargin = 2 * m_grid->style()->pixelMetric(QStyle::PM_HeaderMargin);
    const QSettings remembered(viewStateFile(), QSettings::IniFormat);
    for (int c = 0; c < RowStore::ColumnCount; ++c) {
        // A caption wider than its designed column (the two tick columns in the CJK
        // font) widens the column rather than being cut.
        const QString caption = m_rowStore->headerData(c, Qt::Horizontal).toString();
        const int need = header->fontMetrics().horizontalAdvance(caption) + headerMargin;
        m_leastWidth[c] = qMax(Twips(RowStore::columnWidthTwips(c)), need);
        bool ok = false;
        const int twips = remembered.value(widthKey(c)).toInt(&ok);
        m_userTwips[c] = ok && twips > 0 ? twips : 0;
        setColumnWidthOwn(c, m_userTwips[c] ? Twips(m_userTwips[c]) : m_leastWidth[c]);
    }
    m_grid->setButtonColumn(RowStore::ColPONumber);
    // The PO number and its two ticks stay in view while the rest scrolls; the done
    // tick moves beside the PO number (its data stays column 8).
    m_grid->setFrozenColumns({RowStore::ColPrint, RowStore::ColPONumber, RowStore::ColDone});
    // The status reads beside the last print it comes from.
    header->moveSection(header->visualIndex(RowStore::ColStatus),
                        header->visualIndex(RowStore::ColLastPrint));
    m_grid->setStartColumn(RowStore::ColPONumber);
    m_grid->startAtFirstRow();
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { rememberWidth(column, width); });
}

void POListFrm::fitColumnsToContents() {
    // The designed widths are the least a column gets; a PO number or name longer than
    // the design widens its column instead of being cut, and a shorter result narrows
    // it again. A width the user gave a column stays. A sample of the first rows keeps
    // this cheap for very long lists.
    constexpr int sampleRows = 500;
    const QFontMetrics fm = m_grid->fontMetrics();
    const int margin = 2 * m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + Twips(60);
    const int rows = qMin(m_rowStore->rowCount(), sampleRows);
    for (int c = RowStore::ColPONumber; c < RowStore::ColumnCount; ++c) {
        if (RowStore::isTickColumn(c) || m_userTwips[c])
            continue;
        int need = 0;
        for (int r = 0; r < rows; ++r)
            need = qMax(need, fm.horizontalAdvance(m_rowStore->text(r, c)));
        if (c == RowStore::ColPONumber)
            need += m_grid->verticalHeader()->defaultSectionSize(); // the in-cell button
        need += margin;
        setColumnWidthOwn(c, qMax(need, m_leastWidth[c]));
    }
}

void POListFrm::setColumnWidthOwn(int column, int width) {
    const QScopedValueRollback<bool> own(m_settingWidths, true);
    m_grid->setColumnWidth(column, width);
}

void POListFrm::rememberWidth(int column, int width) {
    if (m_settingWidths || column < 0 || column >= RowStore::ColumnCount || width <= 0)
        return;
    // The user's width: kept in twips, so it looks the same at another resolution. The
    // file is a convenience: when it cannot be written the list works on unchanged.
    m_userTwips[column] = pixelsToTwips(width);
    if (!m_viewState) {
        if (!MakePrivateFolder(QFileInfo(viewStateFile()).absolutePath()))
            return;
        m_viewState = std::make_unique<QSettings>(viewStateFile(), QSettings::IniFormat);
    }
    m_viewState->setValue(widthKey(column), m_userTwips[column]);
}

void POListFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void POListFrm::layOut() {
    if (m_designSize.isEmpty())
        return;
    const int wider = width() - m_designSize.width();
    const int taller = height() - m_designSize.height();
    m_filterBar->setGeometry(m_filterAt.adjusted(0, 0, wider, 0));
    m_grid->setGeometry(m_gridAt.adjusted(0, 0, wider, taller));
    layOutStrip(wider, taller);
}

void POListFrm::TDBGrid1_ButtonClick(int colIndex) {
    if (colIndex != RowStore::ColPONumber)
        return;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    const QString p = m_rowStore->text(current.row(), RowStore::ColPONumber);
    if (p.isEmpty())
        return;
    DefaultInstance<POFrm>::show(m_printing.parts).GetPOContents(p);
}

void POListFrm::showLastPrints() {
    // One reading of the record for the whole list, the rows filtered out included.
    const QStringList poNumbers = m_rowStore->poNumbers();
    QHash<QString, RowStore::LastPrint> shown;
    const auto last = ReprintWarning::lastPrints(poNumbers);
    for (auto i = last.constBegin(); i != last.constEnd(); ++i)
        shown.insert(i.key(), {ReprintWarning::shown(i.value()), ReprintWarning::detail(i.value()),
                               i->seconds});
    m_rowStore->setLastPrints(std::move(shown));
}

void POListFrm::CmdClose_Click() {
    close();
}

std::vector<PrintPass::Item> POListFrm::rowItems() {
    // A tick or text given just before the press counts.
    m_grid->commitPendingEdit();
    std::vector<PrintPass::Item> items;
    items.reserve(static_cast<size_t>(m_rowStore->rowCount()));
    for (int r = 0; r < m_rowStore->rowCount(); ++r)
        items.push_back({m_rowStore->text(r, RowStore::ColPONumber),
                         m_rowStore->isTicked(r, RowStore::ColPrint),
                         m_rowStore->isTicked(r, RowStore::ColDone)});
    return items;
}

void POListFrm::tellAfterBatch(const BatchSummary& summary, const std::optional<Error>& history) {
    if (Messages().informWithFolder(this, summary.text, summary.failed || summary.incomplete,
                                    summary.folder))
        OpenFolderOrSay(this, summary.folder);
    if (history)
        Messages().failure(this, PrintHistory::unwritableLead(), *history);
}

void POListFrm::CmdPrint_Click() {
    // A print started from another window's handler while one runs (its event pump
    // delivers their input) is refused, not run inside it.
    PrintInWindow print(this);
    if (!print.claim())
        return;
    const std::vector<PrintPass::Item> work = PrintPass::withWork(rowItems());
    if (work.empty()) {
        Messages().inform(this, QStringLiteral("「印刷」か「済」にチェックの付いたPOが"
                                               "ありません。"));
        return;
    }
    QStringList toPrint;
    for (const PrintPass::Item& item : work)
        if (item.print)
            toPrint << item.poNumber;
    if (!ReprintWarning::confirm(this, toPrint))
        return;
    const PrintPass::Outcome outcome =
        print.run(int(work.size()), [&](const SheetRun& run, const PrintPass::Progress& progress) {
            return PrintPass(m_printing.parts, {.run = &run}).run(work, progress);
        });
    showOutcome(outcome, true);
    showLastPrints();
    fitColumnsToContents();
    tellAfterBatch(SummarizeBatch(work, outcome, print.cancelled()), outcome.recordFailure);
}

void POListFrm::showOutcome(const PrintPass::Outcome& outcome, bool clearPrintTicks) {
    m_rowStore->clearFailures();
    QHash<QString, const PrintReport*> byPO;
    for (const PrintReport& r : outcome.reports)
        byPO.insert(r.poNumber, &r);
    for (int row = 0; row < m_rowStore->rowCount(); ++row) {
        const auto it = byPO.constFind(m_rowStore->text(row, RowStore::ColPONumber));
        if (it == byPO.cend())
            continue;
        const PrintReport& r = **it;
        const bool sheetMade =
            !r.savedFile.isEmpty() && (r.isOk() || r.failedStage == PrintReport::Stage::Mark);
        if (clearPrintTicks && sheetMade)
            m_rowStore->setTicked(row, RowStore::ColPrint, false);
        if (r.marked) {
            m_rowStore->setTicked(row, RowStore::ColDone, false);
            m_rowStore->setExtracted(row);
        }
        if (!r.isOk())
            m_rowStore->setFailure(row, PrintReportText(r));
    }
}

void POListFrm::ActCombinePdf_Click() {
    PrintInWindow print(this);
    if (!print.claim())
        return;
    // The print-ticked POs, their sheets only: the marks stay with "印刷".
    const std::vector<PrintPass::Item> work = printTicked(QStringLiteral("PDFにまとめる"));
    if (work.empty())
        return;
    const Result<QString> folder = ReadSetting(SettingKey::SheetFolder);
    const QString start =
        folder && !folder->isEmpty() && QFileInfo(*folder).isDir() ? *folder : QDir::homePath();
    QString out = Messages().saveFileName(
        this, QStringLiteral("PDFにまとめる"),
        QDir(start).filePath(QStringLiteral("PO_%1.pdf")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))),
        QStringLiteral("PDF (*.pdf)"));
    if (out.isEmpty())
        return;
    if (QFileInfo(out).suffix().isEmpty())
        out += QStringLiteral(".pdf");
    if (Status s = CombinedPdf::checkOutput(out); !s) {
        Messages().failure(this, QStringLiteral("PDFを書き出せないため、何も印刷していません。"),
                           s.error());
        return;
    }
    const PrintPass::Outcome outcome =
        print.run(int(work.size()), [&](const SheetRun& run, const PrintPass::Progress& progress) {
            return CombinedPdf::printToOnePdf(m_printing.parts, {.run = &run}, work, out, progress);
        });
    // The ticks stay: the PDF printed nothing.
    showOutcome(outcome, false);
    tellAfterBatch(SummarizeCombinedPdf(work, outcome, out, print.cancelled()),
                   outcome.recordFailure);
}
