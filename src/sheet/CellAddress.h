/*
 * Converts between A1 text and numeric column and row pairs, for single cells and for rectangles.
 * Range parsing builds on cell parsing, and both answer bad text with nullopt; offset and toString
 * check no limits, so callers must stay inside the sheet themselves.
 */
#pragma once

#include <QString>

#include <optional>

// A1 addresses: columns from 1 (A) and rows from 1, as the spreadsheet shows them.
struct CellAddress {
    int column = 0;
    int row = 0;
    bool operator==(const CellAddress&) const = default;

    // "B34" → {2, 34}; nullopt for anything that is not one plain cell address.
    static std::optional<CellAddress> parse(const QString& a1) {
        int i = 0;
        int column = 0;
        while (i < a1.size() && a1[i].isLetter() && a1[i].unicode() < 128) {
            // Base 26 without a zero digit: "AB" gives 1 * 26 + 2 = 28. Lowercase letters count
            // the same.
            column = column * 26 + (a1[i].toUpper().unicode() - 'A' + 1);
            // Tested after each letter, so a long run of letters is refused before column can
            // overflow.
            if (column > 16384)
                return std::nullopt;
            ++i;
        }
        if (i == 0 || i == a1.size())
            return std::nullopt;
        int row = 0;
        for (; i < a1.size(); ++i) {
            // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
            // wrong value.
            if (!a1[i].isDigit() || a1[i].unicode() >= 128)
                return std::nullopt;
            row = row * 10 + (a1[i].unicode() - '0');
            if (row > 1048576)
                return std::nullopt;
        }
        if (row == 0)
            return std::nullopt;
        return CellAddress{column, row};
    }

    static QString columnName(int column) {
        QString name;
        // The minus one makes up for the missing zero digit: 28 gives B (27 % 26 = 1), then 27 /
        // 26 = 1 gives A.
        for (; column > 0; column = (column - 1) / 26)
            name.prepend(QChar('A' + (column - 1) % 26));
        return name;
    }

    QString toString() const { return columnName(column) + QString::number(row); }
    CellAddress offset(int rows, int columns) const { return {column + columns, row + rows}; }
};

// "B34:BF73" or a single cell "B34".
struct CellRangeA1 {
    CellAddress first;
    CellAddress last;

    static std::optional<CellRangeA1> parse(const QString& a1) {
        const qsizetype colon = a1.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            auto cell = CellAddress::parse(a1);
            if (!cell)
                return std::nullopt;
            return CellRangeA1{*cell, *cell};
        }
        auto first = CellAddress::parse(a1.left(colon));
        auto last = CellAddress::parse(a1.mid(colon + 1));
        // The corners must run from top left to bottom right; "B2:A1" is refused, not swapped.
        if (!first || !last || last->column < first->column || last->row < first->row)
            return std::nullopt;
        return CellRangeA1{*first, *last};
    }

    int rows() const { return last.row - first.row + 1; }
    int columns() const { return last.column - first.column + 1; }
    bool contains(const CellAddress& c) const {
        return c.column >= first.column && c.column <= last.column && c.row >= first.row &&
               c.row <= last.row;
    }
    QString toString() const {
        return first == last ? first.toString() : first.toString() + ':' + last.toString();
    }
};
