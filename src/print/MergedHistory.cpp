/*
 * Reads the user's own history and the files of the shared folder as one. open collects the
 * sources, the private one first. run holds one record of each source at hand and gives out the
 * oldest, while lastPrints goes through the sources one after another and keeps the newest print
 * of each PO. Both set up new HistoryLines over each source's span, which keepToLastMatches
 * narrows to what the previous run gave out. Times are compared as seconds since the epoch, so
 * records written under different UTC offsets still sort together.
 */
#include "print/MergedHistory.h"

#include "print/HistoryLines.h"
#include "print/SharedHistory.h"
#include "sheet/SheetFileName.h"
#include "sheet/files/UniqueFd.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>

#include <limits>
#include <vector>

namespace {

QString fieldText(const HistoryEntry& e, const char* name) {
    return e.fields.value(QLatin1String(name)).toString();
}

} // namespace

Result<MergedHistory> MergedHistory::open(const PrintHistory& history, const OnNote& onNote) {
    const Result<HistoryScan> own = history.open();
    if (!own)
        return own.error();
    MergedHistory merged;
    merged.m_sources.push_back({own->m_fd, history.filePath(), {}, {}, {}, false});
    merged.m_places = history.filePath();
    const QString shared = history.sharedFolder();
    if (shared.isEmpty())
        return merged;
    // Added before the folder is read, so places() names it even when its files cannot be listed.
    merged.m_places += QStringLiteral("、") + shared;
    const auto files = SharedHistory(shared).sources(onNote);
    if (!files) {
        if (onNote)
            onNote(files.error().description);
        return merged;
    }
    for (const SharedHistory::Source& f : *files)
        merged.m_sources.push_back({f.fd, f.path, f.owner, {}, {}, false});
    return merged;
}

QString MergedHistory::places() const {
    return m_places;
}

// Each round gives out the head with the smallest time and refills that head alone, so one record
// per source is in memory. A read failure ends the run with its status, after the records already
// given out.
Status MergedHistory::run(const HistoryFilter& filter, const OnEntry& onEntry,
                          const OnNote& onNote) {
    struct Head {
        std::unique_ptr<HistoryLines> lines;
        HistoryEntry entry;
        bool has = false;
        // Carried over from record to record: one with an unreadable time keeps the value of the
        // one before it. At the start of a file there is none before, so such a record has the
        // lowest value and comes out first.
        qint64 seconds = std::numeric_limits<qint64>::min();
    };
    std::vector<Head> heads(size_t(m_sources.size()));
    const auto advance = [&](int i) -> Status {
        Head& h = heads[size_t(i)];
        const Source& source = m_sources[i];
        h.has = false;
        if (!h.lines)
            return Status::ok();
        const OnNote note = [&](const QString& text) {
            if (!onNote)
                return;
            onNote(source.owner.isEmpty() ? text
                                          : QStringLiteral("「%1」: %2")
                                                .arg(SheetFileName::displayed(source.path), text));
        };
        for (;;) {
            const Result<bool> got = h.lines->nextEntry(filter, h.entry, note);
            if (!got)
                return got.status();
            if (!*got)
                return Status::ok();
            // Only a shared file has an owner to compare with. The test comes after the filter, so
            // a foreign line the filter drops causes no note.
            if (!source.owner.isEmpty() && fieldText(h.entry, "user") != source.owner) {
                if (onNote)
                    onNote(SharedHistory::foreignLineNote({nullptr, source.path, source.owner},
                                                          h.entry.lineNumber));
                continue;
            }
            if (const auto s = secondsOf(fieldText(h.entry, "time")))
                h.seconds = *s;
            h.has = true;
            return Status::ok();
        }
    };
    for (int i = 0; i < m_sources.size(); ++i) {
        Source& source = m_sources[i];
        source.anyMatched = false;
        if (source.fd)
            heads[size_t(i)].lines =
                std::make_unique<HistoryLines>(source.fd->get(), source.path, source.span);
        if (Status s = advance(i); !s)
            return s;
    }
    // The lines given at the latest time so far, to know a line stored twice.
    qint64 lastSeconds = std::numeric_limits<qint64>::min();
    QList<QByteArray> atLastSecond;
    const bool several = m_sources.size() > 1;
    for (;;) {
        int next = -1;
        // The strict comparison leaves a tie to the lower index, and the private history is source
        // 0. Of a line stored in both places, the private copy is thus given out and the shared
        // one is met later as the repeat.
        for (int i = 0; i < int(heads.size()); ++i)
            if (heads[size_t(i)].has &&
                (next < 0 || heads[size_t(i)].seconds < heads[size_t(next)].seconds))
                next = i;
        if (next < 0)
            return Status::ok();
        Head& h = heads[size_t(next)];
        bool twice = false;
        // With a single source nothing is compared, and equal lines in it are all given out.
        if (several) {
            if (h.seconds != lastSeconds) {
                lastSeconds = h.seconds;
                atLastSecond.clear();
            }
            twice = atLastSecond.contains(h.entry.line);
            // A deep copy, because entry.line points into the reader's buffer, which the next
            // advance of this head may overwrite. For the same reason onEntry is called before
            // that advance.
            if (!twice)
                atLastSecond << QByteArray(h.entry.line.constData(), h.entry.line.size());
        }
        if (!twice) {
            Source& source = m_sources[next];
            if (!source.anyMatched)
                source.matched = {h.entry.offset, h.entry.end, h.entry.lineNumber};
            source.anyMatched = true;
            source.matched.to = h.entry.end;
            onEntry(h.entry);
        }
        if (Status s = advance(next); !s)
            return s;
    }
}

