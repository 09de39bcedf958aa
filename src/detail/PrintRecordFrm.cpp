/*
 * Shows one PO's print records as a read-only grid of texts. The constructor builds the empty
 * window once; ShowRecords then empties and refills it for each PO, turning every record into one
 * row through the small text functions and summing up the reading in the note under the grid. The
 * model holds only the finished texts, so text() gives back exactly what the user sees.
 */
#include "detail/PrintRecordFrm.h"

#include "print/PrintRecords.h"
#include "shell/MessageText.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/Twips.h"
#include "shell/ui/UiFont.h"

#include <QBoxLayout>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// The order is that of the Column enum and of the texts array in ShowRecords. A column added or
// moved has to change in all three, or the captions stand over the wrong values.
const char* const kCaptions[] = {"日時",   "利用者", "結果", "プリンター",
                                 "ジョブ", "抽出",   "PDF",  "内容"};
constexpr int kColumns = int(std::size(kCaptions));

// A time that could not be understood is shown as the record has it instead of being left out; a
// valid one is turned into local time.
QString timeText(const PrintRecordRow& r) {
    if (!r.when.isValid())
        return Displayed(r.time);
    return r.when.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Only the exact text "ok" counts as success and an empty result gives a dash. Anything else is
// shown as an error with its own text: "12" becomes "エラー 12".
QString resultText(const PrintRecordRow& r) {
    if (r.result == QLatin1String("ok"))
        return QStringLiteral("正常");
    if (r.result.isEmpty())
        return QStringLiteral("-");
    return QStringLiteral("エラー %1").arg(Displayed(r.result));
}

// A mark taken back is tested first, so it shows "戻し" even if the record also says marked. A
// record that did neither leaves the cell blank.
QString markText(const PrintRecordRow& r) {
    if (r.unmarked)
        return QStringLiteral("戻し");
    return r.marked ? QStringLiteral("済") : QString();
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : Displayed(text);
}

} // namespace

PrintRecordFrm::PrintRecordFrm() : QWidget(nullptr, Qt::Window) {
    ApplyUiFont(this);
    setObjectName(QStringLiteral("PrintRecordFrm"));
    setWindowTitle(QStringLiteral("印刷履歴"));
    resize(TwipsSize(16500, 5400));

    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("PO番号"), this);
    caption->setObjectName(QStringLiteral("Label1"));
    m_LabPONum = new QLabel(this);
    m_LabPONum->setObjectName(QStringLiteral("LabPONum"));
    // Without this the label would guess the format, and a PO number that looks like markup would
    // be rendered instead of shown as written.
    m_LabPONum->setTextFormat(Qt::PlainText);
    m_LabPONum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(caption);
    top->addWidget(m_LabPONum, 1);

    m_model = new QStandardItemModel(0, kColumns, this);
    for (int c = 0; c < kColumns; ++c)
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kCaptions[c]));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GrdRecords"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the close button instead of walking through the cells.
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + Twips(60));

    m_LabNote = new QLabel(this);
    m_LabNote->setObjectName(QStringLiteral("LabNote"));
    m_LabNote->setTextFormat(Qt::PlainText);
    m_LabNote->setWordWrap(true);

    m_CmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    m_CmdClose->setObjectName(QStringLiteral("CmdClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_LabNote, 1);
    bottom->addWidget(m_CmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    connect(m_CmdClose, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setTabOrder(m_grid, m_CmdClose);
    m_grid->setFocus();
}

void PrintRecordFrm::ShowRecords(const QString& vPONum) {
    m_poNumber = vPONum;
    m_LabPONum->setText(Displayed(vPONum));
    setWindowTitle(QStringLiteral("印刷履歴 - %1").arg(Displayed(vPONum)));
    // The rows and note of the PO shown before go first, so a failed read cannot leave them under
    // the new PO's number. removeRows keeps the captions, which clear() on the model would drop.
    m_model->removeRows(0, m_model->rowCount());
    m_LabNote->clear();
    const Result<PrintRecords> read = PrintRecordsOf(vPONum);
    if (!read) {
        // Said in the note as well as in the box, so that the empty grid is still explained once
        // the box is closed.
        m_LabNote->setText(QStringLiteral("印刷履歴を読めません。"));
        Messages().failure(this, QStringLiteral("印刷履歴を読めません。"), read.error());
        return;
    }
    // The rows are taken in the order read and not sorted here; the "新しい順" of the note below rests
    // on PrintRecordsOf giving the newest first.
    for (const PrintRecordRow& r : read->rows) {
        QList<QStandardItem*> cells;
        // One text per column, at the place its Column value names. The job is optional and gives
        // a dash when there is none.
        const QString texts[kColumns] = {
            timeText(r),
            orDash(r.who()),
            resultText(r),
            orDash(r.printer),
            r.job ? QString::number(*r.job) : QStringLiteral("-"),
            markText(r),
            r.pdf.isEmpty() ? QStringLiteral("-") : Displayed(QDir::toNativeSeparators(r.pdf)),
            Displayed(r.message),
        };
        for (const QString& t : texts) {
            auto* item = new QStandardItem(t);
            item->setToolTip(t);
            cells << item;
        }
        cells[ColJob]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The model owns the items from here on.
        m_model->appendRow(cells);
    }
    m_grid->resizeColumnsToContents();
    // The message is the last column and takes what is left; a long path is cut, its
    // whole text the cell's tooltip.
    for (int c = 0; c < kColumns - 1; ++c)
        m_grid->setColumnWidth(c, qMin(m_grid->columnWidth(c), Twips(4500)));
    QStringList notes;
    if (read->rows.isEmpty())
        notes << QStringLiteral("このPOの印刷履歴はありません。");
    else
        notes << QStringLiteral("%1件（新しい順）").arg(read->rows.size());
    // Only the first note is quoted and the count stands for the others. This is added after the
    // "no records" text too, so a history whose lines were all unreadable does not look merely
    // empty.
    if (!read->notes.isEmpty())
        notes << QStringLiteral("読めない行を %1 行飛ばしました（%2）")
                     .arg(read->notes.size())
                     .arg(read->notes.front());
    m_LabNote->setText(notes.join(QStringLiteral("　")));
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

int PrintRecordFrm::recordCount() const {
    return m_model->rowCount();
}

// A row or column outside the grid gives an empty text.
QString PrintRecordFrm::text(int row, int column) const {
    return m_model->data(m_model->index(row, column)).toString();
}

QString PrintRecordFrm::note() const {
    return m_LabNote->text();
}
