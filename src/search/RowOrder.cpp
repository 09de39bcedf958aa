/*
 * Finds filter text in UTF-8 cells byte by byte, ignoring ASCII case: folded() prepares the needle
 * once, and contains() then lowers the cell's bytes as it compares.
 */
#include "search/RowOrder.h"

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

QByteArray RowOrder::folded(const QString& text) {
    QByteArray out = text.trimmed().toUtf8();
    for (char& c : out)
        c = lower(c);
    return out;
}

// The needle's own bytes are compared as they stand, so a capital letter left in it would match
// nothing.
bool RowOrder::contains(QByteArrayView cell, QByteArrayView needle) {
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    const char first = needle[0];
    for (qsizetype at = 0; at + n <= cell.size(); ++at) {
        if (lower(cell[at]) != first)
            continue;
        qsizetype i = 1;
        while (i < n && lower(cell[at + i]) == needle[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}
