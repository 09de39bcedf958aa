#pragma once

#include "data/PORow.h"
#include "shell/Result.h"

#include <QString>
#include <QVariant>

#include <optional>

// Reads the columns of a PO for showing it. A column the row lacks reads as empty
// and a coded column that is no number as its stored text, so the rest of the PO
// still shows; the first of each fault is kept, to be reported once.
class ColumnReader {
public:
    // The column as text, NULL giving empty text.
    QString text(const PORow& row, const QString& column);
    // The stored value; invalid when the column is missing.
    QVariant value(const PORow& row, const QString& column);
    // The word of a coded column, or the column as text when the code has none.
    QString coded(const Result<QString>& word, const PORow& row, const QString& column);

    const std::optional<Error>& missingColumn() const { return m_missingColumn; }
    const std::optional<Error>& badCode() const { return m_badCode; }

private:
    std::optional<Error> m_missingColumn;
    std::optional<Error> m_badCode;
};
