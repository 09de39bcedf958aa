#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The print record of one PO: every time its sheet was made, printed or marked, or a
// mark was taken back, the newest first, with who did it where, the printer, the job,
// the result, the PDF kept and what was done; from the detail window and the result
// list. It only reads the records (PrintRecordsOf).
class PrintRecordFrm : public QWidget {
    Q_OBJECT
public:
    PrintRecordFrm();

    enum Column { ColTime, ColWho, ColResult, ColPrinter, ColJob, ColMark, ColPdf, ColMessage };

    // Shows the records of PO vPONum. A history that cannot be read is reported in a
    // box; the window then shows no record.
    void ShowRecords(const QString& vPONum);

    QString poNumber() const { return m_poNumber; }
    QTableView* grid() const { return m_grid; }
    int recordCount() const;
    // The cell as shown.
    QString text(int row, int column) const;
    // What the window says under the grid: no record, or lines passed over.
    QString note() const;

private:
    QString m_poNumber;
    QLabel* m_LabPONum = nullptr;
    QTableView* m_grid = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLabel* m_LabNote = nullptr;
    QPushButton* m_CmdClose = nullptr;
};
