/*
 * Converts database values to cell contents and merges single-cell writes into blocks. coalesce
 * works through two ordered maps: the first, keyed by column and then row, puts vertical
 * neighbours side by side; cells that stay alone there move to a second, keyed by row and then
 * column, which does the same for horizontal neighbours. Writes whose address does not parse skip
 * both maps and come first in the result.
 */
#include "sheet/CellWrites.h"

#include "sheet/CellAddress.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <map>
#include <utility>

Error cellTextTooLong(const QString& poNumber, const QString& source, qsizetype length) {
    return Error{ErrorCode::CellTextTooLong,
                 QStringLiteral("PO「%1」の%2は %3 文字あり、シートの1つのセルに入る "
                                "%4 文字を超えています。")
                     .arg(poNumber, source)
                     .arg(length)
                     .arg(kCellTextLimit)};
}

CellValue storedValue(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return CellValue::empty();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The text goes along because a double holds integers exactly only up to 2^53, while
        // toString keeps each digit of a larger one.
        return CellValue::ofNumber(v.toDouble(), v.toString());
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double, so 0.1 stays "0.1".
        return CellValue::ofNumber(
            v.toDouble(), QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    case QMetaType::Bool:
        return CellValue::ofNumber(v.toBool() ? 1 : 0,
                                   v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case QMetaType::QDate:
        return CellValue::ofInput(v.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as no time at all, so only the date is typed.
        if (dt.time() == QTime(0, 0))
            return CellValue::ofInput(dt.date().toString(Qt::ISODate));
        return CellValue::ofInput(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    default:
        return textValue(v.toString());
    }
}

CellValue textValue(const QString& text) {
    return text.isEmpty() ? CellValue::empty() : CellValue::ofText(text);
}

QVector<BlockWrite> coalesce(const QVector<CellWrite>& writes) {
    // sheet → (column, row) → value, sorted so that runs are neighbours.
    std::map<int, std::map<std::pair<int, int>, CellValue>> bySheet;
    QVector<BlockWrite> blocks;
    for (const CellWrite& w : writes) {
        const auto a = CellAddress::parse(w.address);
        if (!a) {
            // Not a plain address: pass it on as it is, the office will judge it.
            blocks.push_back({w.sheet, w.address, CellBlock{{w.value}}});
            continue;
        }
        bySheet[w.sheet][{a->column, a->row}] = w.value;
    }
    for (auto& [sheet, cells] : bySheet) {
        // Column runs.
        std::map<std::pair<int, int>, CellValue> singles; // (row, column) → value
        for (auto it = cells.begin(); it != cells.end();) {
            const int column = it->first.first;
            const int firstRow = it->first.second;
            CellBlock block;
            int row = firstRow;
            // The column is compared too, since in key order B9 may be followed directly by C10.
            // The first pass always matches, so block gets at least one entry and the outer loop
            // moves on.
            while (it != cells.end() && it->first.first == column && it->first.second == row) {
                block.push_back({it->second});
                ++it;
                ++row;
            }
            // Writes to A1, A2, B1 and C1 give a two-row block at A1; B1 and C1 stay single and
            // become one row block at B1 below. Column runs are not joined sideways, so A1:B2
            // comes out as two blocks.
            if (block.size() > 1)
                blocks.push_back({sheet, CellAddress{column, firstRow}.toString(), block});
            else
                singles[{firstRow, column}] = block.front().front();
        }
        // Row runs of what is left.
        for (auto it = singles.begin(); it != singles.end();) {
            const int row = it->first.first;
            const int firstColumn = it->first.second;
            QVector<CellValue> line;
            int column = firstColumn;
            while (it != singles.end() && it->first.first == row && it->first.second == column) {
                line.push_back(it->second);
                ++it;
                ++column;
            }
            blocks.push_back({sheet, CellAddress{firstColumn, row}.toString(), CellBlock{line}});
        }
    }
    return blocks;
}
