#include "detail/POFrm.h"

#include "detail/LineGrid.h"
#include "detail/LineStore.h"
#include "detail/PreviewFrm.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"
#include "shell/ui/ValueLabel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <variant>

// The window as it is built: its controls as designed, fitted to the font. Loading
// a PO and the two modes are in POFrmLoading.cpp, the entry checks in
// POFrmChecks.cpp, printing and the preview in POFrmPrinting.cpp.

namespace {

// The kinds of control the window is made of. A caption is a text box that only
// labels the input beside it; a value is a label that shows what a PO holds.
enum Kind { Label, Value, Text, Caption, Combo, Picker, Frame, Arrow, Grid, Button };

// The rows of the frames and of the terms block are 240 twips apart. Their boxes are
// designed one row high, so that no box runs into the row below; fitting the window
// to its font then grows each to the height its line of text needs and moves the rows
// below down by as much.
constexpr int kRow = 240;

// The heights of the kinds, in twips, where a control gives none.
int usualHeight(Kind kind) {
    switch (kind) {
    case Text:
    case Caption:
        return 270;
    case Combo:
        return 300;
    default:
        return 255;
    }
}

// A member of the window that keeps a control, and the member's type.
template <class T> using Member = T POFrm::*;
template <class M> struct MemberOf;
template <class T> struct MemberOf<Member<T>> { using type = T; };

// A narrow picker takes a smaller font rather than cutting its date off.
void fitPickerFont(QDateEdit* d) {
    QFont f = d->font();
    while (d->sizeHint().width() > d->width() && f.pointSizeF() > 6.0) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
        d->setFont(f);
    }
}

// The downward arrow beside the settlement route: a shaft 135 twips in from its left
// edge, running its whole height, and a head 120 twips wide and deep either side. It
// spans the route as fitted, so it keeps the rows' height whatever the font.
class RouteArrow : public QWidget {
public:
    explicit RouteArrow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const int x = std::min(Twips(135), width() - 1);
        const int bottom = height() - 1;
        const int head = std::min({Twips(120), x, width() - 1 - x});
        p.drawLine(x, 0, x, bottom);
        p.drawLine(x - head, bottom - head, x, bottom);
        p.drawLine(x, bottom, x + head, bottom - head);
    }
};

// A caption box reads as a label: its text in the label colour straight on the frame,
// never greyed, though the box is disabled and so takes neither focus nor input.
void lookLikeCaption(QLineEdit* t) {
    t->setFrame(false);
    QPalette p = t->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Text, p.color(QPalette::Active, QPalette::WindowText));
        p.setColor(g, QPalette::Base, Qt::transparent);
    }
    t->setPalette(p);
}

} // namespace

POFrm::POFrm(PrintPass::Parts printing) : m_printing(std::move(printing)) {
    ApplyUiFont(this);
    setObjectName(QStringLiteral("POFrm"));
    setWindowTitle(QStringLiteral("POと海外生産管理ファイル"));
    setFixedSize(TwipsSize(9225, 9810));

    // Load: the line store with one row, the grid's columns, then an empty entry form.
    m_lines = new LineStore(this);
    buildControls();
    addToolActions();
    FitToFont(this);
    evenTermsRows();
    spanRouteArrow();
    InitEntryMode();
    setUpScrollingBody();
}

