#pragma once

#include "detail/EntryChecks.h"

#include "print/PrintPass.h"
#include "shell/Result.h"

#include <QColor>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class ValueLabel;
class ColumnReader;
class LineGrid;
class LineStore;
class POHeader;
class POLine;
class PreviewFrm;

// The PO detail window: one PO field by field with its lines in a grid. Loading
// the window gives an empty entry form; GetPOContents fills it from the database
// and leaves it read-only. "PO印刷" prints the PO shown, "取り消し" closes,
// "プレビュー" shows its sheet as it would print (its "印刷" is "PO印刷"), and
// "フォルダを開く" shows the sheet folder in the desktop's file manager.
// The ground of the fields a failed entry check names.
QColor FailedCheckBackground();

class POFrm : public QWidget {
    Q_OBJECT
public:
    // "PO印刷" and "プレビュー" make the sheet through a pass of the given parts.
    explicit POFrm(PrintPass::Parts printing);
    ~POFrm() override;

    // Shows the PO vPONum read-only. A failing database call is reported in a box;
    // the window then shows the number and nothing of any earlier PO.
    void GetPOContents(const QString& vPONum);
    void SetPOPublish(const QString& vDestCD, const QString& vDestName, const QString& vordercd,
                      const QString& vOrderName, const QString& vOMethodCD,
                      const QString& vOMethodName);

