#include "POFrm.h"

#include "BusyScope.h"
#include "Common.h"
#include "Database.h"
#include "DateText.h"
#include "DefaultInstance.h"
#include "InProcessFrm.h"
#include "LineGrid.h"
#include "LineStore.h"
#include "MessageSeam.h"
#include "POTables.h"
#include "PrintPOSheet.h"
#include "SheetRun.h"
#include "Today.h"
#include "Twips.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <optional>

namespace {

constexpr int TextHeight = 270;
constexpr int LabelHeight = 255;
constexpr int ComboHeight = 300;
constexpr int PickerHeight = 255;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width, int height = LabelHeight) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    PlaceTwips(l, left, top, width, height);
    return l;
}

QLineEdit* makeText(QWidget* parent, const QString& name, int left, int top, int width,
                    int height = TextHeight) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    PlaceTwips(t, left, top, width, height);
    return t;
}

QComboBox* makeCombo(QWidget* parent, const char* name, int left, int top, int width) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    c->setEditable(true);
    // The list stays empty: only the edit text is set and read.
    c->setInsertPolicy(QComboBox::NoInsert);
    PlaceTwips(c, left, top, width, ComboHeight);
    return c;
}

QDateEdit* makePicker(QWidget* parent, const char* name, int left, int top, int width) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromUtf8(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setDateRange(PickerMinimumDate(), PickerMaximumDate());
    PlaceTwips(d, left, top, width, PickerHeight);
    // A narrow picker takes a smaller font rather than cutting its date off.
    QFont f = d->font();
    while (d->sizeHint().width() > d->width() && f.pointSizeF() > 6.0) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
        d->setFont(f);
    }
    return d;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, int left, int top,
                     int width, int height) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(QString::fromUtf8(name));
    PlaceTwips(f, left, top, width, height);
    return f;
}

