#include "detail/POFrm.h"

#include "data/POContents.h"
#include "data/POTables.h"
#include "detail/ColumnReader.h"
#include "detail/DateText.h"
#include "detail/LineGrid.h"
#include "detail/LineStore.h"
#include "detail/PreviewFrm.h"
#include "detail/Today.h"
#include "shell/Common.h"
#include "shell/ui/InputLock.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/ValueLabel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

// Loading: the empty entry form, a PO from the database into the controls, and the
// two modes (entry unlocked, a shown PO locked).

namespace {

// How a header column is shown.
enum class Shown { Text, IssueDate, RequestedDate, FreightWord, LossRate, LossClaimWord };

// The header columns and the controls that show them, in the order they are filled
// (the first missing column is the one reported).
const struct {
    const char* control;
    const char* column;
    Shown shown;
} kHeaderColumns[] = {
    {"DTPicker1", "PO発行日", Shown::IssueDate},
    {"LabOrderD", "発注先名", Shown::Text},
    {"LabOrderS", "発注元名", Shown::Text},
    {"txtTKICD", "得意先CD", Shown::Text},
    {"txtTokui", "得意先名", Shown::Text},
    {"txtTanTouCD", "発注元担当者CD", Shown::Text},
    {"txtTanTou", "発注元担当者名", Shown::Text},
    {"txtNouhinE", "納品先名", Shown::Text},
    {"txtNouHinC", "納品先名中文", Shown::Text},
    {"txtNouhinADE", "納品先住所1", Shown::Text},
    {"txtNouhinADE1", "納品先住所2", Shown::Text},
    {"txtNouhinADC", "納品先住所1中文", Shown::Text},
    {"txtNouhinADC1", "納品先住所2中文", Shown::Text},
    {"txtNouhinTel", "納品先TEL番号", Shown::Text},
    {"txtNouhinFAX", "納品先FAX番号", Shown::Text},
    {"txtNouhinTantou", "納品先担当者名", Shown::Text},
    {"txtNouhinCD", "納品先CD", Shown::Text},
    {"txtSeikyu", "請求先名", Shown::Text},
    {"txtSeikyuBN", "請求先部門", Shown::Text},
    {"txtSeikyuCD", "請求先CD", Shown::Text},
    {"txtSeikyuAD", "請求先住所1", Shown::Text},
    {"txtSeikyuAD1", "請求先住所2", Shown::Text},
    {"txtSeikyuTEL", "請求先TEL番号", Shown::Text},
    {"txtSeikyuFax", "請求先FAX番号", Shown::Text},
    {"txtSeikyuTantou", "請求先担当者名", Shown::Text},
    {"DTPicker2", "希望納期", Shown::RequestedDate},
    {"ComNKT", "納品形態", Shown::Text},
    {"ComNHH", "出荷方法", Shown::Text},
    {"ComUS", "運賃請求", Shown::FreightWord},
    {"ComU", "運賃形態", Shown::Text},
    {"ComTN", "建値区分", Shown::Text},
    {"ComTK", "通貨区分", Shown::Text},
    {"txtRS", "ロス率", Shown::LossRate},
    {"ComRSS", "ロス請求の有無", Shown::LossClaimWord},
    {"ComHKT", "販売形態", Shown::Text},
    {"ComSST", "商品集積地", Shown::Text},
    {"txtKP", "KP番号", Shown::Text},
    {"txtKKNO", "客先契約番号", Shown::Text},
    {"txtBikou(0)", "備考1", Shown::Text},
    {"txtBikou(1)", "備考2", Shown::Text},
    {"txtBikou(2)", "備考3", Shown::Text},
    {"txtBikou(3)", "備考4", Shown::Text},
    {"txtBikou(4)", "備考5", Shown::Text},
    {"txtCM1", "ケースマーク", Shown::Text},
    {"txtKK1", "決済経路1", Shown::Text},
    {"txtKK2", "決済経路2", Shown::Text},
    {"txtKK3", "決済経路3", Shown::Text},
    {"txtKK4", "決済経路4", Shown::Text},
    {"txtKK5", "決済経路5", Shown::Text},
};

// The line columns in the order of the line store's columns.
static_assert(POLine::kItemColumns.size() == LineStore::ColumnCount);

// Text into a text box, the edit field of a combo box or a value label.
void setShownText(QWidget* w, const QString& text) {
    if (auto* t = qobject_cast<QLineEdit*>(w)) {
        t->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEditText(text);
    } else if (auto* l = qobject_cast<ValueLabel*>(w)) {
        l->setValue(text);
    }
}

// What loading a PO reports, if anything: a read that failed, else a column the
// tables lack, else a code that is no number.
struct LoadReport {
    QString lead;
    Error error;
};
std::optional<LoadReport> loadReport(const POContents& po, const ColumnReader& read) {
    if (po.failure) {
        switch (po.failure->step) {
        case POContents::Step::Connect:
            return LoadReport{QStringLiteral("データベースに接続できません。"), po.failure->error};
        case POContents::Step::Header:
            return LoadReport{QStringLiteral("POの見出しを読み込めません。"), po.failure->error};
        case POContents::Step::Lines:
            return LoadReport{QStringLiteral("POの明細を読み込めません。"), po.failure->error};
        }
    }
    if (read.missingColumn()) {
        return LoadReport{QStringLiteral("POの列が足りません。"), *read.missingColumn()};
    }
    if (read.badCode()) {
        return LoadReport{QStringLiteral("POのコード値を言葉にできません。"), *read.badCode()};
    }
    return std::nullopt;
}

} // namespace