    // What the entry checks see: the field texts and the stored lines.
    EntryFields entryFields() const;
    LineStore& lineStore() const { return *m_lines; }
    // The preview window of this detail window, while it is open.
    PreviewFrm* preview() const;
    // "印刷履歴…" and "メールで送る…", in the menu of the "…" button (CmdMore).
    QAction* recordAction() const { return m_actRecord; }
    QAction* mailAction() const { return m_actMail; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The controls as designed, in the order they are made.
    struct Control;
    static const Control s_controls[];
    void buildControls();
    // The Tab key in the order the controls are made.
    void orderTabs();
    QWidget* makeControl(const Control& c);
    void styleControls();
    void setUpLineGrid();
    void evenTermsRows();
    void spanRouteArrow();
    // The window made resizable: its body scrolls, its bottom strip stays in view.
    void setUpScrollingBody();
    void layOut();
    // The header columns into their controls, the lines into the line store.
    void showHeader(const POHeader& header, ColumnReader& read);
    void showLines(const std::vector<POLine>& lines, ColumnReader& read);

    // The number of lines and the totals of 数量 and 金額 below the case mark, kept
    // up to date with the lines and the currency (POFrmTotals.cpp).
    void showTotalsAsLinesChange();
    void showTotals();

    void CmdPrint_Click();
    void CmdCancel_Click();
    void CmdPreview_Click();
    void CmdOpenFolder_Click();
    // The "…" button's menu, in POFrmTools.cpp.
    void addToolActions();
    void ActRecord_Click();
    void ActMail_Click();
    // "印刷" in the preview of poNumber.
    void previewPrintRequested(const QString& poNumber);
    void closePreview();
    // True when a check failed; its message has been shown and its field tinted.
    bool CheckInputs();
    // The fields of a failed check tinted, the first focused; until the next check
    // or the next PO.
    void markFailedCheck(const QStringList& fields);
    void clearFailedCheck();

    void InitEntryMode();
    void UnlockInputs();
    void LockInputs();
    void setInputsLocked(bool locked);
    // Every field a PO fills back to the empty form's value, the lines to one empty row.
    void clearContents();
    void clearHeaderTexts();

    PrintPass::Parts m_printing;
    LineStore* m_lines = nullptr;
    // Every control by its name.
    QHash<QString, QWidget*> m_controls;

    ValueLabel* m_LabOrderD = nullptr;
    ValueLabel* m_LabDNum = nullptr;
    ValueLabel* m_LabPONum = nullptr;
    QDateEdit* m_DTPicker1 = nullptr;
    QDateEdit* m_DTPicker2 = nullptr;

    QLineEdit* m_txtTKICD = nullptr;
    QLineEdit* m_txtTokui = nullptr;
    QLineEdit* m_txtTanTouCD = nullptr;
    QLineEdit* m_txtTanTou = nullptr;
    QLineEdit* m_txtNouhinCD = nullptr;
    QLineEdit* m_txtNouhinE = nullptr;
    QLineEdit* m_txtNouHinC = nullptr;
    QLineEdit* m_txtNouhinADE = nullptr;
    QLineEdit* m_txtNouhinADE1 = nullptr;
    QLineEdit* m_txtNouhinADC = nullptr;
    QLineEdit* m_txtNouhinADC1 = nullptr;
    QLineEdit* m_txtNouhinTel = nullptr;
    QLineEdit* m_txtNouhinFAX = nullptr;
    QLineEdit* m_txtNouhinTantou = nullptr;
    QLineEdit* m_txtSeikyu = nullptr;
    QLineEdit* m_txtSeikyuBN = nullptr;
    QLineEdit* m_txtSeikyuCD = nullptr;
    QLineEdit* m_txtSeikyuAD = nullptr;
    QLineEdit* m_txtSeikyuAD1 = nullptr;
    QLineEdit* m_txtSeikyuTEL = nullptr;
    QLineEdit* m_txtSeikyuFax = nullptr;
    QLineEdit* m_txtSeikyuTantou = nullptr;
    QLineEdit* m_txtRS = nullptr;
    QLineEdit* m_txtKP = nullptr;
    QLineEdit* m_txtKKNO = nullptr;
    QVector<QLineEdit*> m_txtKK;    // txtKK1 … txtKK5
    QVector<QLineEdit*> m_txtBikou; // txtBikou(0) … txtBikou(4)
    QLineEdit* m_txtCM1 = nullptr;
    QVector<QLineEdit*> m_txtLab; // txtLab(0) … txtLab(13), captions

    QComboBox* m_ComNKT = nullptr;
    QComboBox* m_ComNHH = nullptr;
    QComboBox* m_ComUS = nullptr;
    QComboBox* m_ComU = nullptr;
    QComboBox* m_ComTN = nullptr;
    QComboBox* m_ComTK = nullptr;
    QComboBox* m_ComRSS = nullptr;
    QComboBox* m_ComHKT = nullptr;
    QComboBox* m_ComSST = nullptr;

    ValueLabel* m_LabLineCount = nullptr;
    ValueLabel* m_LabAmountTotal = nullptr;
    LineGrid* m_TDBGrid1 = nullptr;
    ValueLabel* m_LabOrderS = nullptr;
    QPushButton* m_CmdCancel = nullptr;
    QPushButton* m_CmdPrint = nullptr;
    QPushButton* m_CmdPreview = nullptr;
    QPushButton* m_CmdOpenFolder = nullptr;
    QPointer<PreviewFrm> m_preview;
    // The layout as designed, which the window keeps wherever the screen leaves room.
    struct Placed {
        QWidget* widget;
        QRect at;
    };
    QScrollArea* m_body = nullptr;
    std::vector<Placed> m_strip;
    QSize m_designSize;
    QRect m_gridAt;
    int m_stripTop = 0;
    int m_gridLeast = 0;
    int m_bodyRight = 0; // what the body's frames need across
    // What tinting a failed check's fields took from them.
    struct FailedCheckTint {
        QPointer<QWidget> widget;
        QPalette palette;
        bool hadPalette;
    };
    std::vector<FailedCheckTint> m_failedCheck;
    QPushButton* m_CmdMore = nullptr;
    QAction* m_actRecord = nullptr;
    QAction* m_actMail = nullptr;

    // The inputs the two modes lock and unlock (the caption boxes are none of them).
    QVector<QLineEdit*> m_textBoxes;
    QVector<QComboBox*> m_comboBoxes;
    QVector<QDateEdit*> m_datePickers;
};
