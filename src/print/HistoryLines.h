#pragma once

#include "print/PrintHistory.h"
#include "shell/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

// The lines of one history file, read one at a time through its descriptor (held by
// the caller) from a span of it: only a chunk of the file and the line at hand are
// held, so memory stays the same whatever the file's size, and several files can be
// read side by side.
class HistoryLines {
public:
    HistoryLines(int fd, QString path, HistorySpan span = {});
    HistoryLines(const HistoryLines&) = delete;
    HistoryLines& operator=(const HistoryLines&) = delete;

    struct Line {
        QByteArrayView bytes; // without its newline; valid until the next call
        bool tooLong = false; // over HistoryScan::kMaxLine: bytes left empty
        qint64 offset = 0;    // where it starts in the file
        qint64 end = 0;       // where the next one starts
        int number = 0;       // 1-based, in the file
    };
    // The next line; false at the end of the span.
    Result<bool> next(Line& line);

    // The next line that is a record matching filter, parsed; the lines skipped on the
    // way as HistoryScan::run tells them. entry.line is valid until the next call.
    Result<bool> nextEntry(const HistoryFilter& filter, HistoryEntry& entry,
                           const HistoryScan::OnNote& onNote);

    // Lines naming a PO plainly ("po":"…" without escapes) outside these PO numbers
    // (UTF-8) are passed over before they are parsed: a look-up of a few POs in a long
    // history then parses only their lines. Such lines are passed over without a note
    // even when they would not parse. Not owned; null: every line is parsed.
    void passOverOtherPOs(const QSet<QByteArray>* poNumbers) { m_quickPOs = poNumbers; }

    const QString& path() const { return m_path; }

private:
    bool namesOtherPO(QByteArrayView line) const;

    int m_fd;
    QString m_path;
    qint64 m_to;
    QByteArray m_chunk;
    qint64 m_chunkAt = 0; // the file offset of m_chunk's first byte
    qsizetype m_used = 0; // bytes of m_chunk read into lines so far
    qsizetype m_size = 0; // bytes of m_chunk filled
    qint64 m_filePos;     // where the next read starts
    qint64 m_lineStart;
    bool m_atEnd = false;
    int m_number;
    QByteArray m_pending; // a line begun in an earlier chunk
    const QSet<QByteArray>* m_quickPOs = nullptr;
};
