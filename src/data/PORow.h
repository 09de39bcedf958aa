#pragma once

#include "shell/Result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <memory>

// One row read by column name. Names match without regard to letter case, since
// some servers fold unquoted names; the values are the database's own (NULL kept).
class PORow {
public:
    PORow() = default;
    PORow(std::shared_ptr<const QStringList> names, QVector<QVariant> values);

    bool isEmpty() const { return m_values.isEmpty(); }
    bool has(const QString& column) const;
    // The stored value; a missing column gives an invalid QVariant (use has()).
    QVariant value(const QString& column) const;
    // The value as text, NULL giving empty text.
    QString text(const QString& column) const;
    bool isNull(const QString& column) const;
    // Checked access: a missing column is an error naming it.
    Result<QVariant> field(const QString& column) const;

    const QStringList& columnNames() const;
    const QVector<QVariant>& values() const { return m_values; }

private:
    int indexOf(const QString& column) const;
    std::shared_ptr<const QStringList> m_names;
    QVector<QVariant> m_values;
};

// One row of TBL_PO_H.
class POHeader : public PORow {
public:
    using PORow::PORow;
    POHeader() = default;
    explicit POHeader(PORow r) : PORow(std::move(r)) {}
};

// One row of TBL_PO_M.
class POLine : public PORow {
public:
    // The columns that describe the item, in the order the detail window's grid and
    // the sheet's line cells show them.
    static constexpr std::array<const char*, 7> kItemColumns = {
        "商品CD", "品名1", "品名2", "客先商品CD", "数量", "下代", "上代"};

    using PORow::PORow;
    POLine() = default;
    explicit POLine(PORow r) : PORow(std::move(r)) {}
};
