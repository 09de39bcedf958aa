#pragma once

#include "SharedPrinting.h"

#include <QWidget>

class QPushButton;
class RowStore;
class RowStoreView;

// The result list: the POs of one search, with a print and a done tick per row.
class POListFrm : public QWidget {
    Q_OBJECT
public:
    // "印刷" prints through a pass of the given parts.
    explicit POListFrm(PrintPass::Parts printing = SharedPrintParts());

    // Fills the list with the POs of the customer (dates "YYYY/MM/DD" or empty).
    void DataSearch(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                    const QString& vTDate);

    RowStore* rowStore() const { return m_rowStore; }
    RowStoreView* grid() const { return m_grid; }

private:
    void TDBGrid1_ButtonClick(int colIndex);
    void CmdClose_Click();
    void CmdPrint_Click();
    void widenColumnsToContents();

    PrintPass::Parts m_printing;
    RowStore* m_rowStore;
    RowStoreView* m_grid;
    QPushButton* m_cmdClose;
    QPushButton* m_cmdPrint;
};
