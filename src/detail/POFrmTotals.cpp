#include "detail/POFrm.h"

#include "detail/LineStore.h"
#include "detail/LineTotals.h"
#include "shell/ui/ValueLabel.h"

#include <QComboBox>

// What the lines come to, shown beside them: the store and the currency box are
// watched, so a PO loaded, a line typed in the entry form and a currency changed all
// show at once.

void POFrm::showTotalsAsLinesChange() {
    connect(m_lines, &LineStore::modelReset, this, &POFrm::showTotals);
    connect(m_lines, &LineStore::dataChanged, this, &POFrm::showTotals);
    connect(m_lines, &LineStore::rowsInserted, this, &POFrm::showTotals);
    connect(m_lines, &LineStore::rowsRemoved, this, &POFrm::showTotals);
    connect(m_ComTK, &QComboBox::editTextChanged, this, &POFrm::showTotals);
    for (ValueLabel* l : {m_LabLineCount, m_LabAmountTotal})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    showTotals();
}

void POFrm::showTotals() {
    const QString currency = m_ComTK->currentText();
    m_lines->setPriceDecimals(CurrencyDecimals(currency));
    const LineTotals totals = LineTotals::of(m_lines->lines());
    m_LabLineCount->setValue(LineCountText(totals));
    m_LabAmountTotal->setValue(AmountTotalText(totals, currency));
}
