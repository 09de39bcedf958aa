/*
 * Builds database rows in memory from a map of column names and values, so that tests of the sheet
 * code can state just the columns they care about.
 */
#pragma once

#include "data/DemoDatabase.h"
#include "data/PORow.h"

#include <QVariantMap>

#include <memory>

// Header and line rows with every column of the tables, NULL unless given.
inline PORow rowOf(const QStringList& columns, const QVariantMap& values) {
    auto names = std::make_shared<const QStringList>(columns);
    QVector<QVariant> v(columns.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const qsizetype i = columns.indexOf(it.key());
        // A misspelt column stops a debug build here instead of indexing the row at -1.
        Q_ASSERT_X(i >= 0, "rowOf", qPrintable(it.key()));
        v[i] = it.value();
    }
    return PORow(names, v);
}
inline POHeader headerOf(const QVariantMap& values) {
    return POHeader(rowOf(DemoDatabase::headerColumns(), values));
}
inline POLine lineOf(const QVariantMap& values) {
    return POLine(rowOf(DemoDatabase::lineColumns(), values));
}
