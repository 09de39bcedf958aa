#pragma once

#include "sheet/PrintReport.h"
#include "shell/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class UniqueFd;

// What one PO's step of a print pass did, as the history records it. Filled in by the
// caller after the sheet was made, printed and marked, or after the step failed: the
// fields say how far it got, error what stopped it.
struct PrintRecord {
    QString poNumber;
    // The sheet file this step saved; empty when it saved none (a failure before
    // the save, or a step that only marked). Its sha256 is recorded.
    QString savedSheet;
    // The CUPS queue the sheet was sent to and the job it became; empty and none
    // when it was not to be printed, a queue without job when printing failed.
    QString printerQueue;
    std::optional<int> jobId;
    // Why the saved sheet went to no printer; the message says it.
    PrintReport::PrintSkip printSkipped = PrintReport::PrintSkip::None;
    // A PDF kept of the sheet; empty when none.
    QString pdfPath;
    // 伝票抽出 was set by this step.
    bool marked = false;
    // Why a run that marks left the PO alone (held by another run, or extracted
    // already); the message says how long it waited.
    PrintReport::Skip skipped = PrintReport::Skip::None;
    int waitedSeconds = 0;
    // 伝票抽出 was set back to 0 from the result list (a record of its own, without
    // sheet or print).
    bool unmarked = false;
    std::optional<Error> error;
};

// A line of the history that could be read back.
struct HistoryEntry {
    QByteArray line; // as stored, without its newline
    QJsonObject fields;
    int lineNumber = 0; // 1-based, in the file
    qint64 offset = 0;  // where the line starts in the file
    qint64 end = 0;     // where the next one starts
};

struct HistoryFilter {
    QStringList poNumbers;      // empty: every PO
    std::optional<QDate> since; // the local date of `time` on or after it
};

// The part of the history a scan reads: from offset from (the start of line number
// firstLine) to offset to, -1 the end of the file as it is then.
struct HistorySpan {
    qint64 from = 0;
    qint64 to = -1;
    int firstLine = 1;
};

// One opening of the history, read line by line as often as asked: nothing but the
// line at hand is held, so memory stays the same whatever the file's size. Copies
// share the opening.
class HistoryScan {
public:
    using Span = HistorySpan;
    // A matching line; its line is valid during the call only.
    using OnEntry = std::function<void(const HistoryEntry& entry)>;
    // A line skipped, in Japanese.
    using OnNote = std::function<void(const QString& note)>;

    // The lines that match, in the file's order, to onEntry. A line that is not a JSON
    // object (torn by a full disk, edited by hand) or longer than any record the tool
    // writes is skipped with a note, as is one whose time cannot be read when since is
    // given.
    Status run(const HistoryFilter& filter, const OnEntry& onEntry, const OnNote& onNote,
               Span span = {}) const;

    // Longer lines are no record of the tool's (a 100,000-character PO number makes a
    // line of some 600 kB), and are passed over without being held.
    static constexpr qsizetype kMaxLine = 4 * 1024 * 1024;

private:
    friend class PrintHistory;
    friend class MergedHistory;
    HistoryScan(std::shared_ptr<UniqueFd> fd, QString path);
    std::shared_ptr<UniqueFd> m_fd; // null: no history yet
    QString m_path;
};

struct HistoryRead {
    QVector<HistoryEntry> entries; // in the file's order, the newest last
    QStringList notes;             // lines skipped, in Japanese
};

// The user's record of every sheet made, printed or marked: one JSON line per PO step
// in $XDG_STATE_HOME/tavlo/history.jsonl (~/.local/state/tavlo/ by default), appended
// by every process of the tool. The fields, in this order:
//   time     local time with its offset, "2026-12-18T22:17:08+09:00"
//   user     the login name; host  the machine's name
//   po       the PO number; file  the saved sheet's path ("" when none was saved)
//   sha256   of the saved sheet's bytes, lowercase hex; null when none was saved
//   printer  the queue name, "" when not printed; job  the CUPS job id or null
//   pdf      the kept PDF's path or null; marked  true when 伝票抽出 was set
//   skipped  null, or why a run that marks left the PO alone: "held" (another run held
//            it for the whole wait) or "extracted" (it was extracted already)
//   unmarked true, only on the line of a mark taken back (伝票抽出 set to 0)
//   result   "ok", or the error's number as a decimal string ("9105", "13"): a string
//            either way, so that the field has one type
//   message  what was done and what failed, in Japanese; control characters as U+XXXX
//
// Each line reaches the file in one write(2) on a descriptor opened with O_APPEND, so
// lines of processes writing at once never interleave. The folder is made 0700, the
// file 0600; a link or anything but a regular file of the user's at the file's name is
// refused, never followed.
class PrintHistory {
public:
    // The default place, with the shared history folder the settings name.
    PrintHistory();
    // A history in folder, with sharedFolder's record of the office (none: empty).
    explicit PrintHistory(QString folder, QString sharedFolder = {});

    // $XDG_STATE_HOME/tavlo when that is an absolute path, else ~/.local/state/tavlo.
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    QString filePath() const;
    // The office's shared history folder (SharedHistory); empty: none.
    QString sharedFolder() const { return m_sharedFolder; }

    // Appends the record's line, and the same line to the desktop's own file in the
    // shared folder when there is one. A history that cannot be written never stops a
    // print, and is told once per process (each of the two files): the first failure comes back
    // (for the caller to show, e.g. under unwritableLead()), every later one is swallowed and
    // returns ok.
    Status append(const PrintRecord& record) const;

    // What the history keeps of a PO's report: the sheet saved, the queue it was sent
    // to (its name, whether or not the job was taken), the job, the PDF kept beside
    // the sheet, the mark and the failure.
    static PrintRecord recordOf(const PrintReport& report);

    // The line of a record at the given time, without its newline; sha256 is read
    // from savedSheet now.
    static QByteArray lineFor(const PrintRecord& record, const QDateTime& time);

    // The history opened for scans; a missing file is an empty history.
    Result<HistoryScan> open() const;

    // Every line that matches, with the notes of HistoryScan::run, held in memory: for
    // a history known to be small.
    Result<HistoryRead> read(const HistoryFilter& filter = {}) const;

    // The lead line for showing append's failure.
    static QString unwritableLead();

    // Lets the next failure be told again, for tests.
    static void resetReportedForTesting();

private:
    QString m_folder;
    QString m_sharedFolder;
};