// The downward arrow beside the settlement route, three lines in the frame's twips.
class RouteArrow : public QWidget {
public:
    RouteArrow(QWidget* parent, int left, int top, int width, int height)
        : QWidget(parent), m_left(left), m_top(top) {
        setObjectName(QStringLiteral("RouteArrow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        PlaceTwips(this, left, top, width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        auto pt = [this](int x, int y) { return QPoint(Twips(x - m_left), Twips(y - m_top)); };
        p.drawLine(pt(6840, 2520), pt(6840, 4080));
        p.drawLine(pt(6720, 3960), pt(6840, 4080));
        p.drawLine(pt(6840, 4080), pt(6960, 3960));
    }

private:
    int m_left;
    int m_top;
};

// Reads a header or line column as text; the first missing column is kept as the error.
class ColumnReader {
public:
    QString text(const PORow& row, const QString& column) {
        const Result<QVariant> v = row.field(column);
        if (!v) {
            keep(v.error());
            return QString();
        }
        return fieldText(*v);
    }
    QVariant value(const PORow& row, const QString& column) {
        const Result<QVariant> v = row.field(column);
        if (!v) {
            keep(v.error());
            return QVariant();
        }
        return *v;
    }
    void keep(const Error& e) {
        if (!m_error) {
            m_error = e;
        }
    }
    const std::optional<Error>& error() const { return m_error; }

private:
    std::optional<Error> m_error;
};

POFrm::SheetPrinter& sheetPrinter() {
    static POFrm::SheetPrinter printer;
    return printer;
}

} // namespace

void POFrm::SetSheetPrinterForTesting(SheetPrinter printer) {
    sheetPrinter() = std::move(printer);
}

POFrm::POFrm() {
    setObjectName(QStringLiteral("POFrm"));
    setWindowTitle(QStringLiteral("POと海外生産管理ファイル"));
    setFixedSize(TwipsSize(9225, 9810));

    // Load: the line store with one row, the grid's columns, then an empty entry form.
    m_lines = new LineStore(this);
    buildControls();
    setTabOrderChain();
    InitEntryMode();
}

POFrm::~POFrm() = default;

void POFrm::buildControls() {
    // Top strip.
    m_Label2 = makeLabel(this, "Label2", QStringLiteral("発注先"), 120, 120, 615);
    m_LabOrderD = makeLabel(this, "LabOrderD", QString(), 840, 0, 4695, 375);
    {
        QFont f = m_LabOrderD->font();
        f.setPointSize(12);
        f.setBold(true);
        m_LabOrderD->setFont(f);
        QPalette p = m_LabOrderD->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        m_LabOrderD->setPalette(p);
    }
    m_LabDNum = makeLabel(this, "LabDNum", QStringLiteral("PO番号"), 5640, 0, 735);
    m_LabPONum = makeLabel(this, "LabPONum", QString(), 6480, 0, 1935);
    m_Lab3 = makeLabel(this, "Lab3", QStringLiteral("日付"), 5760, 240, 495);
    m_DTPicker1 = makePicker(this, "DTPicker1", 6480, 240, 1935);

    // Frame1: the header fields.
    m_Frame1 = makeFrame(this, "Frame1", QString(), 120, 480, 8775, 4335);
    QWidget* f1 = m_Frame1;
    makeLabel(f1, "Label1", QStringLiteral("得意先CD"), 120, 120, 840);
    m_txtTKICD = makeText(f1, QStringLiteral("txtTKICD"), 960, 120, 735);
    makeLabel(f1, "Label4", QStringLiteral("得意先名"), 1680, 120, 720);
    m_txtTokui = makeText(f1, QStringLiteral("txtTokui"), 2400, 120, 2895);
    makeLabel(f1, "Label20", QStringLiteral("担当者CD"), 5280, 120, 840);
    m_txtTanTouCD = makeText(f1, QStringLiteral("txtTanTouCD"), 6120, 120, 615);
    makeLabel(f1, "Label5", QStringLiteral("担当者"), 6840, 120, 600);
    m_txtTanTou = makeText(f1, QStringLiteral("txtTanTou"), 7440, 120, 1335);

    m_Frame2 = makeFrame(f1, "Frame2", QStringLiteral("納品先"), 0, 360, 8775, 1335);
    QWidget* f2 = m_Frame2;
    makeLabel(f2, "Label11", QStringLiteral("納品先CD"), 120, 240, 735);
    m_txtNouhinCD = makeText(f2, QStringLiteral("txtNouhinCD"), 120, 480, 735);
    makeLabel(f2, "Label6", QStringLiteral("英文"), 1080, 120, 480);
    m_txtNouhinE = makeText(f2, QStringLiteral("txtNouhinE"), 1560, 120, 7215);
    makeLabel(f2, "Label7", QStringLiteral("中文"), 1080, 360, 480);
    m_txtNouHinC = makeText(f2, QStringLiteral("txtNouHinC"), 1560, 360, 7215);
    makeLabel(f2, "Label3", QStringLiteral("住所英文"), 840, 585, 720);
    m_txtNouhinADE = makeText(f2, QStringLiteral("txtNouhinADE"), 1560, 600, 3975);
    m_txtNouhinADE1 = makeText(f2, QStringLiteral("txtNouhinADE1"), 5520, 600, 3255);
    makeLabel(f2, "Label19", QStringLiteral("住所中文"), 840, 840, 720);
    m_txtNouhinADC = makeText(f2, QStringLiteral("txtNouhinADC"), 1560, 840, 3975);
    m_txtNouhinADC1 = makeText(f2, QStringLiteral("txtNouhinADC1"), 5520, 840, 3255);
    makeLabel(f2, "Label8", QStringLiteral("TEL"), 1200, 1080, 360);
    m_txtNouhinTel = makeText(f2, QStringLiteral("txtNouhinTel"), 1560, 1080, 1335);
    makeLabel(f2, "Label9", QStringLiteral("FAX"), 2880, 1125, 480);
    m_txtNouhinFAX = makeText(f2, QStringLiteral("txtNouhinFAX"), 3360, 1080, 1455);
    makeLabel(f2, "Label10", QStringLiteral("担当者"), 4800, 1080, 840);
    m_txtNouhinTantou = makeText(f2, QStringLiteral("txtNouhinTantou"), 5640, 1080, 3015);

    m_Frame3 = makeFrame(f1, "Frame3", QString(), -30, 1680, 8775, 855);
    QWidget* f3 = m_Frame3;
    makeLabel(f3, "Label17", QStringLiteral("請求先CD"), 120, 120, 840);
    makeLabel(f3, "Label12", QStringLiteral("請求先"), 960, 120, 600);
    m_txtSeikyu = makeText(f3, QStringLiteral("txtSeikyu"), 1560, 120, 4695);
    m_txtSeikyuBN = makeText(f3, QStringLiteral("txtSeikyuBN"), 6240, 120, 2535);
    m_txtSeikyuCD = makeText(f3, QStringLiteral("txtSeikyuCD"), 120, 360, 735);
    makeLabel(f3, "Label13", QStringLiteral("住所"), 960, 390, 600);
    m_txtSeikyuAD = makeText(f3, QStringLiteral("txtSeikyuAD"), 1560, 360, 3975);
    m_txtSeikyuAD1 = makeText(f3, QStringLiteral("txtSeikyuAD1"), 5520, 360, 3255);
    makeLabel(f3, "Label14", QStringLiteral("TEL"), 1080, 600, 480);
    m_txtSeikyuTEL = makeText(f3, QStringLiteral("txtSeikyuTEL"), 1560, 600, 1935);
    makeLabel(f3, "Label15", QStringLiteral("FAX"), 3600, 600, 600);
    m_txtSeikyuFax = makeText(f3, QStringLiteral("txtSeikyuFax"), 4200, 600, 1815);
    makeLabel(f3, "Label16", QStringLiteral("担当者"), 6120, 600, 840);
    m_txtSeikyuTantou = makeText(f3, QStringLiteral("txtSeikyuTantou"), 6960, 600, 1815);

    // The terms: caption boxes on the left of each input, two columns, rows 240 apart.
    const QString captions[14] = {
        QStringLiteral("客先希望納期"), QStringLiteral("納品形態"),
        QStringLiteral("出荷方法指定"), QStringLiteral("客先への運賃請求"),
        QStringLiteral("運賃"),         QStringLiteral("建値"),
        QStringLiteral("決済通貨"),     QStringLiteral("ロス率："),
        QStringLiteral("ロス分請求"),   QStringLiteral("販売形態"),
        QStringLiteral("商品の集積地"), QString(),
        QStringLiteral("KP番号"),       QStringLiteral("客先契約番号"),
    };
    for (int i = 0; i < 14; ++i) {
        const bool left = i < 7;
        const int top = 2520 + 240 * (left ? i : i - 7);
        QLineEdit* t = makeText(f1, QStringLiteral("txtLab(%1)").arg(i), left ? 0 : 2880, top,
                                left ? 1695 : 1575);
        t->setText(captions[i]);
        t->setFocusPolicy(Qt::NoFocus);
        m_txtLab << t;
    }
    m_DTPicker2 = makePicker(f1, "DTPicker2", 1680, 2520, 1215);
    m_ComNKT = makeCombo(f1, "ComNKT", 1680, 2760, 1215);
    m_ComNHH = makeCombo(f1, "ComNHH", 1680, 3000, 1215);
    m_ComUS = makeCombo(f1, "ComUS", 1680, 3240, 1215);
    m_ComU = makeCombo(f1, "ComU", 1680, 3480, 1215);
    m_ComTN = makeCombo(f1, "ComTN", 1680, 3720, 1215);
    m_ComTK = makeCombo(f1, "ComTK", 1680, 3960, 1215);
    m_txtRS = makeText(f1, QStringLiteral("txtRS"), 4440, 2520, 1455);
    m_ComRSS = makeCombo(f1, "ComRSS", 4440, 2760, 1455);
    m_ComHKT = makeCombo(f1, "ComHKT", 4440, 3000, 1455);
    m_ComSST = makeCombo(f1, "ComSST", 4440, 3240, 1455);
    m_txtKP = makeText(f1, QStringLiteral("txtKP"), 4440, 3720, 1455);
    m_txtKKNO = makeText(f1, QStringLiteral("txtKKNO"), 4440, 3960, 1455);

    // Settlement route with its arrow.
    makeLabel(f1, "Label21", QStringLiteral("決済経路"), 5880, 2520, 975);
    for (int i = 0; i < 5; ++i) {
        m_txtKK << makeText(f1, QStringLiteral("txtKK%1").arg(i + 1), 6960, 2520 + 240 * i, 1815);
    }
    new RouteArrow(f1, 6700, 2520, 280, 1580);

    // Remarks and case mark, on the tooltip background.
    m_Frame4 = makeFrame(this, "Frame4", QStringLiteral("備考"), 120, 4800, 6135, 1455);
    const int bikouTops[5] = {225, 480, 720, 960, 1200};
    for (int i = 0; i < 5; ++i) {
        m_txtBikou << makeText(m_Frame4, QStringLiteral("txtBikou(%1)").arg(i), 0, bikouTops[i],
                               6135);
    }
    m_Frame5 = makeFrame(this, "Frame5", QStringLiteral("ケースマック"), 6240, 4920, 2535, 615);
    m_txtCM1 = makeText(m_Frame5, QStringLiteral("txtCM1"), 0, 240, 2535);
    QVector<QLineEdit*> onTooltipColour = m_txtBikou;
    onTooltipColour << m_txtCM1;
    for (QLineEdit* t : onTooltipColour) {
        QPalette p = t->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        t->setPalette(p);
    }

    // The lines grid.
    m_TDBGrid1 = new LineGrid(this);
    m_TDBGrid1->setObjectName(QStringLiteral("TDBGrid1"));
    PlaceTwips(m_TDBGrid1, 120, 6240, 8775, 3255);
    m_TDBGrid1->setLineStore(m_lines);
    const int widths[LineStore::ColumnCount] = {1200, 2000, 0, 2000, 1000, 1000, 1000};
    for (int c = 0; c < LineStore::ColumnCount; ++c) {
        if (widths[c] > 0) {
            m_TDBGrid1->setColumnWidth(c, Twips(widths[c]));
        }
    }
    m_TDBGrid1->setColumnHidden(LineStore::Name2, true);
    m_TDBGrid1->verticalHeader()->setDefaultSectionSize(
        std::max(Twips(TextHeight), m_TDBGrid1->fontMetrics().height() + 4));

    // Bottom strip.
    m_Label18 = makeLabel(this, "Label18", QStringLiteral("発注元"), 105, 9525, 615);
    m_LabOrderS = makeLabel(this, "LabOrderS", QString(), 720, 9480, 4575);
    {
        QPalette p = m_LabOrderS->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        m_LabOrderS->setPalette(p);
    }
    m_CmdCancel = new QPushButton(QStringLiteral("取り消し"), this);
    m_CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    PlaceTwips(m_CmdCancel, 5280, 9480, 1335, 255);
    m_CmdPrint = new QPushButton(QStringLiteral("PO印刷"), this);
    m_CmdPrint->setObjectName(QStringLiteral("CmdPrint"));
    PlaceTwips(m_CmdPrint, 6720, 9480, 1575, 255);
    connect(m_CmdCancel, &QPushButton::clicked, this, &POFrm::CmdCancel_Click);
    connect(m_CmdPrint, &QPushButton::clicked, this, &POFrm::CmdPrint_Click);

    m_textBoxes = {m_txtTKICD,      m_txtTokui,        m_txtTanTouCD,   m_txtTanTou,
                   m_txtNouhinCD,   m_txtNouhinE,      m_txtNouHinC,    m_txtNouhinADE,
                   m_txtNouhinADE1, m_txtNouhinADC,    m_txtNouhinADC1, m_txtNouhinTel,
                   m_txtNouhinFAX,  m_txtNouhinTantou, m_txtSeikyu,     m_txtSeikyuBN,
                   m_txtSeikyuCD,   m_txtSeikyuAD,     m_txtSeikyuAD1,  m_txtSeikyuTEL,
                   m_txtSeikyuFax,  m_txtSeikyuTantou, m_txtRS,         m_txtKP,
                   m_txtKKNO,       m_txtCM1};
    m_textBoxes << m_txtKK << m_txtBikou << m_txtLab;
    m_comboBoxes = {m_ComNKT, m_ComNHH, m_ComUS,  m_ComU,  m_ComTN,
                    m_ComTK,  m_ComRSS, m_ComHKT, m_ComSST};
    m_datePickers = {m_DTPicker1, m_DTPicker2};
}

void POFrm::setTabOrderChain() {
    // Reading order: top strip, header rows, terms column by column, route, remarks,
    // case mark, grid, buttons.
    QList<QWidget*> chain = {m_DTPicker1,    m_txtTKICD,      m_txtTokui,        m_txtTanTouCD,
                             m_txtTanTou,    m_txtNouhinCD,   m_txtNouhinE,      m_txtNouHinC,
                             m_txtNouhinADE, m_txtNouhinADE1, m_txtNouhinADC,    m_txtNouhinADC1,
                             m_txtNouhinTel, m_txtNouhinFAX,  m_txtNouhinTantou, m_txtSeikyu,
                             m_txtSeikyuBN,  m_txtSeikyuCD,   m_txtSeikyuAD,     m_txtSeikyuAD1,
                             m_txtSeikyuTEL, m_txtSeikyuFax,  m_txtSeikyuTantou, m_DTPicker2,
                             m_ComNKT,       m_ComNHH,        m_ComUS,           m_ComU,
                             m_ComTN,        m_ComTK,         m_txtRS,           m_ComRSS,
                             m_ComHKT,       m_ComSST,        m_txtKP,           m_txtKKNO};
    for (QLineEdit* t : m_txtKK) {
        chain << t;
    }
    for (QLineEdit* t : m_txtBikou) {
        chain << t;
    }
    chain << m_txtCM1 << m_TDBGrid1 << m_CmdCancel << m_CmdPrint;
    for (int i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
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

void POFrm::InitEntryMode() {
    m_lines->resetToOneEmptyRow();
    m_DTPicker1->setDate(Today());
    m_DTPicker2->setDate(Today().addDays(7));
    m_LabPONum->clear();
    clearHeaderTexts();
    (void)DBClose();
    UnlockInputs();
}

void POFrm::UnlockInputs() {
    setInputsEnabled(true);
    // The caption boxes only label their rows; they never take input.
    for (QLineEdit* t : m_txtLab) {
        t->setEnabled(false);
    }
}

void POFrm::LockInputs() {
    setInputsEnabled(false);
}

void POFrm::setInputsEnabled(bool on) {
    for (QLineEdit* t : m_textBoxes) {
        t->setEnabled(on);
    }
    for (QComboBox* c : m_comboBoxes) {
        c->setEnabled(on);
    }
    for (QDateEdit* d : m_datePickers) {
        d->setEnabled(on);
    }
    m_CmdCancel->setEnabled(true);
    m_TDBGrid1->setAllowAddNew(on);
    m_TDBGrid1->setAllowDelete(on);
    m_TDBGrid1->setAllowArrows(on);
    m_TDBGrid1->setAllowUpdate(on);
}

void POFrm::clearContents() {
    m_DTPicker1->setDate(Today());
    m_DTPicker2->setDate(Today().addDays(7));
    m_LabOrderD->clear();
    m_LabOrderS->clear();
    clearHeaderTexts();
    m_txtCM1->clear();
    m_lines->resetToOneEmptyRow();
}

void POFrm::GetPOContents(const QString& vPONum) {
    m_LabDNum->setText(QStringLiteral("発注番号"));
    m_LabPONum->setText(vPONum);
    // Nothing of a PO shown before may stay on screen under the new number.
    clearContents();

    std::optional<POHeader> header;
    std::vector<POLine> lines;
    QString lead;
    std::optional<Error> failure;
    {
        ScopedDB db;
        if (!db.isOk()) {
            lead = QStringLiteral("データベースに接続できません。");
            failure = db.status().error();
        } else if (Result<std::optional<POHeader>> h = POTables::readHeader(gCon(), vPONum); !h) {
            lead = QStringLiteral("POの見出しを読み込めません。");
            failure = h.error();
        } else if (Result<std::vector<POLine>> l = POTables::readLines(gCon(), vPONum); !l) {
            lead = QStringLiteral("POの明細を読み込めません。");
            failure = l.error();
        } else {
            header = std::move(h).value();
            lines = std::move(l).value();
        }
    }
    if (failure) {
        m_TDBGrid1->setAllowAddNew(false);
        m_TDBGrid1->setAllowUpdate(false);
        LockInputs();
        Messages().failure(this, lead, *failure);
        return;
    }

    ColumnReader read;
    std::optional<Error> codeError;
    if (header) {
        const POHeader& h = *header;
        const QDate issued = DateValue::read(read.value(h, QStringLiteral("PO発行日")));
        if (issued.isValid() && issued >= PickerMinimumDate() && issued <= PickerMaximumDate()) {
            m_DTPicker1->setDate(issued);
        }
        m_LabOrderD->setText(read.text(h, QStringLiteral("発注先名")));
        m_LabOrderS->setText(read.text(h, QStringLiteral("発注元名")));
        const struct {
            QLineEdit* box;
            const char* column;
        } boxes[] = {
            {m_txtTKICD, "得意先CD"},
            {m_txtTokui, "得意先名"},
            {m_txtTanTouCD, "発注元担当者CD"},
            {m_txtTanTou, "発注元担当者名"},
            {m_txtNouhinE, "納品先名"},
            {m_txtNouHinC, "納品先名中文"},
            {m_txtNouhinADE, "納品先住所1"},
            {m_txtNouhinADE1, "納品先住所2"},
            {m_txtNouhinADC, "納品先住所1中文"},
            {m_txtNouhinADC1, "納品先住所2中文"},
            {m_txtNouhinTel, "納品先TEL番号"},
            {m_txtNouhinFAX, "納品先FAX番号"},
            {m_txtNouhinTantou, "納品先担当者名"},
            {m_txtNouhinCD, "納品先CD"},
            {m_txtSeikyu, "請求先名"},
            {m_txtSeikyuBN, "請求先部門"},
            {m_txtSeikyuCD, "請求先CD"},
            {m_txtSeikyuAD, "請求先住所1"},
            {m_txtSeikyuAD1, "請求先住所2"},
            {m_txtSeikyuTEL, "請求先TEL番号"},
            {m_txtSeikyuFax, "請求先FAX番号"},
            {m_txtSeikyuTantou, "請求先担当者名"},
        };
        for (const auto& b : boxes) {
            b.box->setText(read.text(h, QString::fromUtf8(b.column)));
        }
        m_DTPicker2->setDate(
            RequestedDeliveryDate(read.value(h, QStringLiteral("希望納期")), Today()));

        // A coded value that is no number is shown as stored and reported below.
        auto coded = [&](const Result<QString>& word, const char* column) {
            if (word) {
                return *word;
            }
            if (!codeError) {
                codeError = word.error();
            }
            return read.text(h, QString::fromUtf8(column));
        };
        m_ComNKT->setEditText(read.text(h, QStringLiteral("納品形態")));
        m_ComNHH->setEditText(read.text(h, QStringLiteral("出荷方法")));
        m_ComUS->setEditText(coded(POCodes::freightCharge(h), "運賃請求"));
        m_ComU->setEditText(read.text(h, QStringLiteral("運賃形態")));
        m_ComTN->setEditText(read.text(h, QStringLiteral("建値区分")));
        m_ComTK->setEditText(read.text(h, QStringLiteral("通貨区分")));
        m_txtRS->setText(coded(POCodes::lossRate(h), "ロス率"));
        m_ComRSS->setEditText(coded(POCodes::lossClaim(h), "ロス請求の有無"));
        m_ComHKT->setEditText(read.text(h, QStringLiteral("販売形態")));
        m_ComSST->setEditText(read.text(h, QStringLiteral("商品集積地")));
        m_txtKP->setText(read.text(h, QStringLiteral("KP番号")));
        m_txtKKNO->setText(read.text(h, QStringLiteral("客先契約番号")));
        for (int i = 0; i < 5; ++i) {
            m_txtBikou[i]->setText(read.text(h, QStringLiteral("備考%1").arg(i + 1)));
        }
        m_txtCM1->setText(read.text(h, QStringLiteral("ケースマーク")));
        for (int i = 0; i < 5; ++i) {
            m_txtKK[i]->setText(read.text(h, QStringLiteral("決済経路%1").arg(i + 1)));
        }
    }

    if (!lines.empty()) {
        static const char* const columns[LineStore::ColumnCount] = {
            "商品CD", "品名1", "品名2", "客先商品CD", "数量", "下代", "上代"};
        QVector<QStringList> rows;
        rows.reserve(static_cast<qsizetype>(lines.size()));
        for (const POLine& line : lines) {
            QStringList cells;
            for (const char* c : columns) {
                cells << read.text(line, QString::fromUtf8(c));
            }
            rows << cells;
        }
        m_lines->setLines(std::move(rows));
    }

    m_TDBGrid1->setAllowAddNew(false);
    m_TDBGrid1->setAllowUpdate(false);
    LockInputs();

    if (read.error()) {
        Messages().failure(this, QStringLiteral("POの列が足りません。"), *read.error());
    } else if (codeError) {
        Messages().failure(this, QStringLiteral("POのコード値を言葉にできません。"), *codeError);
    }
}

void POFrm::SetPOPublish(const QString& vDestCD, const QString& vDestName, const QString& vordercd,
                         const QString& vOrderName, const QString& vOMethodCD,
                         const QString& vOMethodName) {
    Q_UNUSED(vDestCD);
    Q_UNUSED(vordercd);
    Q_UNUSED(vOMethodName);
    m_LabOrderD->setText(vDestName);
    m_LabOrderS->setText(vOrderName);
    m_LabDNum->setText(vOMethodCD + QStringLiteral("番号"));
}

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

void POFrm::CmdPrint_Click() {
    PrintReport report;
    {
        // While another print runs (this handler then runs inside its event pump),
        // this one is refused and nothing else happens.
        const SheetRun run;
        if (!run.claimed()) {
            Messages().inform(this, SheetRun::busyText());
            return;
        }
        const QString poNumber = m_LabPONum->text();
        const bool failed = CheckInputs();
        if (poNumber.isEmpty() || failed) {
            return;
        }
        BusyScope busy(this);
        busy.window().repaint();
        const QString shown = m_LabPONum->text();
        report = sheetPrinter() ? sheetPrinter()(shown) : PrintPOSheet(shown);
        report.poNumber = shown;
    }
    if (!report.isOk()) {
        setEnabled(true);
        Messages().failure(this, PrintReportLead(report), report.error());
        return;
    }
    // Closing from inside the button's own click: the window goes once the event
    // loop is back, not under the button's feet.
    close();
}

void POFrm::CmdCancel_Click() {
    close();
}