void POFrm::InitEntryMode() {
    m_lines->resetToOneEmptyRow();
    m_DTPicker1->setDate(Today());
    m_DTPicker2->setDate(Today().addDays(7));
    m_LabPONum->setValue(QString());
    clearHeaderTexts();
    DBClose();
    UnlockInputs();
}

void POFrm::UnlockInputs() {
    setInputsLocked(false);
    // The caption boxes only label their rows; they never take input.
    for (QLineEdit* t : m_txtLab) {
        t->setEnabled(false);
    }
}

void POFrm::LockInputs() {
    setInputsLocked(true);
}

void POFrm::setInputsLocked(bool locked) {
    // Locked, not disabled: a disabled box greys its value out, and a clerk who only
    // reads the PO must read every value and may copy one.
    for (QLineEdit* t : m_textBoxes) {
        InputLock::set(t, locked);
    }
    for (QComboBox* c : m_comboBoxes) {
        InputLock::set(c, locked);
    }
    for (QDateEdit* d : m_datePickers) {
        InputLock::set(d, locked);
    }
    m_CmdCancel->setEnabled(true);
    m_TDBGrid1->setAllowAddNew(!locked);
    m_TDBGrid1->setAllowDelete(!locked);
    m_TDBGrid1->setAllowArrows(!locked);
    m_TDBGrid1->setAllowUpdate(!locked);
}

void POFrm::clearHeaderTexts() {
    for (QLineEdit* t :
         {m_txtTKICD,        m_txtTokui,     m_txtTanTouCD,  m_txtTanTou,       m_txtNouhinE,
          m_txtNouhinCD,     m_txtNouHinC,   m_txtNouhinADE, m_txtNouhinADE1,   m_txtNouhinADC,
          m_txtNouhinADC1,   m_txtNouhinTel, m_txtNouhinFAX, m_txtNouhinTantou, m_txtSeikyu,
          m_txtSeikyuCD,     m_txtSeikyuAD,  m_txtSeikyuAD1, m_txtSeikyuTEL,    m_txtSeikyuFax,
          m_txtSeikyuTantou, m_txtSeikyuBN}) {
        t->clear();
    }
    m_ComNKT->setEditText(QString());
    m_ComNHH->setEditText(QString());
    m_ComUS->setEditText(QStringLiteral("有り"));
    m_ComU->setEditText(QString());
    m_ComTN->setEditText(QString());
    m_ComTK->setEditText(QString());
    m_txtRS->clear();
    m_ComRSS->setEditText(QString());
    m_ComHKT->setEditText(QString());
    m_ComSST->setEditText(QString());
    for (QLineEdit* t : m_txtBikou) {
        t->clear();
    }
    for (QLineEdit* t : m_txtKK) {
        t->clear();
    }
    m_txtKP->clear();
    m_txtKKNO->clear();
}

