#include "cli/HistoryCommand.h"

#include "cli/CommandLineDate.h"
#include "cli/CommandLineText.h"
#include "print/MergedHistory.h"
#include "sheet/SheetFileName.h"

#include "shell/MessageText.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

const QString kCommand = QStringLiteral("tavlo history");

// The command's texts, English and Japanese.
constexpr CommandLineText kHelp{
    "Usage: tavlo history [PO...] [--since YYYY/MM/DD] [--json]\n"
    "\n"
    "Shows the print history as a table, newest last: of the given POs (of all\n"
    "without), with local times and who printed where. With a shared history\n"
    "folder set (HISTORY SharedFolder), every desktop's records there as well.\n"
    "\n"
    "  --since DATE  only the records from that local day on (YYYY/MM/DD or\n"
    "                YYYY-MM-DD)\n"
    "  --json        the records as the JSON lines stored\n"
    "  --            the end of the options (for a PO number that starts with \"-\")\n"
    "  -h, --help    show this help and exit\n",
    "使い方: tavlo history [PO番号...] [--since YYYY/MM/DD] [--json]\n"
    "\n"
    "印刷履歴を、新しいものを最後に表で表示します。PO番号を指定するとそのPOの記録\n"
    "だけを、しなければすべてを表示します。日時は現地時刻で、だれがどの端末で印刷\n"
    "したかも示します。共有の印刷履歴フォルダ（HISTORY SharedFolder）が設定されて\n"
    "いれば、そこにある全端末の記録も合わせて表示します。\n"
    "\n"
    "  --since DATE  その日（YYYY/MM/DD か YYYY-MM-DD）以降の記録だけを\n"
    "                表示します\n"
    "  --json        記録を保存されているとおりの JSON の行で表示します\n"
    "  --            オプションの終わり（「-」で始まるPO番号のために）\n"
    "  -h, --help    この使い方を表示して終了します\n",
};
constexpr CommandLineText kSinceNeedsDate{
    "--since needs a date (YYYY/MM/DD or YYYY-MM-DD)",
    "--since には日付（YYYY/MM/DD か YYYY-MM-DD）を指定してください。"};
constexpr CommandLineText kUnreadable{"Cannot read the print history. Error %1: %2",
                                      "印刷履歴を読めません。エラー %1: %2"};
constexpr CommandLineText kNothingFound{"No print history matches (%1).",
                                        "該当する印刷履歴はありません（%1）。"};
constexpr CommandLineText kColumns[] = {
    {"Time", "日時"},   {"User@Host", "ユーザー@端末"}, {"PO", "PO番号"},
    {"Result", "結果"}, {"Printer", "プリンター"},      {"Job", "ジョブ"},
    {"Marked", "抽出"}, {"File", "ファイル"},
};
constexpr CommandLineText kMarked{"yes", "済"};
constexpr CommandLineText kResultOk{"ok", "成功"};
constexpr CommandLineText kResultError{"%1", "エラー %1"};
constexpr CommandLineText kUnmarked{"undone", "戻し"};

std::optional<QDate> parseDate(const QString& text) {
    return ParseCommandLineDate(text);
}

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115f) || c == 0x2329 || c == 0x232a ||
           (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f) || (c >= 0xac00 && c <= 0xd7a3) ||
           (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe10 && c <= 0xfe19) ||
           (c >= 0xfe30 && c <= 0xfe6f) || (c >= 0xff00 && c <= 0xff60) ||
           (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f) ||
           (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x2fffd) ||
           (c >= 0x30000 && c <= 0x3fffd);
}

// A stored value as a cell: text with its control characters shown, "-" for nothing.
QString cell(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: {
        const QString s = v.toString();
        return s.isEmpty() ? QStringLiteral("-") : SheetFileName::displayed(s);
    }
    case QJsonValue::Double: {
        // A job id is a whole number: written as one without the general conversion.
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QStringLiteral("-");
    }
}

// The local zone's offset at a moment, for one showing of the table. Asking the
// system costs a look at the zone file each time; a history's times come in order, and
// zones change their offset only on a quarter hour, so the last answer serves its
// quarter hour.
class LocalOffsets {
public:
    int at(qint64 secsSinceEpoch) {
        const qint64 q = secsSinceEpoch >= 0 ? secsSinceEpoch / 900 : (secsSinceEpoch - 899) / 900;
        if (q != m_quarter) {
            m_quarter = q;
            m_offset = QDateTime::fromSecsSinceEpoch(secsSinceEpoch).offsetFromUtc();
        }
        return m_offset;
    }

private:
    qint64 m_quarter = std::numeric_limits<qint64>::min();
    int m_offset = 0;
};

