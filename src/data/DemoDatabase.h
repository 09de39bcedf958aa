#pragma once

#include "shell/Result.h"

#include <QString>
#include <QStringList>

// SQLite databases with the two PO tables, for the demo and for tests.
namespace DemoDatabase {

// Every column of TBL_PO_H and TBL_PO_M, in table order.
const QStringList& headerColumns();
const QStringList& lineColumns();

// Creates an empty database file at path with both tables; fails if the file exists.
Status createSchema(const QString& path);

// Creates the demo database: several customers (one with an empty name), POs of
// 0, 1, 3, 20, 21 and 45 lines, lines stored out of order, NULLs in text and code
// columns, extracted and unextracted POs, issue dates over the last weeks.
Status create(const QString& path);

// Adds count POs of one customer (numbered from firstNumber) with linesPerPO lines
// each, in one transaction; for benchmarks and large-list tests.
Status addSyntheticPOs(const QString& path, int count, int linesPerPO, const QString& customerCode,
                       const QString& customerName, int firstNumber = 1);

} // namespace DemoDatabase
