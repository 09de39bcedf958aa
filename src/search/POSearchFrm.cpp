/*
 * Lets the user choose one customer and, if wanted, a date range, passes both to the result list
 * and closes. The constructor builds the controls and calls load(), which fills the customer table
 * and then the combo box in the same order, so an index into one is an index into the other.
 * openFrom() shows the dialog and, when it was not loaded before, has preset() put the last search
 * back, which relies on the table load() has filled. A press of the search button sends the text
 * through customerFor(), which gives a table row or a reason for refusing, before DataSearch() is
 * called.
 */
#include "search/POSearchFrm.h"

#include "search/POListFrm.h"
#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

POSearchFrm::POSearchFrm(WindowPrinting printing, QWidget* parent)
    : QWidget(parent, Qt::Window), m_printing(std::move(printing)) {
    ApplyUiFont(this);
    setObjectName(QStringLiteral("POSearchFrm"));
    setWindowTitle(QStringLiteral("PO検索"));
    setFixedSize(TwipsSize(2925, 2940));

    const TwipsBuilder on(this);
    const TwipsBuilder inFrame2(
        on.frame("Frame2", QStringLiteral("得意先"), {120, 120, 2655, 735}));
    m_comTKI = inFrame2.comboBox("ComTKI", {120, 240, 2415, 300});
    // Typed text must stay as typed: no completion to a listed entry.
    m_comTKI->setCompleter(nullptr);

    m_chkDate = on.checkBox("ChkDate", QStringLiteral("日付"), {120, 960, 735, 255});

    m_frameDate = on.make<QFrame>("FrameDate", {120, 1320, 2175, 855});
    const TwipsBuilder inFrameDate(m_frameDate);
    m_dtFDate = inFrameDate.datePicker("DTFDate", {0, 120, 1575, 375});
    inFrameDate.label("Label1", QStringLiteral("から"), {1680, 240, 375, 255});
    m_dtTDate = inFrameDate.datePicker("DTTDate", {0, 480, 1575, 375});
    inFrameDate.label("Label2", QStringLiteral("まで"), {1680, 480, 375, 255});

    m_cmdOK = on.button("CmdOK", QStringLiteral("検索"), {120, 2280, 2175, 495});

    // From the search button, which starts with the focus, Tab goes to the date box, the customer
    // and then the two dates, whatever order the controls were created in.
    setTabOrder(m_cmdOK, m_chkDate);
    setTabOrder(m_chkDate, m_comTKI);
    setTabOrder(m_comTKI, m_dtFDate);
    setTabOrder(m_dtFDate, m_dtTDate);
    m_cmdOK->setFocus();

    FitToFont(this);

    connect(m_chkDate, &QCheckBox::clicked, this, &POSearchFrm::ChkDate_Click);
    connect(m_cmdOK, &QPushButton::clicked, this, &POSearchFrm::CmdOK_Click);

    // The close is left to the event loop because the constructor is still running: the caller has
    // yet to show the window, and a show after the close would bring it back.
    if (!load()) {
        // The dialog cannot offer a customer; it goes away, so the next press of the
        // startup window's button loads it afresh.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

QString POSearchFrm::DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

bool POSearchFrm::load() {
    m_customerTable.clear();
    const QDate today = QDate::currentDate();
    // The range is filled in even while the date box is off, so ticking the box reveals usable
    // dates: on 31 May it runs from 30 April to 31 May.
    m_dtFDate->setDate(today.addDays(-31));
    m_dtTDate->setDate(today);

    m_chkDate->setChecked(false);
    m_frameDate->hide();

    m_comTKI->clear();
    m_comTKI->setEditText(QString());
    // The connection is closed again before any box is shown.
    Status opened;
    // The error is a placeholder. It is looked at only after opened has proved good, and by then
    // customerList() has replaced it.
    Result<std::vector<POTables::Customer>> customers = Error{};
    {
        ScopedDB db;
        opened = db.status();
        if (opened)
            customers = POTables::customerList(gCon());
    }
    if (!opened) {
        // load() runs from the constructor, so this window is not on screen yet and the box gets
        // no parent.
        Messages().failure(nullptr, QStringLiteral("データベースに接続できません。"),
                           opened.error());
        return false;
    }
    if (!customers) {
        Messages().failure(nullptr, QStringLiteral("得意先の一覧を読み込めません。"),
                           customers.error());
        return false;
    }
    m_customerTable = std::move(customers.value());
    // An entry is code and name with nothing between them: code C001 and name ABC are listed as
    // C001ABC. customerFor() compares typed text with the same joined form, so the two must change
    // together.
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(m_customerTable.size()));
    for (const POTables::Customer& c : m_customerTable)
        entries.append(c.code + c.name);
    m_comTKI->addItems(entries);
    // The drop-down list is as wide as its longest entry, so no customer is cut there.
    m_comTKI->view()->setMinimumWidth(m_comTKI->view()->sizeHintForColumn(0) +
                                      m_comTKI->view()->verticalScrollBar()->sizeHint().width());
    // No entry is chosen after loading: the text field stays empty.
    m_comTKI->setCurrentIndex(-1);
    m_comTKI->setEditText(QString());
    return true;
}

void POSearchFrm::preset(const QString& vTKICD, const QString& vTKIName, const QString& vFDate,
                         const QString& vTDate) {
    const QString entry = vTKICD + vTKIName;
    // Code and name are compared separately, because different customers can join to the same
    // text: C1 with 2X and C12 with X both read C12X.
    int listed = -1;
    for (size_t i = 0; i < m_customerTable.size() && listed < 0; ++i)
        if (m_customerTable[i].code == vTKICD && m_customerTable[i].name == vTKIName)
            listed = int(i);
    // This comes before setEditText() because index -1 empties the text field and would wipe an
    // entry put there earlier.
    m_comTKI->setCurrentIndex(listed);
    if (listed < 0)
        m_comTKI->setEditText(entry);
    const QDate from = QDate::fromString(vFDate, QStringLiteral("yyyy/MM/dd"));
    const QDate to = QDate::fromString(vTDate, QStringLiteral("yyyy/MM/dd"));
    // An empty or malformed string parses to an invalid date. Unless both ends are valid the range
    // stays off and the dates already in the fields are left as they are.
    m_chkDate->setChecked(from.isValid() && to.isValid());
    if (from.isValid() && to.isValid()) {
        m_dtFDate->setDate(from);
        m_dtTDate->setDate(to);
    }
    // setChecked() does not emit clicked(), so the slot that shows or hides the date fields has to
    // be called by hand.
    ChkDate_Click();
    // Enter searches again at once.
    m_cmdOK->setFocus();
}

POSearchFrm& POSearchFrm::openFrom(const WindowPrinting& printing, const QStringList& lastSearch) {
    // Asked before show(), after which the dialog counts as loaded and a fresh one could no longer
    // be told from one the user is already filling in.
    const bool opening = !DefaultInstance<POSearchFrm>::isLoaded();
    POSearchFrm& search = DefaultInstance<POSearchFrm>::show(printing);
    if (opening && lastSearch.size() == 4)
        search.preset(lastSearch[0], lastSearch[1], lastSearch[2], lastSearch[3]);
    return search;
}

void POSearchFrm::ChkDate_Click() {
    m_frameDate->setVisible(m_chkDate->isChecked());
}

// Tries three readings in turn: the joined entry, the code, the name. The first reading that
// matches anything decides, so a code shared by two customers is refused without the names being
// tried. Matches are exact, so case and blanks count. problem is written only when -1 is returned.
int POSearchFrm::customerFor(const QString& t, QString& problem) const {
    // Collects each matching row instead of stopping at the first, since the number found decides
    // whether a code or name is clear enough and also appears in the message.
    const auto rows = [this](const auto& matches) {
        QList<int> found;
        for (size_t i = 0; i < m_customerTable.size(); ++i)
            if (matches(m_customerTable[i]))
                found << int(i);
        return found;
    };
    // An entry as listed (the first of entries that run together to the same text),
    // else a code, else a name, typed in full.
    const QList<int> listed =
        rows([&t](const POTables::Customer& c) { return t == c.code + c.name; });
    if (!listed.isEmpty())
        return listed.first();
    // Each line pairs the field to compare with its label and with the label of the field that
    // tells duplicates apart. Two customers of one name are thus reported as differing in their
    // code.
    const struct {
        QString POTables::Customer::*part;
        const char* named;
        const char* differing;
    } parts[] = {{&POTables::Customer::code, "得意先CD", "得意先名"},
                 {&POTables::Customer::name, "得意先名", "得意先CD"}};
    for (const auto& p : parts) {
        const QList<int> found =
            rows([&t, &p](const POTables::Customer& c) { return t == c.*p.part; });
        if (found.size() == 1)
            return found.first();
        if (found.size() > 1) {
            problem = QStringLiteral("%1「%2」の得意先は %3 件あります（%4が違います）。"
                                     "一覧から選んでください。")
                          .arg(QString::fromUtf8(p.named), Displayed(t),
                               QString::number(found.size()), QString::fromUtf8(p.differing));
            return -1;
        }
    }
    problem = QStringLiteral("「%1」という得意先は、まだ抽出済みでないPOのある得意先の中に"
                             "ありません。得意先CDか得意先名を確かめるか、一覧から選んでください。")
                  .arg(Displayed(t));
    return -1;
}

void POSearchFrm::CmdOK_Click() {
    const QString t = m_comTKI->currentText();
    if (t.isEmpty())
        return;

    QString problem;
    const int i = customerFor(t, problem);
    // The dialog stays open here with the text selected, so typing replaces the refused entry.
    if (i < 0) {
        // No search: the list, if open, keeps showing the search it named.
        Messages().inform(this, problem);
        m_comTKI->setFocus();
        m_comTKI->lineEdit()->selectAll();
        return;
    }
    // As if picked from the list.
    m_comTKI->setCurrentIndex(i);
    const POTables::Customer c = m_customerTable[size_t(i)];
    // The list opens beside the startup window, not over it: the clerk goes back to
    // its buttons without digging it out.
    if (!DefaultInstance<POListFrm>::isLoaded())
        PlaceClearOf(&DefaultInstance<POListFrm>::get(m_printing),
                     DefaultInstance<MainForm>::ifLoaded());
    // A newly loaded list has been placed by now, so it appears in position; a list that was
    // already loaded is not moved.
    POListFrm& list = DefaultInstance<POListFrm>::show(m_printing);
    if (m_chkDate->isChecked())
        list.DataSearch(c.code, c.name, DateText(m_dtFDate->date()), DateText(m_dtTDate->date()));
    else
        list.DataSearch(c.code, c.name, QString(), QString());
    close();
}
