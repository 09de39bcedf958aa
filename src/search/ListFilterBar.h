#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class RowStore;

// The row above the result grid: a quick filter the rows follow as the clerk types,
// 「未印刷のみ」, and the counts of the rows shown and of their ticks, kept up as ticks
// change ("300件 / 印刷 12 / 済 8").
class ListFilterBar : public QWidget {
    Q_OBJECT
public:
    ListFilterBar(RowStore* store, QWidget* parent);

    // Ctrl+F: the filter box with its text selected, to type over.
    void focusFilter();
    QLineEdit* filterBox() const { return m_filter; }
    QCheckBox* unprintedOnly() const { return m_unprinted; }
    QLabel* countsLabel() const { return m_counts; }

    static QString countsText(int shown, int all, int print, int done);

private:
    void applyFilter();
    void showCounts();

    RowStore* m_store;
    QLineEdit* m_filter;
    QCheckBox* m_unprinted;
    QLabel* m_counts;
};
