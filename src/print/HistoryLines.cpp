/*
 * Cuts a span of a history file into lines and turns the wanted ones into parsed records. next
 * fills a chunk from the file and hands out views into it, or into m_pending when a line crosses
 * chunks. nextEntry calls it in a loop, dropping what it can by tests on the raw bytes before it
 * parses and filters. Lines and entries point into these buffers, so a caller must be done with
 * one before asking for the next. Offsets and line numbers are tracked on the way, so a later
 * reader can start at a line an earlier one found.
 */
#include "print/HistoryLines.h"

#include "sheet/files/SharedFolder.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 256 * 1024;

} // namespace

HistoryLines::HistoryLines(int fd, QString path, HistorySpan span)
    : m_fd(fd), m_path(std::move(path)), m_to(span.to), m_chunk(kChunk, Qt::Uninitialized),
      m_chunkAt(span.from), m_filePos(span.from), m_lineStart(span.from),
      m_number(span.firstLine - 1) {}

Result<bool> HistoryLines::next(Line& line) {
    m_pending.clear();
    bool tooLong = false;
    for (;;) {
        if (m_used == m_size) {
            if (m_atEnd)
                break;
            // A negative m_to means no bound, and reading goes on to the end of the file.
            // Otherwise the read is cut at m_to, where want becomes 0 even if the file has grown
            // since.
            qint64 want = kChunk;
            if (m_to >= 0)
                want = qMin(want, m_to - m_filePos);
            if (want <= 0) {
                m_atEnd = true;
                break;
            }
            // pread leaves the descriptor's own position alone, so several readers can share one
            // descriptor, each keeping its place in m_filePos.
            const ssize_t n = ::pread(m_fd, m_chunk.data(), size_t(want), m_filePos);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return Status::fail(errno,
                                    QStringLiteral("印刷履歴のファイル「%1」を読めません: %2")
                                        .arg(m_path, SharedFolder::errorText(errno)))
                    .error();
            if (n == 0) {
                m_atEnd = true;
                break;
            }
            m_chunkAt = m_filePos;
            m_filePos += n;
            m_used = 0;
            m_size = n;
        }
        const char* const base = m_chunk.constData();
        const char* p = base + m_used;
        const auto* newline =
            static_cast<const char*>(std::memchr(p, '\n', size_t(m_size - m_used)));
        const qsizetype piece = (newline ? newline : base + m_size) - p;
        m_used = newline ? newline + 1 - base : m_size;
        if (newline && m_pending.isEmpty() && !tooLong) {
            // The usual case: the whole line lies in the chunk, and is read where it lies.
            line.tooLong = piece > HistoryScan::kMaxLine;
            line.bytes = line.tooLong ? QByteArrayView() : QByteArrayView(p, piece);
        } else {
            // Past the limit the part kept so far is dropped, but the loop still runs on to the
            // newline, so the next line starts at the right byte and the numbering holds.
            if (!tooLong && m_pending.size() + piece > HistoryScan::kMaxLine) {
                tooLong = true;
                m_pending = QByteArray();
            }
            if (!tooLong)
                m_pending.append(p, piece);
            if (!newline)
                continue;
            line.tooLong = tooLong;
            line.bytes = m_pending;
        }
        line.offset = m_lineStart;
        // The offset just past the newline. Say a chunk starts at 262144 and a line begun at
        // 262000 has its newline at index 99: 144 bytes wait in m_pending, 99 are added, m_used is
        // 100, and end is 262244, the next line's offset.
        line.end = m_chunkAt + m_used;
        line.number = ++m_number;
        m_lineStart = line.end;
        return true;
    }
    // A last line without its newline.
    if (m_pending.isEmpty() && !tooLong)
        return false;
    line.tooLong = tooLong;
    line.bytes = m_pending;
    line.offset = m_lineStart;
    line.end = m_filePos;
    line.number = ++m_number;
    m_lineStart = m_filePos;
    return true;
}

// True only when the raw bytes settle it; a line without the key in exactly this spelling goes on
// to the parser. With 4711 wanted, a line holding "po":"4712" after a comma is passed over.
bool HistoryLines::namesOtherPO(QByteArrayView line) const {
    static constexpr QByteArrayView key = ",\"po\":\"";
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return false;
    const qsizetype from = at + key.size();
    const qsizetype quote = line.indexOf('"', from);
    if (quote < 0)
        return false;
    const QByteArrayView po = line.sliced(from, quote - from);
    // The value may be an escaped spelling of a wanted PO, or the quote found may itself be
    // escaped, so the bytes cannot be compared as they stand.
    if (po.contains('\\'))
        return false;
    return !m_quickPOs->contains(po.toByteArray());
}

Result<bool> HistoryLines::nextEntry(const HistoryFilter& filter, HistoryEntry& entry,
                                     const HistoryScan::OnNote& onNote) {
    const auto note = [&](const char* text, int number) {
        if (onNote)
            onNote(QString::fromUtf8(text).arg(number));
    };
    Line l;
    for (;;) {
        const Result<bool> got = next(l);
        if (!got || !*got)
            return got;
        if (l.tooLong) {
            note("印刷履歴の %1 行目は記録としては長すぎるため、飛ばしました。", l.number);
            continue;
        }
        if (l.bytes.isEmpty() || (m_quickPOs && namesOtherPO(l.bytes)))
            continue;
        // No copy: the line is parsed where it lies.
        const QByteArray bytes = QByteArray::fromRawData(l.bytes.data(), l.bytes.size());
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            note("印刷履歴の %1 行目は記録として読めないため、飛ばしました。", l.number);
            continue;
        }
        // Filled before the filters run, so after a false result entry may hold a record that was
        // turned down.
        entry = HistoryEntry{bytes, doc.object(), l.number, l.offset, l.end};
        const QJsonObject& fields = entry.fields;
        if (!filter.poNumbers.isEmpty() &&
            !filter.poNumbers.contains(fields.value(QLatin1String("po")).toString()))
            continue;
        if (filter.since) {
            const QDateTime t =
                QDateTime::fromString(fields.value(QLatin1String("time")).toString(), Qt::ISODate);
            if (!t.isValid()) {
                note("印刷履歴の %1 行目は日時が読めないため、飛ばしました。", l.number);
                continue;
            }
            // The day is the desktop's local one: with since at 2026-12-19, a record of
            // 2026-12-18T23:30:00+00:00 passes on a desktop at UTC+9, where it was already the
            // 19th.
            if (t.toLocalTime().date() < *filter.since)
                continue;
        }
        return true;
    }
}
