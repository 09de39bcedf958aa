#include "detail/POFrm.h"

#include "detail/LineStore.h"
#include "shell/ui/MessageSeam.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

// The entry checks over what the window shows.

EntryFields POFrm::entryFields() const {
    EntryFields f;
    f.txtTKICD = m_txtTKICD->text();
    f.txtTokui = m_txtTokui->text();
    f.txtTanTouCD = m_txtTanTouCD->text();
    f.txtTanTou = m_txtTanTou->text();
    f.txtNouhinE = m_txtNouhinE->text();
    f.txtNouHinC = m_txtNouHinC->text();
    f.txtNouhinADE = m_txtNouhinADE->text();
    f.txtNouhinADE1 = m_txtNouhinADE1->text();
    f.txtNouhinADC = m_txtNouhinADC->text();
    f.txtNouhinADC1 = m_txtNouhinADC1->text();
    f.txtSeikyuCD = m_txtSeikyuCD->text();
    f.txtSeikyu = m_txtSeikyu->text();
    f.ComNKT = m_ComNKT->currentText();
    f.ComNHH = m_ComNHH->currentText();
    f.ComUS = m_ComUS->currentText();
    f.ComU = m_ComU->currentText();
    f.ComTN = m_ComTN->currentText();
    f.ComTK = m_ComTK->currentText();
    f.ComHKT = m_ComHKT->currentText();
    f.ComSST = m_ComSST->currentText();
    f.txtKK1 = m_txtKK[0]->text();
    f.txtKK2 = m_txtKK[1]->text();
    f.txtKK3 = m_txtKK[2]->text();
    f.txtKK4 = m_txtKK[3]->text();
    f.txtKK5 = m_txtKK[4]->text();
    f.lines = m_lines->lines();
    return f;
}

bool POFrm::CheckInputs() {
    const std::optional<EntryChecks::Failure> failed = EntryChecks::firstFailure(entryFields());
    if (!failed) {
        return false;
    }
    Messages().inform(this, failed->message);
    return true;
}
