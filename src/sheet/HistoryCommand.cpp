#include "HistoryCommand.h"

#include "CommandLineDate.h"
#include "SheetFileName.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringView>

namespace {

constexpr int kDone = 0;
constexpr int kReadFailed = 1;
constexpr int kUsage = 2;

int usage(QTextStream& err, const QString& problem) {
    if (!problem.isEmpty())
        err << problem << '\n';
    err << QStringLiteral("使い方: tavlo history [PO番号...] [--since YYYY/MM/DD] [--json]\n"
                          "  --since  その日（YYYY/MM/DD）以降の記録だけを表示します\n"
                          "  --json   記録を保存されているとおりの JSON の行で表示します\n");
    err.flush();
    return kUsage;
}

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
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QStringLiteral("-");
    }
}

QString timeCell(const QJsonValue& v) {
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!t.isValid())
        return cell(v);
    return t.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString markedCell(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool() ? QStringLiteral("済") : QStringLiteral("-");
    return cell(v);
}

void printTable(const QVector<HistoryEntry>& entries, QTextStream& out) {
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("日時"),    QStringLiteral("PO番号"),
                        QStringLiteral("結果"),    QStringLiteral("プリンター"),
                        QStringLiteral("ジョブ"),  QStringLiteral("抽出"),
                        QStringLiteral("ファイル")};
    for (const HistoryEntry& e : entries) {
        const QJsonObject& f = e.fields;
        rows << QStringList{
            timeCell(f.value(QLatin1String("time"))), cell(f.value(QLatin1String("po"))),
            cell(f.value(QLatin1String("result"))),   cell(f.value(QLatin1String("printer"))),
            cell(f.value(QLatin1String("job"))),      markedCell(f.value(QLatin1String("marked"))),
            cell(f.value(QLatin1String("file")))};
    }
    const qsizetype columns = rows.first().size();
    QVector<int> widths(columns, 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = qMax(widths[c], TerminalWidth(row[c]));
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < columns; ++c) {
            line += row[c];
            if (c + 1 < columns)
                line += QString(widths[c] - TerminalWidth(row[c]) + 2, QLatin1Char(' '));
        }
        out << line << '\n';
    }
}

} // namespace

int TerminalWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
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
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options && a == QLatin1String("--")) {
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
                return usage(err,
                             QStringLiteral("--since には日付（YYYY/MM/DD）を指定してください。"));
            }
            filter.since = parseDate(value);
            if (!filter.since)
                return usage(err, QStringLiteral("「%1」は日付ではありません。--since には "
                                                 "YYYY/MM/DD の形の日付（例: 2026/12/01）を"
                                                 "指定してください。")
                                      .arg(SheetFileName::displayed(value)));
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usage(
                err, QStringLiteral("不明なオプションです: %1").arg(SheetFileName::displayed(a)));
        } else {
            filter.poNumbers << a;
        }
    }

    const auto read = history.read(filter);
    if (!read) {
        err << QStringLiteral("印刷履歴を読めません。エラー %1: %2\n")
                   .arg(QString::number(read.error().number), read.error().description);
        err.flush();
        return kReadFailed;
    }
    for (const QString& note : read->notes)
        err << note << '\n';
    if (json) {
        for (const HistoryEntry& e : read->entries)
            out << QString::fromUtf8(e.line) << '\n';
    } else if (read->entries.isEmpty()) {
        err << QStringLiteral("該当する印刷履歴はありません（%1）。\n").arg(history.filePath());
    } else {
        printTable(read->entries, out);
    }
    out.flush();
    err.flush();
    return kDone;
}
