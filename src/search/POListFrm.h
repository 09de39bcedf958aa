#pragma once

#include "SharedPrinting.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <memory>

class QPushButton;
class QSettings;
class RowStore;
class RowStoreView;

// The result list: the POs of one search, with a print and a done tick per row.
class POListFrm : public QWidget {
    Q_OBJECT
public:
    // "印刷" prints through a pass of the given parts.
    explicit POListFrm(PrintPass::Parts printing = SharedPrintParts());
    ~POListFrm() override;

    // Fills the list with the POs of the customer (dates "YYYY/MM/DD" or empty).
    void DataSearch(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                    const QString& vTDate);

    RowStore* rowStore() const { return m_rowStore; }
    RowStoreView* grid() const { return m_grid; }

    // The per-user file that remembers the widths the user gave the columns.
    static QString viewStateFile();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void TDBGrid1_ButtonClick(int colIndex);
    void CmdClose_Click();
    void CmdPrint_Click();
    void prepareColumns();
    void fitColumnsToContents();
    void setColumnWidthOwn(int column, int width);
    void rememberWidth(int column, int width);
    void layOut();

    PrintPass::Parts m_printing;
    RowStore* m_rowStore;
    RowStoreView* m_grid;
    QPushButton* m_cmdClose;
    QPushButton* m_cmdPrint;

    // The grid follows the window's size; the buttons keep their places below it.
    QSize m_designSize;
    QRect m_gridAt, m_closeAt, m_printAt;
    // Per column: the least width (its design, or its caption), and the width in twips
    // the user gave it, 0 while the column fits its contents.
    static constexpr int kColumns = 9;
    std::array<int, kColumns> m_leastWidth{};
    std::array<int, kColumns> m_userTwips{};
    bool m_settingWidths = false;
    std::unique_ptr<QSettings> m_viewState;
};
