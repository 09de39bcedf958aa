#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <vector>

// How the result list picks and orders its rows for the quick filter and the column
// sort: on the stored UTF-8 itself, with no string made per cell, so that a list of a
// hundred thousand POs answers as the clerk types.
namespace RowOrder {

// The filter text as it is compared: ASCII letters in lower case (a PO number typed
// "po-1" finds "PO-1"), blanks around it dropped.
QByteArray folded(const QString& text);

// Whether cell holds needle (folded()), ASCII letters of any case. UTF-8 never matches
// in the middle of a character, so a Japanese needle finds only whole characters.
bool contains(QByteArrayView cell, QByteArrayView needle);

// Orders rows by their keys (keys[row]), rows with equal keys staying in the order
// they had: sorting by a second column keeps the first one's order among equals.
// Byte order of UTF-8 is the order of the characters' code points.
template <class Key>
void sort(std::vector<int>& rows, const std::vector<Key>& keys, bool descending) {
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)];
        });
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
        });
}

} // namespace RowOrder
