/*
 * Gathers one PO's records from a print history as rows for display, the newest first. The
 * history's scan hands over matching entries one by one, rowOf() turns each into a row, and the
 * rows are sorted at the end.
 */
#include "print/PrintRecords.h"

#include <QJsonValue>

#include <algorithm>

namespace {

// A key that is missing or of another type gives an empty text or false, so an incomplete record
// still becomes a row.
PrintRecordRow rowOf(const QJsonObject& f) {
    const auto text = [&f](const char* key) { return f.value(QLatin1String(key)).toString(); };
    PrintRecordRow r;
    r.time = text("time");
    r.when = QDateTime::fromString(r.time, Qt::ISODate);
    r.user = text("user");
    r.host = text("host");
    r.printer = text("printer");
    const QJsonValue job = f.value(QLatin1String("job"));
    // Checked so that a record without a job number keeps an empty job and does not show job 0.
    if (job.isDouble())
        r.job = qint64(job.toDouble());
    r.result = text("result");
    r.pdf = text("pdf");
    r.file = text("file");
    r.marked = f.value(QLatin1String("marked")).toBool();
    r.unmarked = f.value(QLatin1String("unmarked")).toBool();
    r.message = text("message");
    return r;
}

// The newest first; a time that cannot be read sorts after every other.
void newestFirst(QVector<PrintRecordRow>& rows) {
    // Reversing first lets the stable sort keep the later of two equal times in front: A and B at
    // 10:00 followed by an unreadable C become C, B, A and then B, A, C.
    std::reverse(rows.begin(), rows.end());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PrintRecordRow& a, const PrintRecordRow& b) {
                         if (a.when.isValid() != b.when.isValid())
                             return a.when.isValid();
                         // Two unreadable times compare as equal, which keeps the ordering
                         // consistent, as the sort requires.
                         return a.when.isValid() && a.when > b.when;
                     });
}

} // namespace

QString PrintRecordRow::who() const {
    if (user.isEmpty())
        return host;
    if (host.isEmpty())
        return user;
    return user + QLatin1Char('@') + host;
}

Result<PrintRecords> PrintRecordsOf(const QString& poNumber, const PrintHistory& history) {
    const Result<HistoryScan> scan = history.open();
    if (!scan)
        return scan.error();
    PrintRecords out;
    HistoryFilter filter;
    filter.poNumbers = QStringList{poNumber};
    // Lines passed over become notes and do not fail the reading; if the scan itself fails, the
    // rows gathered so far are dropped.
    const Status read = scan->run(
        filter, [&out](const HistoryEntry& e) { out.rows.push_back(rowOf(e.fields)); },
        [&out](const QString& note) { out.notes << note; });
    if (!read)
        return read.error();
    newestFirst(out.rows);
    return out;
}

Result<PrintRecords> PrintRecordsOf(const QString& poNumber) {
    return PrintRecordsOf(poNumber, PrintHistory());
}