std::optional<qint64> secondsOf(const QString& text) {
    return MergedHistory::secondsOf(text);
}

QString timeCell(const QJsonValue& v, LocalOffsets& zone) {
    const std::optional<qint64> stored = secondsOf(v.toString());
    if (!stored)
        return cell(v);
    const qint64 secs = *stored;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs + zone.at(secs), Qt::UTC);
    const QDate d = local.date();
    const QTime h = local.time();
    return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             h.hour(), h.minute(), h.second());
}

// The stored "ok" or error number, in the table's language.
QString resultCell(const QJsonValue& v) {
    const QString stored = v.toString();
    if (stored == QLatin1String("ok"))
        return kResultOk.text();
    bool number = false;
    stored.toLongLong(&number);
    return number ? kResultError.text().arg(stored) : cell(v);
}

QString markedCell(const QJsonObject& f) {
    // A mark taken back from the result list.
    if (f.value(QLatin1String("unmarked")).toBool())
        return kUnmarked.text();
    const QJsonValue v = f.value(QLatin1String("marked"));
    if (v.isBool())
        return v.toBool() ? kMarked.text() : QStringLiteral("-");
    return cell(v);
}

// Who printed, and where: "user@host".
QString whoCell(const QJsonObject& f) {
    const QJsonValue user = f.value(QLatin1String("user"));
    const QJsonValue host = f.value(QLatin1String("host"));
    if (!user.isString() && !host.isString())
        return QStringLiteral("-");
    return SheetFileName::displayed(user.toString() + QLatin1Char('@') + host.toString());
}

// The widest a cell of each column gets; a longer value is cut with "…", so that no
// stored value (a PO number of 100,000 characters) can widen every row. The file
// keeps its end, where its name is.
constexpr int kCellWidths[] = {19, 40, 40, 12, 32, 12, 8, 80};
constexpr int kFileColumn = 7;
constexpr int kColumnCount = int(std::size(kCellWidths));

QString cutToWidth(const QString& text, int width, bool keepEnd) {
    if (TerminalWidth(text) <= width)
        return text;
    const QList<uint> chars = QStringView(text).toUcs4();
    QList<uint> kept;
    int used = 1; // the "…"
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const uint c = chars[keepEnd ? chars.size() - 1 - i : i];
        const int w = TerminalWidth(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
        if (used + w > width)
            break;
        used += w;
        kept << c;
    }
    if (keepEnd)
        std::reverse(kept.begin(), kept.end());
    const QString part =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
    return keepEnd ? QStringLiteral("…") + part : part + QStringLiteral("…");
}

using Row = std::array<QString, kColumnCount>;

constexpr int kTimeWidth = 19; // "yyyy/MM/dd HH:mm:ss"

// A time cell of the usual width is not made to be measured: the first scan only
// measures.
enum class Use { Measure, Write };

Row rowOf(const QJsonObject& f, Use use, LocalOffsets& zone) {
    const QJsonValue time = f.value(QLatin1String("time"));
    const bool plainTime = use == Use::Measure && secondsOf(time.toString()).has_value();
    Row row{plainTime ? QString() : timeCell(time, zone), whoCell(f),
            cell(f.value(QLatin1String("po"))),           resultCell(f.value(QLatin1String("result"))),
            cell(f.value(QLatin1String("printer"))),      cell(f.value(QLatin1String("job"))),
            markedCell(f), cell(f.value(QLatin1String("file")))};
    for (int c = 0; c < kColumnCount; ++c)
        row[size_t(c)] = cutToWidth(row[size_t(c)], kCellWidths[c], c == kFileColumn);
    return row;
}

// Output gathered into blocks, each written as it is.
class Blocks {
public:
    explicit Blocks(QTextStream& out) : m_out(out) {}
    ~Blocks() { flush(); }
    void add(QByteArrayView bytes) {
        m_block += bytes;
        if (m_block.size() >= 64 * 1024)
            flush();
    }
    void flush() {
        if (!m_block.isEmpty())
            CommandLineWriteUtf8(m_out, m_block);
        m_block.clear();
    }

private:
    QTextStream& m_out;
    QByteArray m_block;
};