void POFrm::setUpScrollingBody() {
    // Everything above the bottom strip goes, as placed, onto a body that scrolls
    // when the window is smaller than its design; the strip with the buttons stays on
    // the window, always in view.
    m_designSize = size();
    m_stripTop = m_TDBGrid1->geometry().bottom() + 1;
    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("ScrBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Body"));
    for (QWidget* c : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c == m_body) {
            continue;
        }
        if (c->y() >= m_stripTop) {
            m_strip.push_back({c, c->geometry()});
            continue;
        }
        const QRect at = c->geometry();
        if (c != m_TDBGrid1) {
            m_bodyRight = std::max(m_bodyRight, at.right() + 1 + Twips(60));
        }
        c->setParent(content);
        c->setGeometry(at);
        c->show();
    }
    content->resize(m_designSize.width(), m_stripTop);
    m_body->setWidget(content);
    m_body->setFocusPolicy(Qt::NoFocus);
    // Moving the controls moved them in the focus chain.
    orderTabs();
    m_gridAt = m_TDBGrid1->geometry();
    // The grid gives up height down to its header and four rows; below that the body
    // scrolls. The window stays wide enough for its buttons.
    m_gridLeast =
        std::min(m_gridAt.height(), m_TDBGrid1->horizontalHeader()->sizeHint().height() +
                                        4 * m_TDBGrid1->verticalHeader()->defaultSectionSize() +
                                        2 * m_TDBGrid1->frameWidth());
    int stripRight = 0;
    int stripHeight = 0;
    for (const Placed& p : m_strip) {
        stripRight = std::max(stripRight, p.at.right() + 1);
        stripHeight = std::max(stripHeight, p.at.bottom() + 1 - m_stripTop);
    }
    setMinimumSize(stripRight + Twips(120), stripHeight + 6 * Twips(kRow));
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(m_designSize);
    layOut();
}

void POFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void POFrm::layOut() {
    if (!m_body) {
        return;
    }
    // The grid takes the difference in height first; the body scrolls for what it
    // cannot take. Across, the body's content takes the window's width, down to what
    // its frames need, so that a scroll bar down its side costs no scrolling across.
    const int taller = height() - m_designSize.height();
    const int stripTop = std::max(0, m_stripTop + taller);
    m_body->setGeometry(0, 0, width(), stripTop);
    const int gridHeight = std::max(m_gridLeast, m_gridAt.height() + taller);
    const int contentHeight = m_gridAt.y() + gridHeight;
    const int bar = m_body->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                 m_body->verticalScrollBar());
    const int across = width() - (contentHeight > stripTop ? bar : 0);
    const int contentWidth = std::max(m_bodyRight, across);
    const int wider = contentWidth - m_designSize.width();
    m_TDBGrid1->setGeometry(m_gridAt.x(), m_gridAt.y(), m_gridAt.width() + wider, gridHeight);
    m_body->widget()->resize(contentWidth, contentHeight);
    for (const Placed& p : m_strip) {
        p.widget->setGeometry(p.at.translated(0, taller));
    }
}

POFrm::~POFrm() {
    // The preview shows this window's PO; it goes with it.
    delete m_preview.data();
}

// One control as designed. Its text is the caption of a label, caption box, frame
// or button; its box is in twips within the frame named (the window when none), a
// height of 0 meaning its kind's usual one.
struct POFrm::Control {
    Kind kind;
    const char* name;
    const char* text;
    const char* in;
    TwipsBox box;
    // The member the control is kept in, if any.
    std::variant<std::monostate, Member<ValueLabel*>, Member<QLineEdit*>,
                 Member<QVector<QLineEdit*>>, Member<QComboBox*>, Member<QDateEdit*>,
                 Member<LineGrid*>, Member<QPushButton*>>
        member;
};