void POFrm::clearContents() {
    clearFailedCheck();
    m_DTPicker1->setDate(Today());
    m_DTPicker2->setDate(Today().addDays(7));
    m_LabOrderD->setValue(QString());
    m_LabOrderS->setValue(QString());
    clearHeaderTexts();
    m_txtCM1->clear();
    m_lines->resetToOneEmptyRow();
}

void POFrm::GetPOContents(const QString& vPONum) {
    // A preview of another PO would print that one's number under this one's checks.
    if (m_preview && m_LabPONum->text() != vPONum)
        closePreview();
    m_LabDNum->setValue(QStringLiteral("発注番号"));
    m_LabPONum->setValue(vPONum);
    // Nothing of a PO shown before may stay on screen under the new number.
    clearContents();

    const POContents po = POContents::read(vPONum);
    ColumnReader read;
    if (!po.failure) {
        if (po.header) {
            showHeader(*po.header, read);
        }
        if (!po.lines.empty()) {
            showLines(po.lines, read);
        }
    }

    m_TDBGrid1->setAllowAddNew(false);
    m_TDBGrid1->setAllowUpdate(false);
    LockInputs();

    if (const std::optional<LoadReport> report = loadReport(po, read)) {
        Messages().failure(this, report->lead, report->error);
    }
}

void POFrm::showHeader(const POHeader& h, ColumnReader& read) {
    for (const auto& [control, columnName, shown] : kHeaderColumns) {
        QWidget* w = m_controls.value(QString::fromLatin1(control));
        const QString column = QString::fromUtf8(columnName);
        switch (shown) {
        case Shown::Text:
            setShownText(w, read.text(h, column));
            break;
        case Shown::IssueDate: {
            const QDate issued = DateValue::read(read.value(h, column));
            if (issued.isValid() && issued >= PickerMinimumDate() &&
                issued <= PickerMaximumDate()) {
                qobject_cast<QDateEdit*>(w)->setDate(issued);
            }
            break;
        }
        case Shown::RequestedDate:
            qobject_cast<QDateEdit*>(w)->setDate(
                RequestedDeliveryDate(read.value(h, column), Today()));
            break;
        // A coded value that is no number is shown as stored, and reported.
        case Shown::FreightWord:
            setShownText(w, read.coded(POCodes::freightCharge(h), h, column));
            break;
        case Shown::LossRate:
            setShownText(w, read.coded(POCodes::lossRate(h), h, column));
            break;
        case Shown::LossClaimWord:
            setShownText(w, read.coded(POCodes::lossClaim(h), h, column));
            break;
        }
    }
}

void POFrm::showLines(const std::vector<POLine>& lines, ColumnReader& read) {
    QVector<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(lines.size()));
    for (const POLine& line : lines) {
        QStringList cells;
        for (const char* c : POLine::kItemColumns) {
            cells << read.text(line, QString::fromUtf8(c));
        }
        rows << cells;
    }
    m_lines->setLines(std::move(rows));
}

void POFrm::SetPOPublish(const QString& vDestCD, const QString& vDestName, const QString& vordercd,
                         const QString& vOrderName, const QString& vOMethodCD,
                         const QString& vOMethodName) {
    Q_UNUSED(vDestCD);
    Q_UNUSED(vordercd);
    Q_UNUSED(vOMethodName);
    m_LabOrderD->setValue(vDestName);
    m_LabOrderS->setValue(vOrderName);
    m_LabDNum->setValue(vOMethodCD + QStringLiteral("番号"));
}