// The table in two scans of the one opening, so that only the column widths are held:
// the first finds them (and where the matching lines lie), the second writes the rows.
Status printTable(MergedHistory& history, const HistoryFilter& filter, QTextStream& out,
                  QTextStream& err, bool& found) {
    Row header;
    for (int c = 0; c < kColumnCount; ++c)
        header[size_t(c)] = kColumns[c].text();
    std::array<int, kColumnCount> widths{};
    const auto widen = [&](const Row& row) {
        for (int c = 0; c < kColumnCount; ++c)
            widths[size_t(c)] = qMax(widths[size_t(c)], TerminalWidth(row[size_t(c)]));
    };
    widths[0] = kTimeWidth;
    LocalOffsets zone;
    widen(header);
    found = false;
    Status s = history.run(
        filter,
        [&](const HistoryEntry& e) {
            found = true;
            widen(rowOf(e.fields, Use::Measure, zone));
        },
        [&](const QString& note) { err << note << '\n'; });
    if (!s || !found)
        return s;
    history.keepToLastMatches();
    Blocks blocks(out);
    const auto write = [&](const Row& row) {
        QString line;
        for (int c = 0; c < kColumnCount; ++c) {
            line += row[size_t(c)];
            if (c + 1 < kColumnCount)
                line += QString(widths[size_t(c)] - TerminalWidth(row[size_t(c)]) + 2,
                                QLatin1Char(' '));
        }
        line += QLatin1Char('\n');
        blocks.add(line.toUtf8());
    };
    write(header);
    // Lines appended since the first scan are left out: the widths do not know them.
    return history.run(
        filter, [&](const HistoryEntry& e) { write(rowOf(e.fields, Use::Write, zone)); }, {});
}

} // namespace

QByteArray TerminalSafeJson(QByteArrayView line) {
    const bool plain = std::all_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
    if (plain)
        return line.toByteArray();
    const QString text = QString::fromUtf8(line);
    QString safe;
    safe.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += ch;
            safe += text.at(++i);
            escaped = false;
            continue;
        }
        const char32_t c = ch.unicode();
        if (IsSteeringCharacter(c)) {
            // In a string the same value, spelt out; between values only blanks belong.
            if (inString)
                safe += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                safe += QLatin1Char(' ');
            escaped = false;
            continue;
        }
        safe += ch;
        if (escaped)
            escaped = false;
        else if (inString && c == U'\\')
            escaped = true;
        else if (c == U'"')
            inString = !inString;
    }
    return safe.toUtf8();
}

int TerminalWidth(const QString& text) {
    int width = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        // Printable ASCII, most of a history, takes one column each.
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f) {
            ++width;
            continue;
        }
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(ch, text.at(++i));
        const auto category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            (category == QChar::Other_Format && c != 0x00ad) || c == 0x200b)
            continue;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

int RunHistoryCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    return RunHistoryCommandWith(args, out, err, PrintHistory());
}

int RunHistoryCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                          const PrintHistory& history) {
    HistoryFilter filter;
    bool json = false;
    bool options = true;
    CommandLineOptionsSeen seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options) {
            if (auto problem = seen.once(a))
                return CommandLineUsageError(err, kCommand, *problem);
        }
        if (options && IsHelpOption(a)) {
            return CommandLineHelp(out, kHelp);
        } else if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--json")) {
            json = true;
        } else if (options &&
                   (a == QLatin1String("--since") || a.startsWith(QLatin1String("--since=")))) {
            QString value;
            if (a.contains(QLatin1Char('='))) {
                value = a.section(QLatin1Char('='), 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return CommandLineUsageError(err, kCommand, kSinceNeedsDate.text());
            }
            filter.since = parseDate(value);
            if (!filter.since)
                return CommandLineUsageError(
                    err, kCommand,
                    kCommandLineNotADate.text().arg(SheetFileName::displayed(value),
                                                    QStringLiteral("--since")));
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return CommandLineUsageError(err, kCommand,
                                         CommandLineUnknownOption(SheetFileName::displayed(a)));
        } else {
            filter.poNumbers << a;
        }
    }

    const auto notes = [&](const QString& note) { err << note << '\n'; };
    Result<MergedHistory> merged = MergedHistory::open(history, notes);
    Status read = merged.status();
    bool found = false;
    if (merged && json) {
        const bool terminal = CommandLineIsTerminal(out);
        Blocks blocks(out);
        read = merged.value().run(
            filter,
            [&](const HistoryEntry& e) {
                found = true;
                blocks.add(terminal ? TerminalSafeJson(e.line) : QByteArray(e.line));
                blocks.add("\n");
            },
            notes);
    } else if (merged) {
        read = printTable(merged.value(), filter, out, err, found);
    }
    if (!read) {
        out.flush();
        err << kUnreadable.text().arg(QString::number(read.error().number),
                                      read.error().description)
            << '\n';
        err.flush();
        return kCommandLineFailedExit;
    }
    if (!found && !json)
        err << kNothingFound.text().arg(merged->places()) << '\n';
    out.flush();
    err.flush();
    return kCommandLineDoneExit;
}