// A source that gave out nothing gets the span {0, 0, 1}, whose end of 0 makes the reader stop at
// once. Before any run that holds for every source, so this must follow a run.
void MergedHistory::keepToLastMatches() {
    for (Source& source : m_sources)
        source.span = source.anyMatched ? source.matched : HistorySpan{0, 0, 1};
}

Result<QHash<QString, MergedHistory::LastPrint>>
MergedHistory::lastPrints(const QStringList& poNumbers) const {
    QHash<QString, LastPrint> last;
    if (poNumbers.isEmpty())
        return last;
    // The numbers as UTF-8, to be compared with raw bytes of the file. The readers below only
    // borrow this set, so it must outlive them.
    QSet<QByteArray> quick;
    for (const QString& po : poNumbers)
        quick.insert(po.toUtf8());
    HistoryFilter filter;
    filter.poNumbers = poNumbers;
    for (const Source& source : m_sources) {
        if (!source.fd)
            continue;
        HistoryLines lines(source.fd->get(), source.path, source.span);
        lines.passOverOtherPOs(&quick);
        HistoryEntry e;
        for (;;) {
            const Result<bool> got = lines.nextEntry(filter, e, {});
            if (!got)
                return got.error();
            if (!*got)
                break;
            if (!e.fields.value(QLatin1String("job")).isDouble())
                continue;
            const QString user = fieldText(e, "user");
            if (!source.owner.isEmpty() && user != source.owner)
                continue;
            const auto seconds = secondsOf(fieldText(e, "time"));
            if (!seconds)
                continue;
            const QString po = fieldText(e, "po");
            // The sources are read in turn, so a record met later may be older, and the times
            // decide. At equal seconds the later one read wins; for a line stored in two files
            // that puts the same values in again.
            const auto found = last.constFind(po);
            if (found == last.constEnd() || found->seconds <= *seconds)
                last.insert(po, {*seconds, user, fieldText(e, "host"), fieldText(e, "printer")});
        }
    }
    return last;
}

std::optional<qint64> MergedHistory::secondsOf(const QString& text) {
    // Gives -1 at the first character that is not an ASCII digit. In a time or offset field that
    // fails the range checks below, and the text goes on to Qt. The caller has checked the length,
    // so at() stays inside the text.
    const auto digits = [&](qsizetype at, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (text.size() == 25 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' &&
        text.at(13) == u':' && text.at(16) == u':' &&
        (text.at(19) == u'+' || text.at(19) == u'-') && text.at(22) == u':') {
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        const int h = digits(11, 2), m = digits(14, 2), sec = digits(17, 2);
        const int oh = digits(20, 2), om = digits(23, 2);
        if (date.isValid() && h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 60 &&
            oh >= 0 && oh < 24 && om >= 0 && om < 60) {
            // For 2026-12-18T22:17:08+09:00 the offset is 32400. The time of day is 80228 seconds,
            // and taking the offset away leaves 47828, which is 13:17:08 UTC on that day.
            const qint64 offset = (text.at(19) == u'-' ? -1 : 1) * (oh * 3600 + om * 60);
            return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + h * 3600 +
                   m * 60 + sec - offset;
        }
    }
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toSecsSinceEpoch();
}
