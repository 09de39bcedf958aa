/*
 * Passes the filter text and the unprinted tick to the row store and shows the store's counts. A
 * change of either input sends both, and the filtering itself is left to the store. The label is
 * refreshed by the store's signals rather than by applyFilter(), so it also follows changes that
 * did not start in this bar.
 */
#include "search/ListFilterBar.h"

#include "search/RowStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

ListFilterBar::ListFilterBar(RowStore* store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("FilterBar"));
    auto* caption = new QLabel(QStringLiteral("絞り込み:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("TxtFilter"));
    m_filter->setPlaceholderText(QStringLiteral("PO番号・納品先・請求先・客先契約番号"));
    m_filter->setToolTip(QStringLiteral("PO番号・納品先・請求先・客先契約番号のどれかに、"
                                        "入力した文字を含む行だけを表示します（Esc で解除）"));
    m_filter->setClearButtonEnabled(true);
    caption->setBuddy(m_filter);
    m_unprinted = new QCheckBox(QStringLiteral("未印刷のみ"), this);
    m_unprinted->setObjectName(QStringLiteral("ChkUnprinted"));
    m_unprinted->setToolTip(QStringLiteral("印刷も抽出もされていないPOだけを表示します"));
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("LblCounts"));
    m_counts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption);
    row->addWidget(m_filter, 3);
    // Two average characters wide, so the gap grows with the font.
    row->addSpacing(fontMetrics().averageCharWidth() * 2);
    row->addWidget(m_unprinted);
    row->addStretch(1);
    row->addWidget(m_counts);

    // Esc in the box gives every row back before it does anything else.
    auto* clear =
        new QShortcut(QKeySequence(Qt::Key_Escape), m_filter, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, m_filter, &QLineEdit::clear);
    // textChanged, unlike textEdited, also fires when code changes the text, so the clear() behind
    // Esc brings the rows back too.
    connect(m_filter, &QLineEdit::textChanged, this, &ListFilterBar::applyFilter);
    connect(m_unprinted, &QCheckBox::toggled, this, &ListFilterBar::applyFilter);
    connect(store, &RowStore::modelReset, this, &ListFilterBar::showCounts);
    connect(store, &RowStore::layoutChanged, this, &ListFilterBar::showCounts);
    connect(store, &RowStore::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // In Qt an empty role list means that any role may have changed, so it has to
                // count as a tick change. A change that names only other roles leaves the counts
                // as they are.
                if (roles.isEmpty() || roles.contains(Qt::CheckStateRole))
                    showCounts();
            });
    // No signal has come yet; without this the label would stay empty until the store next
    // changes.
    showCounts();
}

void ListFilterBar::focusFilter() {
    m_filter->setFocus(Qt::ShortcutFocusReason);
    m_filter->selectAll();
}

QString ListFilterBar::countsText(int shown, int all, int print, int done) {
    // 12 shown of 300 gives "12件（全300件）"; with 300 of 300 the total is left out and it reads
    // "300件".
    const QString rows = shown == all ? QStringLiteral("%1件").arg(shown)
                                      : QStringLiteral("%1件（全%2件）").arg(shown).arg(all);
    return QStringLiteral("%1 / 印刷 %2 / 済 %3").arg(rows).arg(print).arg(done);
}

void ListFilterBar::applyFilter() {
    m_store->setFilter(m_filter->text(), m_unprinted->isChecked());
}

void ListFilterBar::showCounts() {
    const RowStore::Counts n = m_store->counts();
    m_counts->setText(countsText(n.shown, n.all, n.print, n.done));
}
