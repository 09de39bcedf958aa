/*
 * Reads columns for display and gives a result even on a fault. text() and the fallback of coded()
 * go through value(), and the reader remembers faults across rows.
 */
#include "detail/ColumnReader.h"

#include "shell/Database.h"

QString ColumnReader::text(const PORow& row, const QString& column) {
    return fieldText(value(row, column));
}

QVariant ColumnReader::value(const PORow& row, const QString& column) {
    const Result<QVariant> v = row.field(column);
    if (!v) {
        // Later faults leave the first one in place.
        if (!m_missingColumn) {
            m_missingColumn = v.error();
        }
        return QVariant();
    }
    return *v;
}

QString ColumnReader::coded(const Result<QString>& word, const PORow& row, const QString& column) {
    if (word) {
        return *word;
    }
    if (!m_badCode) {
        m_badCode = word.error();
    }
    return text(row, column);
}
