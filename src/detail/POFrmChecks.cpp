/*
 * Collects the texts and lines the window shows into one EntryFields, has the entry checks look
 * for the first failure in it, and points that failure out to the clerk. CheckInputs runs the
 * sequence: old tint off, fields read, failing fields tinted, message shown. The tinting and its
 * undoing share m_failedCheck, which holds each tinted widget's earlier palette until the next
 * clearing.
 */
#include "detail/POFrm.h"

#include "detail/LineGrid.h"
#include "detail/LineStore.h"
#include "shell/MessageText.h"
#include "shell/ui/InputLock.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/ValueLabel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>

#include <optional>

// The entry checks over what the window shows.

EntryFields POFrm::entryFields() const {
    // The m_txtKK vector counts from 0 and the field names from 1, so txtKK3 comes from
    // m_txtKK[2]; the vector must hold five boxes by now.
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
    // Comes first so that a passing check leaves no tint behind, and so that markFailedCheck saves
    // the fields' own palettes, not the tinted ones.
    clearFailedCheck();
    const std::optional<EntryChecks::Failure> failed = EntryChecks::firstFailure(entryFields());
    if (!failed) {
        return false;
    }
    // The clerk is shown where: the field is tinted and takes the focus.
    markFailedCheck(failed->fields);
    // A PO shown read-only takes nothing typed: say what its data lacks instead.
    if (!InputLock::isLocked(m_txtTKICD)) {
        // The lock of m_txtTKICD stands for that of all inputs, so it has to change together with
        // theirs.
        Messages().inform(this, failed->message);
        return true;
    }
    const QString po = Displayed(m_LabPONum->text());
    // Failure 18 concerns the lines as a whole, so its text has no place for failed->what. The
    // number must stay in step with EntryChecks.
    if (failed->number == 18) {
        Messages().inform(
            this, QStringLiteral("このPO（PO番号「%1」）には印刷できる明細がありません。"
                                 "商品コード・商品名・数量・本社下代・本社上代のそろった明細が"
                                 "1行以上必要です。")
                      .arg(po));
    } else {
        // Both values go in through one arg call, so a "%2" inside the PO number would stay as it
        // is; failed->what fills both "%2" places.
        Messages().inform(this, QStringLiteral("このPO（PO番号「%1」）のデータに「%2」が入って"
                                               "いないため、印刷できません。POを作成したシステム"
                                               "で「%2」を入れてから、もう一度表示してください。")
                                    .arg(po, failed->what));
    }
    return true;
}

void POFrm::markFailedCheck(const QStringList& fields) {
    bool focused = false;
    for (const QString& name : fields) {
        QWidget* control = m_controls.value(name);
        // A name without a control is passed over, and the focus goes to the first one found.
        if (!control) {
            continue;
        }
        // The grid's rows are drawn on its viewport.
        QList<QWidget*> tinted{control};
        if (control == m_TDBGrid1) {
            tinted = {m_TDBGrid1->viewport()};
        }
        // A compound control such as an editable combo box paints its text in an inner line edit,
        // which needs the tint too.
        for (QLineEdit* field : control->findChildren<QLineEdit*>()) {
            tinted << field;
        }
        for (QWidget* w : tinted) {
            // Saved before setPalette below, which itself sets WA_SetPalette.
            m_failedCheck.push_back({w, w->palette(), w->testAttribute(Qt::WA_SetPalette)});
            QPalette p = w->palette();
            for (QPalette::ColorGroup g :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                p.setColor(g, QPalette::Base, FailedCheckBackground());
            }
            w->setPalette(p);
        }
        if (!focused) {
            control->setFocus(Qt::OtherFocusReason);
            // On a small screen the field may lie outside the part of the body in view.
            if (m_body) {
                m_body->ensureWidgetVisible(control);
            }
            focused = true;
        }
    }
}

void POFrm::clearFailedCheck() {
    for (const FailedCheckTint& t : m_failedCheck) {
        if (t.widget) {
            // An empty palette lets the widget inherit again; putting back the saved copy would
            // pin the inherited colours.
            t.widget->setPalette(t.hadPalette ? t.palette : QPalette());
        }
    }
    m_failedCheck.clear();
}

QColor FailedCheckBackground() {
    // A pale red under the field's own text colour, which keeps its contrast.
    return QColor(0xfd, 0xde, 0xde);
}
