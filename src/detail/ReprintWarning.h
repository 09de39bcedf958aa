#pragma once

#include "print/MergedHistory.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;

// Before the windows print POs: a PO that anyone in the office printed before (the
// print history, the shared record included) is named with when, by whom and where,
// and the clerk decides whether to print again, "いいえ" being the default. Printing
// again is the clerk's right; a duplicate sent to a factory by mistake is the harm.
class ReprintWarning {
public:
    // True when the POs may be printed: none was printed before, or the clerk
    // answered "はい". The record is read once for all of them; a record that cannot
    // be read warns of nothing (and is logged).
    static bool confirm(QWidget* parent, const QStringList& poNumbers);

    // The question for the POs of poNumbers (in that order) that last holds.
    static QString question(const QStringList& poNumbers,
                            const QHash<QString, MergedHistory::LastPrint>& last);

    // A last print as the windows show it: "2027/01/04 09:12 clerk" in local time.
    static QString shown(const MergedHistory::LastPrint& print);
    // The same with the desktop and the printer: "2027/01/04 09:12 clerk（pc-3）、
    // プリンタ TavloPDF".
    static QString detail(const MergedHistory::LastPrint& print);

    // The last prints of poNumbers from the record; empty when it cannot be read.
    static QHash<QString, MergedHistory::LastPrint> lastPrints(const QStringList& poNumbers);
};
