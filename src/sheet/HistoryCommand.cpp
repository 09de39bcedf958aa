/*
 * Parses the arguments into a HistoryFilter, reads the matching records from a PrintHistory and
 * prints them as stored JSON lines or as an aligned table. The records and the help go to out,
 * while notes, errors and the message for an empty result go to err, so redirected output holds
 * nothing but records. Table cells are made from the JSON fields by small formatting functions,
 * and TerminalWidth measures them so that Japanese and Latin text line up.
 */
#include "sheet/HistoryCommand.h"

#include "sheet/CommandLineDate.h"
#include "sheet/SheetFileName.h"
#include "shell/CommandLineText.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringView>

namespace {

// Also the exit code when no record matches; only a failed read gives kReadFailed.
constexpr int kDone = 0;
constexpr int kReadFailed = 1;

const QString kCommand = QStringLiteral("tavlo history");

// The command's texts, English and Japanese.
constexpr CommandLineText kHelp{
    "Usage: tavlo history [PO...] [--since YYYY/MM/DD] [--json]\n"
    "\n"
    "Shows the print history as a table, newest last: of the given POs (of all\n"
    "without), with local times.\n"
    "\n"
    "  --since DATE  only the records from that local day on (YYYY/MM/DD)\n"
    "  --json        the records as the JSON lines stored\n"
    "  --            the end of the options (for a PO number that starts with \"-\")\n"
    "  -h, --help    show this help and exit\n",
    "使い方: tavlo history [PO番号...] [--since YYYY/MM/DD] [--json]\n"
    "\n"
    "印刷履歴を、新しいものを最後に表で表示します。PO番号を指定するとそのPOの記録\n"
    "だけを、しなければすべてを表示します。日時は現地時刻です。\n"
    "\n"
    "  --since DATE  その日（YYYY/MM/DD）以降の記録だけを表示します\n"
    "  --json        記録を保存されているとおりの JSON の行で表示します\n"
    "  --            オプションの終わり（「-」で始まるPO番号のために）\n"
    "  -h, --help    この使い方を表示して終了します\n",
};
constexpr CommandLineText kSinceNeedsDate{"--since needs a date (YYYY/MM/DD)",
                                          "--since には日付（YYYY/MM/DD）を指定してください。"};
constexpr CommandLineText kNotADate{
    "'%1' is not a date; --since takes a date of the form YYYY/MM/DD (e.g. 2026/12/01)",
    "「%1」は日付ではありません。--since には YYYY/MM/DD の形の日付（例: 2026/12/01）を"
    "指定してください。",
};
constexpr CommandLineText kUnknownOption{"unknown option: %1", "不明なオプションです: %1"};
constexpr CommandLineText kUnreadable{"Cannot read the print history. Error %1: %2",
                                      "印刷履歴を読めません。エラー %1: %2"};
constexpr CommandLineText kNothingFound{"No print history matches (%1).",
                                        "該当する印刷履歴はありません（%1）。"};
// The order has to match the cells printTable puts in each row, since captions and values are
// paired by position alone.
constexpr CommandLineText kColumns[] = {
    {"Time", "日時"},  {"PO", "PO番号"},   {"Result", "結果"},   {"Printer", "プリンター"},
    {"Job", "ジョブ"}, {"Marked", "抽出"}, {"File", "ファイル"},
};
constexpr CommandLineText kMarked{"yes", "済"};
constexpr CommandLineText kResultOk{"ok", "成功"};
constexpr CommandLineText kResultError{"%1", "エラー %1"};

std::optional<QDate> parseDate(const QString& text) {
    return ParseCommandLineDate(text);
}

// True for characters that take two terminal columns, mainly CJK, Hangul, full-width forms and
// emoji. 日 (U+65E5) lies in 2e80–a4cf and is wide; half-width ｱ (U+FF71) lies just past ff60 and
// is not.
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
    case QJsonValue::Double:
        // Fifteen significant digits keep a number such as 1234567 written out; the default of six
        // would show 1.23457e+06.
        return QString::number(v.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects end here, and so does a key the record does not have, which
    // QJsonObject returns as undefined.
    default:
        return QStringLiteral("-");
    }
}

// Converts the stored ISO time to local time: "2026-12-01T00:30:00Z" shows as 2026/12/01 09:30:00
// in Japan. A value that does not parse is shown as stored, so a damaged record still gets its
// row.
QString timeCell(const QJsonValue& v) {
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!t.isValid())
        return cell(v);
    return t.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// The stored "ok" or error number, in the table's language.
QString resultCell(const QJsonValue& v) {
    const QString stored = v.toString();
    if (stored == QLatin1String("ok"))
        return kResultOk.text();
    bool number = false;
    // Only the success flag is used; the stored digits themselves go into the text. "12" becomes
    // "12" in English and "エラー 12" in Japanese, and anything that is not an integer is shown as it
    // is.
    stored.toLongLong(&number);
    return number ? kResultError.text().arg(stored) : cell(v);
}

