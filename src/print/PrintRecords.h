#pragma once

#include "print/PrintHistory.h"
#include "shell/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One record of a PO's print history, as the windows show it.
struct PrintRecordRow {
    QDateTime when; // invalid when the stored time cannot be read
    QString time;   // as stored
    QString user;   // the login name; empty when the record has none
    QString host;   // the machine's name; empty when the record has none
    QString printer;
    std::optional<qint64> job;
    QString result; // "ok", or the error's number
    QString pdf;
    QString file;
    bool marked = false;
    bool unmarked = false;
    QString message;

    // "user@host", or what of the two the record has.
    QString who() const;
};

struct PrintRecords {
    QVector<PrintRecordRow> rows; // the newest first
    QStringList notes;            // lines passed over, in Japanese
};

// The records of one PO: the one way the windows read them, from every history the
// tool keeps (the user's own, PrintHistory). The history is read line by line, and
// only the PO's records are kept, so a long history costs its reading, not its size
// in memory. Records with the same time keep the history's order, the later first.
Result<PrintRecords> PrintRecordsOf(const QString& poNumber);

// The same from one history.
Result<PrintRecords> PrintRecordsOf(const QString& poNumber, const PrintHistory& history);