// In the order they are made; the inputs, the grid and the buttons take the Tab key
// in this order too.
const POFrm::Control POFrm::s_controls[] = {
    // The top strip.
    {Label, "Label2", "発注先", nullptr, {120, 120, 615}, {}},
    {Value, "LabOrderD", "", nullptr, {840, 0, 4695, 375}, &POFrm::m_LabOrderD},
    {Value, "LabDNum", "PO番号", nullptr, {5640, 0, 735}, &POFrm::m_LabDNum},
    {Value, "LabPONum", "", nullptr, {6480, 0, 1935}, &POFrm::m_LabPONum},
    {Label, "Lab3", "日付", nullptr, {5760, 240, 495}, {}},
    {Picker, "DTPicker1", "", nullptr, {6480, 240, 1935}, &POFrm::m_DTPicker1},
    // Frame1: the header fields.
    {Frame, "Frame1", "", nullptr, {120, 480, 8775, 4335}, {}},
    {Label, "Label1", "得意先CD", "Frame1", {120, 120, 840}, {}},
    {Text, "txtTKICD", "", "Frame1", {960, 120, 735}, &POFrm::m_txtTKICD},
    {Label, "Label4", "得意先名", "Frame1", {1680, 120, 720}, {}},
    {Text, "txtTokui", "", "Frame1", {2400, 120, 2895}, &POFrm::m_txtTokui},
    {Label, "Label20", "担当者CD", "Frame1", {5280, 120, 840}, {}},
    {Text, "txtTanTouCD", "", "Frame1", {6120, 120, 615}, &POFrm::m_txtTanTouCD},
    {Label, "Label5", "担当者", "Frame1", {6840, 120, 600}, {}},
    {Text, "txtTanTou", "", "Frame1", {7440, 120, 1335}, &POFrm::m_txtTanTou},
    // Frame2: the delivery destination.
    {Frame, "Frame2", "納品先", "Frame1", {0, 360, 8775, 1335}, {}},
    {Label, "Label11", "納品先CD", "Frame2", {120, 240, 735}, {}},
    {Text, "txtNouhinCD", "", "Frame2", {120, 480, 735, kRow}, &POFrm::m_txtNouhinCD},
    {Label, "Label6", "英文", "Frame2", {1080, 120, 480}, {}},
    {Text, "txtNouhinE", "", "Frame2", {1560, 120, 7215, kRow}, &POFrm::m_txtNouhinE},
    {Label, "Label7", "中文", "Frame2", {1080, 360, 480}, {}},
    {Text, "txtNouHinC", "", "Frame2", {1560, 360, 7215, kRow}, &POFrm::m_txtNouHinC},
    {Label, "Label3", "住所英文", "Frame2", {840, 585, 720}, {}},
    {Text, "txtNouhinADE", "", "Frame2", {1560, 600, 3975, kRow}, &POFrm::m_txtNouhinADE},
    {Text, "txtNouhinADE1", "", "Frame2", {5520, 600, 3255, kRow}, &POFrm::m_txtNouhinADE1},
    {Label, "Label19", "住所中文", "Frame2", {840, 840, 720}, {}},
    {Text, "txtNouhinADC", "", "Frame2", {1560, 840, 3975, kRow}, &POFrm::m_txtNouhinADC},
    {Text, "txtNouhinADC1", "", "Frame2", {5520, 840, 3255, kRow}, &POFrm::m_txtNouhinADC1},
    {Label, "Label8", "TEL", "Frame2", {1200, 1080, 360}, {}},
    {Text, "txtNouhinTel", "", "Frame2", {1560, 1080, 1335, kRow}, &POFrm::m_txtNouhinTel},
    {Label, "Label9", "FAX", "Frame2", {2880, 1080, 480}, {}},
    {Text, "txtNouhinFAX", "", "Frame2", {3360, 1080, 1455, kRow}, &POFrm::m_txtNouhinFAX},
    {Label, "Label10", "担当者", "Frame2", {4800, 1080, 840}, {}},
    {Text, "txtNouhinTantou", "", "Frame2", {5640, 1080, 3015, kRow}, &POFrm::m_txtNouhinTantou},
    // Frame3: the billing party.
    {Frame, "Frame3", "", "Frame1", {0, 1680, 8775, 855}, {}},
    {Label, "Label17", "請求先CD", "Frame3", {120, 120, 840}, {}},
    {Label, "Label12", "請求先", "Frame3", {960, 120, 600}, {}},
    {Text, "txtSeikyu", "", "Frame3", {1560, 120, 4695, kRow}, &POFrm::m_txtSeikyu},
    {Text, "txtSeikyuBN", "", "Frame3", {6240, 120, 2535, kRow}, &POFrm::m_txtSeikyuBN},
    {Text, "txtSeikyuCD", "", "Frame3", {120, 360, 735, kRow}, &POFrm::m_txtSeikyuCD},
    {Label, "Label13", "住所", "Frame3", {960, 390, 600}, {}},
    {Text, "txtSeikyuAD", "", "Frame3", {1560, 360, 3975, kRow}, &POFrm::m_txtSeikyuAD},
    {Text, "txtSeikyuAD1", "", "Frame3", {5520, 360, 3255, kRow}, &POFrm::m_txtSeikyuAD1},
    {Label, "Label14", "TEL", "Frame3", {1080, 600, 480}, {}},
    {Text, "txtSeikyuTEL", "", "Frame3", {1560, 600, 1935, kRow}, &POFrm::m_txtSeikyuTEL},
    {Label, "Label15", "FAX", "Frame3", {3600, 600, 600}, {}},
    {Text, "txtSeikyuFax", "", "Frame3", {4200, 600, 1815, kRow}, &POFrm::m_txtSeikyuFax},
    {Label, "Label16", "担当者", "Frame3", {6120, 600, 840}, {}},
    {Text, "txtSeikyuTantou", "", "Frame3", {6960, 600, 1815, kRow}, &POFrm::m_txtSeikyuTantou},
    // The terms: the captions of both columns, then the inputs beside them. The left
    // inputs reach 200 twips further right, into the right captions' spare room, so
    // that a date shows whole in the window's font.
    {Caption, "txtLab(0)", "客先希望納期", "Frame1", {0, 2520, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(1)", "納品形態", "Frame1", {0, 2760, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(2)", "出荷方法指定", "Frame1", {0, 3000, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(3)", "客先への運賃請求", "Frame1", {0, 3240, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(4)", "運賃", "Frame1", {0, 3480, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(5)", "建値", "Frame1", {0, 3720, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(6)", "決済通貨", "Frame1", {0, 3960, 1695, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(7)", "ロス率：", "Frame1", {3080, 2520, 1375, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(8)", "ロス分請求", "Frame1", {3080, 2760, 1375, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(9)", "販売形態", "Frame1", {3080, 3000, 1375, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(10)", "商品の集積地", "Frame1", {3080, 3240, 1375, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(11)", "", "Frame1", {3080, 3480, 1375, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(12)", "KP番号", "Frame1", {3080, 3720, 1375, kRow}, &POFrm::m_txtLab},
    {Caption, "txtLab(13)", "客先契約番号", "Frame1", {3080, 3960, 1375, kRow}, &POFrm::m_txtLab},
    {Picker, "DTPicker2", "", "Frame1", {1680, 2520, 1415, kRow}, &POFrm::m_DTPicker2},
    {Combo, "ComNKT", "", "Frame1", {1680, 2760, 1415, kRow}, &POFrm::m_ComNKT},
    {Combo, "ComNHH", "", "Frame1", {1680, 3000, 1415, kRow}, &POFrm::m_ComNHH},
    {Combo, "ComUS", "", "Frame1", {1680, 3240, 1415, kRow}, &POFrm::m_ComUS},
    {Combo, "ComU", "", "Frame1", {1680, 3480, 1415, kRow}, &POFrm::m_ComU},
    {Combo, "ComTN", "", "Frame1", {1680, 3720, 1415, kRow}, &POFrm::m_ComTN},
    {Combo, "ComTK", "", "Frame1", {1680, 3960, 1415, kRow}, &POFrm::m_ComTK},
    {Text, "txtRS", "", "Frame1", {4440, 2520, 1455, kRow}, &POFrm::m_txtRS},
    {Combo, "ComRSS", "", "Frame1", {4440, 2760, 1455, kRow}, &POFrm::m_ComRSS},
    {Combo, "ComHKT", "", "Frame1", {4440, 3000, 1455, kRow}, &POFrm::m_ComHKT},
    {Combo, "ComSST", "", "Frame1", {4440, 3240, 1455, kRow}, &POFrm::m_ComSST},
    {Text, "txtKP", "", "Frame1", {4440, 3720, 1455, kRow}, &POFrm::m_txtKP},
    {Text, "txtKKNO", "", "Frame1", {4440, 3960, 1455, kRow}, &POFrm::m_txtKKNO},
    // The settlement route with its arrow; the caption ends where the arrow begins.
    {Label, "Label21", "決済経路", "Frame1", {5880, 2520, 825}, {}},
    {Text, "txtKK1", "", "Frame1", {6960, 2520, 1815, kRow}, &POFrm::m_txtKK},
    {Text, "txtKK2", "", "Frame1", {6960, 2760, 1815, kRow}, &POFrm::m_txtKK},
    {Text, "txtKK3", "", "Frame1", {6960, 3000, 1815, kRow}, &POFrm::m_txtKK},
    {Text, "txtKK4", "", "Frame1", {6960, 3240, 1815, kRow}, &POFrm::m_txtKK},
    {Text, "txtKK5", "", "Frame1", {6960, 3480, 1815, kRow}, &POFrm::m_txtKK},
    {Arrow, "RouteArrow", "", "Frame1", {6705, 2520, 255, 1560}, {}},
    // Remarks and case mark; the remarks' frame ends where the case mark's begins.
    {Frame, "Frame4", "備考", nullptr, {120, 4800, 6120, 1455}, {}},
    {Text, "txtBikou(0)", "", "Frame4", {0, 225, 6120, kRow}, &POFrm::m_txtBikou},
    {Text, "txtBikou(1)", "", "Frame4", {0, 480, 6120, kRow}, &POFrm::m_txtBikou},
    {Text, "txtBikou(2)", "", "Frame4", {0, 720, 6120, kRow}, &POFrm::m_txtBikou},
    {Text, "txtBikou(3)", "", "Frame4", {0, 960, 6120, kRow}, &POFrm::m_txtBikou},
    {Text, "txtBikou(4)", "", "Frame4", {0, 1200, 6120, kRow}, &POFrm::m_txtBikou},
    {Frame, "Frame5", "ケースマック", nullptr, {6240, 4920, 2535, 615}, {}},
    {Text, "txtCM1", "", "Frame5", {0, 240, 2535}, &POFrm::m_txtCM1},
    // Below the case mark: what the lines come to.
    {Value, "LabLineCount", "", nullptr, {6240, 5580, 2655}, &POFrm::m_LabLineCount},
    {Value, "LabAmountTotal", "", nullptr, {6240, 5880, 2655}, &POFrm::m_LabAmountTotal},
    // The lines grid and the bottom strip.
    {Grid, "TDBGrid1", "", nullptr, {120, 6240, 8775, 3255}, &POFrm::m_TDBGrid1},
    {Label, "Label18", "発注元", nullptr, {105, 9525, 615}, {}},
    {Value, "LabOrderS", "", nullptr, {720, 9480, 2175}, &POFrm::m_LabOrderS},
    {Button,
     "CmdOpenFolder",
     "フォルダを開く",
     nullptr,
     {2940, 9480, 1455, 255},
     &POFrm::m_CmdOpenFolder},
    {Button, "CmdCancel", "取り消し", nullptr, {4440, 9480, 1035, 255}, &POFrm::m_CmdCancel},
    {Button, "CmdPreview", "プレビュー", nullptr, {5520, 9480, 1155, 255}, &POFrm::m_CmdPreview},
    {Button, "CmdPrint", "PO印刷", nullptr, {6720, 9480, 1575, 255}, &POFrm::m_CmdPrint},
};

void POFrm::buildControls() {
    for (const Control& c : s_controls) {
        QWidget* w = makeControl(c);
        m_controls.insert(w->objectName(), w);
        std::visit(
            [this, w](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, Member<QVector<QLineEdit*>>>) {
                    (this->*member).append(qobject_cast<QLineEdit*>(w));
                } else if constexpr (!std::is_same_v<M, std::monostate>) {
                    this->*member = qobject_cast<typename MemberOf<M>::type>(w);
                    Q_ASSERT(this->*member);
                }
            },
            c.member);
    }
    styleControls();
    setUpLineGrid();
    showTotalsAsLinesChange();
    connect(m_CmdCancel, &QPushButton::clicked, this, &POFrm::CmdCancel_Click);
    connect(m_CmdPrint, &QPushButton::clicked, this, &POFrm::CmdPrint_Click);
    connect(m_CmdPreview, &QPushButton::clicked, this, &POFrm::CmdPreview_Click);
    connect(m_CmdOpenFolder, &QPushButton::clicked, this, &POFrm::CmdOpenFolder_Click);
    orderTabs();
}

void POFrm::orderTabs() {
    QWidget* previous = nullptr;
    for (const Control& c : s_controls) {
        if (c.kind != Text && c.kind != Combo && c.kind != Picker && c.kind != Grid &&
            c.kind != Button) {
            continue;
        }
        QWidget* w = m_controls.value(QString::fromLatin1(c.name));
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

QWidget* POFrm::makeControl(const Control& c) {
    const TwipsBuilder on(c.in ? m_controls.value(QString::fromLatin1(c.in)) : this);
    TwipsBox box = c.box;
    if (box.height == 0) {
        box.height = usualHeight(c.kind);
    }
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case Label:
        return on.label(c.name, text, box);
    case Value: {
        ValueLabel* v = on.valueLabel(c.name, box);
        v->setValue(text);
        return v;
    }
    case Text:
        m_textBoxes << on.textBox(c.name, box);
        return m_textBoxes.back();
    case Caption: {
        // Disabled in both modes; the modes never touch it.
        QLineEdit* t = on.textBox(c.name, box);
        t->setText(text);
        t->setFocusPolicy(Qt::NoFocus);
        t->setEnabled(false);
        lookLikeCaption(t);
        return t;
    }
    case Combo:
        m_comboBoxes << on.comboBox(c.name, box);
        return m_comboBoxes.back();
    case Picker:
        m_datePickers << on.datePicker(c.name, box);
        fitPickerFont(m_datePickers.back());
        return m_datePickers.back();
    case Frame:
        return on.frame(c.name, text, box);
    case Arrow:
        return on.make<RouteArrow>(c.name, box);
    case Grid:
        return on.make<LineGrid>(c.name, box);
    case Button:
        return on.button(c.name, text, box);
    }
    return nullptr;
}

void POFrm::styleControls() {
    // The supplier in red, 12-point bold; the ordering party in blue.
    {
        QFont f = m_LabOrderD->font();
        f.setPointSize(12);
        f.setBold(true);
        m_LabOrderD->setFont(f);
        QPalette p = m_LabOrderD->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        m_LabOrderD->setPalette(p);
    }
    {
        QPalette p = m_LabOrderS->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        m_LabOrderS->setPalette(p);
    }
    // Remarks and case mark on the tooltip background.
    QVector<QLineEdit*> onTooltipColour = m_txtBikou;
    onTooltipColour << m_txtCM1;
    for (QLineEdit* t : onTooltipColour) {
        QPalette p = t->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        t->setPalette(p);
    }
}

void POFrm::setUpLineGrid() {
    m_TDBGrid1->setLineStore(m_lines);
    const int widths[LineStore::ColumnCount] = {1200, 2000, 0, 2000, 1000, 1000, 1000};
    for (int c = 0; c < LineStore::ColumnCount; ++c) {
        if (widths[c] > 0) {
            m_TDBGrid1->setColumnWidth(c, Twips(widths[c]));
        }
    }
    m_TDBGrid1->setColumnHidden(LineStore::Name2, true);
    m_TDBGrid1->verticalHeader()->setDefaultSectionSize(
        std::max(Twips(usualHeight(Text)), m_TDBGrid1->fontMetrics().height() + 4));
}

void POFrm::evenTermsRows() {
    // A list or picker needs a few pixels more than a text box; the text and caption
    // boxes of its row take its height, so that every caption and value of the row
    // stands on one line.
    QWidget* frame = m_DTPicker2->parentWidget();
    QHash<int, int> rowHeights;
    for (QWidget* c : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c->y() >= m_DTPicker2->y() &&
            (qobject_cast<QComboBox*>(c) || qobject_cast<QDateEdit*>(c))) {
            rowHeights[c->y()] = std::max(rowHeights.value(c->y()), c->height());
        }
    }
    for (auto* box : frame->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        if (const int h = rowHeights.value(box->y()); h > box->height()) {
            box->resize(box->width(), h);
        }
    }
}

void POFrm::spanRouteArrow() {
    // From the top of the route's first step to the middle of the terms' last row, as
    // designed (2520 to 4080 twips), now that fitting has moved the rows.
    QWidget* arrow = m_controls.value(QStringLiteral("RouteArrow"));
    const int top = m_txtKK.front()->y();
    const int bottom = m_txtKKNO->geometry().center().y() + 1;
    arrow->setGeometry(arrow->x(), top, arrow->width(), bottom - top);
}

void POFrm::CmdCancel_Click() {
    close();
}
