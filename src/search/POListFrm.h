#pragma once

#include "PrintReport.h"

#include <QWidget>

#include <functional>

class QPushButton;
class RowStore;
class RowStoreView;

// The result list: the POs of one search, with a print and a done tick per row.
class POListFrm : public QWidget {
    Q_OBJECT
public:
    explicit POListFrm(QWidget* parent = nullptr);

    // Fills the list with the POs of the customer (dates "YYYY/MM/DD" or empty).
    void DataSearch(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                    const QString& vTDate);

    RowStore* rowStore() const { return m_rowStore; }
    RowStoreView* grid() const { return m_grid; }

    // Test hook: what "印刷" calls instead of PrintPOSheet; empty restores it.
    using SheetPrinter = std::function<PrintReport(const QString& poNumber)>;
    static void SetSheetPrinterForTesting(SheetPrinter printer);

private:
    void TDBGrid1_ButtonClick(int colIndex);
    void CmdClose_Click();
    void CmdPrint_Click();
    void widenColumnsToContents();

    static inline SheetPrinter s_sheetPrinterForTesting;

    RowStore* m_rowStore;
    RowStoreView* m_grid;
    QPushButton* m_cmdClose;
    QPushButton* m_cmdPrint;
};