// A stored false and a missing value look alike, both "-"; a value of another type is shown as
// stored.
QString markedCell(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool() ? kMarked.text() : QStringLiteral("-");
    return cell(v);
}

// Works in two passes, because a column's width is known only after all its cells are formatted.
// Rows are therefore held in memory until the last one is measured.
void printTable(const QVector<HistoryEntry>& entries, QTextStream& out) {
    QVector<QStringList> rows;
    QStringList header;
    for (const CommandLineText& column : kColumns)
        header << column.text();
    rows << header;
    for (const HistoryEntry& e : entries) {
        const QJsonObject& f = e.fields;
        rows << QStringList{timeCell(f.value(QLatin1String("time"))),
                            cell(f.value(QLatin1String("po"))),
                            resultCell(f.value(QLatin1String("result"))),
                            cell(f.value(QLatin1String("printer"))),
                            cell(f.value(QLatin1String("job"))),
                            markedCell(f.value(QLatin1String("marked"))),
                            cell(f.value(QLatin1String("file")))};
    }
    // The caption row is always there, so first() is valid even without entries, and the captions
    // count towards the widths.
    const qsizetype columns = rows.first().size();
    QVector<int> widths(columns, 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = qMax(widths[c], TerminalWidth(row[c]));
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < columns; ++c) {
            line += row[c];
            // Pads to the column's width plus a gap of two. In a column 9 wide, 成功 takes 4, so 9 -
            // 4 + 2 = 7 blanks follow. The last column gets none, which avoids trailing blanks.
            if (c + 1 < columns)
                line += QString(widths[c] - TerminalWidth(row[c]) + 2, QLatin1Char(' '));
        }
        out << line << '\n';
    }
}

} // namespace

// Counts terminal columns, not characters: "PO番号" is 1 + 1 + 2 + 2 = 6. Going through UCS-4 makes
// a surrogate pair count as one character.
int TerminalWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        const auto category = QChar::category(c);
        // Combining marks and format characters take no column of their own, so か followed by a
        // combining voiced mark stays 2 wide. The soft hyphen (U+00AD) is a format character but
        // is counted as one column.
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

// Takes the history from the caller, where RunHistoryCommand uses a default one. Arguments are
// handled from left to right and the first faulty one ends the command before anything is read.
int RunHistoryCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                          const PrintHistory& history) {
    HistoryFilter filter;
    bool json = false;
    // Turned off by "--"; from then on each argument is a PO number, even "--json" or a second
    // "--".
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options && IsHelpOption(a)) {
            out << kHelp.text();
            out.flush();
            return kDone;
        } else if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--json")) {
            json = true;
        } else if (options &&
                   (a == QLatin1String("--since") || a.startsWith(QLatin1String("--since=")))) {
            QString value;
            // Only the "--since=DATE" form contains "=", so this tells the two spellings apart.
            if (a.contains(QLatin1Char('='))) {
                value = a.section(QLatin1Char('='), 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like and steps past it: "--since
                // --json" tries "--json" as the date.
                value = args[++i];
            } else {
                return CommandLineUsageError(err, kCommand, kSinceNeedsDate.text());
            }
            // A repeated --since overwrites the earlier one, so the last date counts.
            filter.since = parseDate(value);
            if (!filter.since)
                return CommandLineUsageError(err, kCommand,
                                             kNotADate.text().arg(SheetFileName::displayed(value)));
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return CommandLineUsageError(err, kCommand,
                                         kUnknownOption.text().arg(SheetFileName::displayed(a)));
        } else {
            // A lone "-" also lands here, since the option test above asks for more than one
            // character.
            filter.poNumbers << a;
        }
    }

    const auto read = history.read(filter);
    if (!read) {
        // Both values are filled in by one arg call, so a "%1" inside the description is not taken
        // for a placeholder. That form takes strings, hence the converted number.
        err << kUnreadable.text().arg(QString::number(read.error().number),
                                      read.error().description)
            << '\n';
        err.flush();
        return kReadFailed;
    }
    for (const QString& note : read->notes)
        err << note << '\n';
    // JSON output uses the stored line, untouched by the table's formatting. With no match it
    // prints nothing at all; the message for that belongs to the table form.
    if (json) {
        for (const HistoryEntry& e : read->entries)
            out << QString::fromUtf8(e.line) << '\n';
    } else if (read->entries.isEmpty()) {
        err << kNothingFound.text().arg(history.filePath()) << '\n';
    } else {
        printTable(read->entries, out);
    }
    out.flush();
    err.flush();
    return kDone;
}
