/*
 * Finds the values of one row by column name. The accessors all rest on indexOf, which searches
 * the shared name list; value() and text() answer a failed search with an empty result, field()
 * with an error.
 */
#include "data/PORow.h"

#include "shell/Database.h"

PORow::PORow(std::shared_ptr<const QStringList> names, QVector<QVariant> values)
    : m_names(std::move(names)), m_values(std::move(values)) {}

int PORow::indexOf(const QString& column) const {
    if (!m_names) {
        return -1;
    }
    for (int i = 0; i < m_names->size(); ++i) {
        // The first match wins, so of two columns with the same name only the left one can be
        // reached by name.
        if (m_names->at(i).compare(column, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool PORow::has(const QString& column) const {
    return indexOf(column) >= 0;
}

QVariant PORow::value(const QString& column) const {
    const int i = indexOf(column);
    // The position is checked against the values too, since the constructor does not require both
    // lists to be equally long.
    return i >= 0 && i < m_values.size() ? m_values.at(i) : QVariant();
}

QString PORow::text(const QString& column) const {
    return fieldText(value(column));
}

bool PORow::isNull(const QString& column) const {
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

Result<QVariant> PORow::field(const QString& column) const {
    const int i = indexOf(column);
    if (i < 0 || i >= m_values.size()) {
        return Error{ErrorCode::ColumnMissing,
                     QStringLiteral("列「%1」がありません。").arg(column)};
    }
    return m_values.at(i);
}

const QStringList& PORow::columnNames() const {
    static const QStringList none;
    return m_names ? *m_names : none;
}
