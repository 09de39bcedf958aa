#pragma once

#include "shell/Connection.h"
#include "shell/RecordStream.h"
#include "shell/Recordset.h"

#include <QString>
#include <QVariant>

// The database layer: the few operations of a connection (Connection) and a query
// result (Recordset, RecordStream) the tool needs, over Qt SQL. It is the only code that
// touches Qt SQL drivers.

// A database value as text: NULL gives empty text; numbers keep their exact digits;
// a date or date-time value gives its date, "YYYY/MM/DD".
QString fieldText(const QVariant& v);
// A date column as text "YYYY/MM/DD": date and date-time values, and text that reads
// as a date (DateValue), its time of day dropped; anything else unchanged, NULL empty.
QString dateText(const QVariant& v);
