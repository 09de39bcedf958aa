#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

// How every read-only place of the tool shows a value too long for it: on one line,
// its start (where a code or number begins) and "…", never cut without a sign. The
// labels (ValueLabel), the locked text boxes (ShownValue) and the grids' cells
// (ElidingItemDelegate) all go through here, so they agree on what fits.

// The value on one line: line breaks shown as blanks.
QString OneLineValue(const QString& value);
// Whether the value, on one line, fits width pixels in that font.
bool ValueFits(const QFontMetrics& metrics, const QString& value, int width);
// The value on one line as width pixels show it: whole when it fits, else its start
// and "…".
QString ElidedValue(const QFontMetrics& metrics, const QString& value, int width);

// Grid cells: a cell's text too long for it shows its start and "…", and hovering
// shows the whole of it (before the model's own tooltip, if any).
class ElidingItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text the cell at option's rectangle shows: whole, or its start and "…".
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Whether the cell at option's rectangle shows its text cut.
    bool isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // What hovering over the cell shows: its whole text where the cell cuts it, then
    // the model's tooltip; empty when neither.
    QString cellTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    // The part of the cell its text takes; the whole cell unless a subclass draws
    // something beside it.
    virtual QRect textArea(const QRect& cell, const QModelIndex& index) const;

private:
    // The width the style leaves the text of an initialised option.
    static int textRoom(const QStyleOptionViewItem& option);
};
