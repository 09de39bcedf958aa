#pragma once

#include <QString>

// The queue name in a stored printer text "NAME ON PORT" (or just "NAME"), as the
// settings dialog writes it: what a generation reports its sheet was to print on, and
// what the printer submits to.
inline QString PrinterQueueName(const QString& printerText) {
    const qsizetype on = printerText.indexOf(QStringLiteral(" ON "));
    return on < 0 ? printerText : printerText.left(on);
}
