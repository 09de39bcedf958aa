#pragma once

#include "data/POTables.h"
#include "detail/WindowPrinting.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QPushButton;

// The search dialog: one customer of those with POs not yet extracted, optionally
// an issue-date range, handed to the result list, which prints through printing.
class POSearchFrm : public QWidget {
    Q_OBJECT
public:
    explicit POSearchFrm(WindowPrinting printing, QWidget* parent = nullptr);

    // Dates as the result list receives them.
    static QString DateText(const QDate& d);

    // Fills in a search as the result list last ran it: the customer chosen (its
    // entry when listed, else its code and name as text, which the search then
    // refuses with its reason), and the date range on with those dates when the
    // search had one.
    void preset(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                const QString& vTDate);

    // Opens the dialog; when it opens afresh, filled in with the result list's last
    // search (if the list has one). One already open is only brought to the front.
    static POSearchFrm& openFrom(const WindowPrinting& printing, const QStringList& lastSearch);

private:
    // Shows its own failure; false when the dialog has nothing to offer.
    bool load();
    void ChkDate_Click();
    void CmdOK_Click();
    // The row of the customer table the text names: an entry as listed, or a code or
    // a name typed in full that only one customer has; -1 and why when none does.
    int customerFor(const QString& text, QString& problem) const;

    WindowPrinting m_printing;
    std::vector<POTables::Customer> m_customerTable;

    QComboBox* m_comTKI;
    QCheckBox* m_chkDate;
    QFrame* m_frameDate;
    QDateEdit* m_dtFDate;
    QDateEdit* m_dtTDate;
    QPushButton* m_cmdOK;
};
