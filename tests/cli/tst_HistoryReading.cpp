/*
 * Runs the history reader and the history command over real files in a temporary folder, so the
 * user's own history is not involved. init names a new state folder for each test and each data
 * row; a test then fills the history with exact bytes (writeHistory) or through
 * PrintHistory::append, runs the command on string streams, and checks exit status, output and
 * errors apart. The expected messages are Japanese, which is why initTestCase sets the language
 * before anything else runs.
 */
#include "TimeZoneScope.h"
#include "cli/CommandLineText.h"
#include "cli/HistoryCommand.h"
#include "print/PrintHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Lets the enum be a column of a test table. The macro has to stand outside any namespace and
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(PrintReport::PrintSkip)

namespace {

// One history line as compact JSON, without its newline: the caller adds it, or leaves it out to
// make an unfinished last line. Only the PO number and the file vary; a file left out is stored as
// an empty string.
QByteArray record(const QString& po, const QString& file = QString()) {
    return QJsonDocument(QJsonObject{{"time", "2026-12-01T10:00:00+09:00"},
                                     {"po", po},
                                     {"file", file},
                                     {"printer", "TavloPDF"},
                                     {"job", 7},
                                     {"marked", true},
                                     {"result", "ok"}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Reading the history back as it streams, and what `tavlo history` makes of it: lines
// of any length across the reader's blocks, values too long for a table, values that
// would steer a terminal, the table and the stored lines of records the tool wrote, a
// wrong command line and a history it may not read.
class HistoryReadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Only a path until writeHistory or PrintHistory::append puts something there; a test that
    // does neither runs without a history file.
    QString m_state;

    QString historyFile() const { return m_state + QStringLiteral("/tavlo/history.jsonl"); }
    // Replaces the whole history with these bytes, so a test can also store lines the tool would
    // not write. False when the file cannot be opened, written in full or given its mode.
    bool writeHistory(const QByteArray& bytes) const {
        QDir().mkpath(m_state + QStringLiteral("/tavlo"));
        QFile f(historyFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
        f.close();
        // The mode is set outright, since the one a new file gets depends on the umask of whoever
        // runs the tests.
        return ::chmod(QFile::encodeName(historyFile()).constData(), 0600) == 0;
    }
    // Sheets lie in m_dir beside the state folders, not inside them, so a second call with the
    // same name replaces the first file.
    QString sheetFile(const QString& name, const QByteArray& bytes) const {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }
    struct Ran {
        int code;
        QString out, err;
    };
    // Runs the command on the current test's history. The streams write straight into r's strings,
    // so r has to be declared before them.
    Ran command(const QStringList& args) const {
        Ran r{0, {}, {}};
        QTextStream o(&r.out), e(&r.err);
        r.code =
            RunHistoryCommandWith(args, o, e, PrintHistory(m_state + QStringLiteral("/tavlo")));
        return r;
    }

private slots:
    void initTestCase() {
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        QVERIFY(m_dir.isValid());
    }
    void init() {
        // Counts on through all tests and data rows (state-1, state-2, ...), so no row sees the
        // history of an earlier one.
        static int serial = 0;
        m_state = m_dir.filePath(QStringLiteral("state-%1").arg(++serial));
    }

    // Lines shorter and longer than the reader's block, one across many blocks, one
    // longer than any record (skipped with a note, not held), a last one without its
    // newline: each read whole, numbered, and placed where it lies in the file; a
    // span reads just its part.
    void linesOfAnyLengthAreReadWhole() {
        QByteArray file;
        QList<QByteArray> kept;
        // Builds the file and the list of lines expected back side by side; keep is false for a
        // line the reader has to skip.
        const auto add = [&](const QByteArray& line, bool keep) {
            file += line + '\n';
            if (keep)
                kept << line;
        };
        for (int i = 0; i < 3000; ++i)
            add(record(QStringLiteral("S%1").arg(i)), true);
        add(record(QStringLiteral("WIDE"), QString(700 * 1024, QLatin1Char('f'))), true);
        // Ten bytes over the limit, and no JSON either: the note expected below names the length
        // as the reason for skipping it.
        add(QByteArray(HistoryScan::kMaxLine + 10, 'x'), false);
        add(record(QStringLiteral("AFTER")), true);
        file += record(QStringLiteral("LAST")); // no newline
        kept << record(QStringLiteral("LAST"));
        QVERIFY(writeHistory(file));

        const auto scan = PrintHistory(m_state + QStringLiteral("/tavlo")).open();
        QVERIFY(scan);
        QList<QByteArray> lines;
        QList<HistoryEntry> entries;
        QStringList notes;
        QVERIFY(scan->run(
            {},
            [&](const HistoryEntry& e) {
                // The bytes are copied and the entry is kept with its line emptied, so nothing
                // held after the callback refers to the reader's memory.
                lines << QByteArray(e.line.constData(), e.line.size());
                HistoryEntry k = e;
                k.line = {};
                entries << k;
            },
            [&](const QString& n) { notes << n; }));
        QCOMPARE(lines.size(), kept.size());
        QVERIFY(lines == kept);
        QCOMPARE(notes, QStringList{QStringLiteral(
                            "印刷履歴の 3002 行目は記録としては長すぎるため、飛ばしました。")});
        QCOMPARE(entries[3000].lineNumber, 3001);
        QCOMPARE(entries[3001].lineNumber, 3003);
        // offset and end have to cut the same record out of the original bytes; trimmed drops a
        // newline if the range includes one.
        for (qsizetype i = 0; i < entries.size(); ++i)
            QCOMPARE(file.mid(entries[i].offset, entries[i].end - entries[i].offset).trimmed(),
                     kept[i]);

        // The span carries its first line's number because a reader starting in the middle of the
        // file cannot count the lines before it. It runs from S2999 to the end of AFTER, so the
        // overlong line lies inside and LAST outside.
        const HistorySpan span{entries[2999].offset, entries[3001].end, entries[2999].lineNumber};
        QStringList pos;
        // The same scan runs a second time, now without a callback for notes: the overlong line is
        // passed over silently, yet AFTER keeps its number 3003.
        QVERIFY(scan->run(
            {},
            [&](const HistoryEntry& e) {
                pos << e.fields["po"].toString() + "@" + QString::number(e.lineNumber);
            },
            {}, span));
        QCOMPARE(pos, (QStringList{"S2999@3000", "WIDE@3001", "AFTER@3003"}));
    }

    // A table row is never wider than its columns' limits: a long PO number or file is
    // cut with "…" (the file keeps its name's end), while --json gives the line whole.
    void theTableCutsLongValuesAndJsonKeepsThem() {
        const QString longPO = QString(100000, QLatin1Char('7'));
        const QString longFile = QStringLiteral("/srv/") + QString(300, QLatin1Char('d')) +
                                 QStringLiteral("/全角の名前.xls");
        const QByteArray lines = record(QStringLiteral("P1")) + '\n' + record(longPO, longFile) +
                                 '\n' + record(QStringLiteral("発注ＡＢ")) + '\n';
        QVERIFY(writeHistory(lines));
        const Ran table = command({});
        QCOMPARE(table.code, 0);
        QVERIFY2(table.err.isEmpty(), qPrintable(table.err));
        const QStringList rows = table.out.split('\n', Qt::SkipEmptyParts);
        // The heading and one row for each of the three records, so rows[2] is the one with the
        // long values.
        QCOMPARE(rows.size(), 4);
        for (const QString& row : rows)
            QVERIFY2(TerminalWidth(row) <= 19 + 40 + 12 + 32 + 12 + 8 + 80 + 12,
                     qPrintable(row.left(300)));
        // 39 digits and the ellipsis fill the 40 allowed for a PO number, and two blanks end the
        // column.
        QVERIFY2(rows[2].contains(QString(39, QLatin1Char('7')) + QStringLiteral("…  ")),
                 qPrintable(rows[2]));
        QVERIFY2(rows[2].endsWith(QStringLiteral("dd/全角の名前.xls")), qPrintable(rows[2]));
        // The ellipsis is followed by the folder's d's, so the cut took the start of the path,
        // "/srv/" included.
        QVERIFY2(rows[2].contains(QStringLiteral("…d")), qPrintable(rows[2]));
        // The short rows line up with the cut one.
        QCOMPARE(rows[1].indexOf(QStringLiteral("ok")), rows[2].indexOf(QStringLiteral("ok")));

        const Ran json = command({"--json"});
        QCOMPARE(json.code, 0);
        // The trailing newline and the 100,000 digits are part of the comparison: --json neither
        // cuts nor reformats a line.
        QCOMPARE(json.out.toUtf8(), lines);
    }

    // On a terminal a stored value cannot steer it: what Displayed shows as U+XXXX is
    // written as JSON's own \uXXXX in strings (the same value), as a blank between
    // values; plain lines pass unchanged.
    void terminalSafeJson_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("{\"po\":\"A1\",\"job\":3}")
                               << QByteArray("{\"po\":\"A1\",\"job\":3}");
        // U+009B is the one-character form of ESC [ and U+202E reverses the writing direction.
        // Each goes in as UTF-8 bytes and comes out as six ASCII characters.
        QTest::newRow("CSI and bidi override in a value")
            << QString::fromUtf8("{\"po\":\"A\u009b2J\u202eB\"}").toUtf8()
            << QByteArray("{\"po\":\"A\\u009b2J\\u202eB\"}");
        QTest::newRow("kanji stay")
            << QByteArray("{\"po\":\"発注\"}") << QByteArray("{\"po\":\"発注\"}");
        // The quote after the backslash belongs to the value, so U+2028 is still inside the string
        // and becomes an escape. Taking that quote for the end would turn it into a blank and
        // change the value.
        QTest::newRow("an escaped quote does not end the string")
            << QString::fromUtf8("{\"m\":\"a\\\"\u2028\"}").toUtf8()
            << QByteArray("{\"m\":\"a\\\"\\u2028\"}");
        // Outside a string an escape would not be JSON, whereas a blank may stand wherever a
        // carriage return may.
        QTest::newRow("a carriage return between values")
            << QByteArray("{\"po\":\"A\",\r\"job\":1}") << QByteArray("{\"po\":\"A\", \"job\":1}");
    }
    void terminalSafeJson() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, shown);
        QCOMPARE(TerminalSafeJson(line), shown);
        // Still JSON, and the same values.
        QCOMPARE(QJsonDocument::fromJson(TerminalSafeJson(line)), QJsonDocument::fromJson(line));
    }

    void anOptionGivenTwiceIsRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--json") << QStringList{"--json", "--json"};
        // The two spellings, with a separate word and with "=", count as the same option.
        QTest::newRow("--since") << QStringList{"--since", "2026/12/01", "--since=2026/12/02"};
    }
    void anOptionGivenTwiceIsRefused() {
        QFETCH(QStringList, args);
        // There is a record to list, so the empty output below shows that the command was refused
        // before it wrote anything.
        QVERIFY(writeHistory(record(QStringLiteral("P1")) + '\n'));
        const Ran r = command(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("は一度だけ指定してください")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("「tavlo history --help」")), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    // A sheet that went to no printer says why in its history line.
    void aSavedSheetSaysWhyItWasNotPrinted_data() {
        QTest::addColumn<PrintReport::PrintSkip>("skip");
        QTest::addColumn<QString>("says");
        QTest::newRow("no printer") << PrintReport::PrintSkip::NoPrinter
                                    << "プリンターが設定されていないため、印刷していません。";
        QTest::newRow("save only")
            << PrintReport::PrintSkip::SaveOnly << "保存だけの指定のため、印刷していません。";
        QTest::newRow("one PDF") << PrintReport::PrintSkip::OnePdf
                                 << "一つのPDFにまとめるため、印刷していません。";
    }
    void aSavedSheetSaysWhyItWasNotPrinted() {
        QFETCH(PrintReport::PrintSkip, skip);
        QFETCH(QString, says);
        PrintReport report;
        report.poNumber = QStringLiteral("N1");
        report.savedFile = m_dir.filePath(QStringLiteral("N1.xls"));
        // Asked for and done, which is what adds the last sentence, 抽出済みにしました。, to the expected
        // message.
        report.markAsked = report.marked = true;
        report.printSkipped = skip;
        QFile sheet(report.savedFile);
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.close();
        // Goes through recordOf and lineFor and parses the result, so it checks the stored text
        // itself without a history file.
        const QJsonObject fields =
            QJsonDocument::fromJson(
                PrintHistory::lineFor(PrintHistory::recordOf(report), QDateTime::currentDateTime()))
                .object();
        QCOMPARE(fields["message"].toString(), QStringLiteral("シートを保存しました。") + says +
                                                   QStringLiteral("抽出済みにしました。"));
        QCOMPARE(fields["printer"].toString(), QString());
        // isNull is true only for a stored JSON null; a missing key would be undefined and fail
        // here.
        QVERIFY(fields["job"].isNull());
    }

    void terminalWidthCountsWideCharactersTwice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("ASCII") << "PO-2026-0001" << 12;
        QTest::newRow("kanji and kana") << "発注ファイル" << 12;
        QTest::newRow("full-width letters") << "ＡＢ１" << 6;
        QTest::newRow("half-width kana") << "ｱｲｳ" << 3;
        // Two code units, but the accent is drawn over the "e" and takes no column of its own.
        QTest::newRow("combining mark") << "e\u0301" << 1;
        // A surrogate pair: two QChars that make one wide character, so the width is 2 and not 4.
        QTest::newRow("outside the BMP") << "\U00020B9F" << 2;
        QTest::newRow("hangul") << "한국" << 4;
    }
    void terminalWidthCountsWideCharactersTwice() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(TerminalWidth(text), width);
    }

    // The command over records the tool wrote: the table lines up in a terminal, --json
    // gives the lines byte for byte, --since and PO numbers choose.
    void commandShowsTableAndLines() {
        // Set before the records are written, since their times and the dates now and tomorrow
        // further down depend on the local time zone.
        const TimeZoneScope local("Asia/Tokyo");
        PrintHistory history(m_state + QStringLiteral("/tavlo"));
        // Three outcomes: a is printed and marked, b has its sheet saved but failed to print, c
        // failed with no sheet at all and has a tab in its PO number.
        PrintRecord a;
        a.poNumber = QStringLiteral("PO-2026-0001");
        a.savedSheet = sheetFile("PO-2026-0001.xls", "A");
        a.printerQueue = QStringLiteral("TavloPDF");
        a.jobId = 12;
        a.marked = true;
        PrintRecord b;
        b.poNumber = QStringLiteral("発注-全角ＡＢ");
        b.savedSheet = sheetFile("発注-全角ＡＢ.xls", "B");
        b.error = Error{9105, QStringLiteral("印刷できません")};
        PrintRecord c;
        c.poNumber = QStringLiteral("X\tY");
        c.error = Error{9102, QStringLiteral("フォルダがありません")};
        for (const PrintRecord* r : {&a, &b, &c})
            QVERIFY(history.append(*r));

        // Uses the history object the records were appended to. The streams append to the strings,
        // so out is cleared before a run whose output is compared whole.
        const auto runCommand = [&](const QStringList& args, QString* out, QString* err) {
            QTextStream o(out), e(err);
            return RunHistoryCommandWith(args, o, e, history);
        };
        QString out, err;
        QCOMPARE(runCommand({}, &out, &err), 0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QStringList rows = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[0].startsWith("日時"));
        // The result in the table's language: 成功, or the error's number.
        QVERIFY(rows[1].contains("PO-2026-0001") && rows[1].contains("  成功  ") &&
                rows[1].contains("TavloPDF") && rows[1].contains("  12  ") &&
                rows[1].contains("  済  "));
        QVERIFY(rows[2].contains("発注-全角ＡＢ") && rows[2].contains("  エラー 9105  "));
        QVERIFY(rows[3].contains("XU+0009Y") && rows[3].endsWith("  -")); // no file saved
        // Every column starts at the same terminal column in every row.
        const auto starts = [](const QString& row) {
            QVector<int> at;
            int width = 0;
            int spaces = 0;
            for (const QChar ch : row) {
                if (ch == ' ') {
                    ++spaces;
                } else {
                    if (spaces >= 2 || at.isEmpty())
                        at << width;
                    spaces = 0;
                }
                width += TerminalWidth(QString(ch));
            }
            return at;
        };
        for (const QString& row : rows)
            QCOMPARE(starts(row), starts(rows[0]));
        const QString now = QDateTime::currentDateTime().toString("yyyy/MM/dd");
        QVERIFY2(rows[1].startsWith(now), qPrintable(rows[1]));

        out.clear();
        // The PO numbers are given in the opposite order to the file, and the lines still come out
        // as stored: the arguments choose records, they do not sort them.
        QCOMPARE(runCommand({"--json", "発注-全角ＡＢ", "PO-2026-0001"}, &out, &err), 0);
        QFile storedFile(historyFile());
        QVERIFY(storedFile.open(QIODevice::ReadOnly));
        // split takes the newlines away, so they are put back in the comparisons.
        const QList<QByteArray> stored = storedFile.readAll().split('\n');
        QCOMPARE(out.toUtf8(), stored[0] + '\n' + stored[1] + '\n');

        out.clear();
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy/MM/dd");
        // Nothing to list is not a failure: the status stays 0 and the output empty.
        QCOMPARE(runCommand({"--since", tomorrow, "--json"}, &out, &err), 0);
        QCOMPARE(out, QString());
        // The day given to --since is itself included. The PO number is matched with its real tab,
        // not with the U+0009 form the table shows.
        QCOMPARE(runCommand({"--since=" + now, "--json", "X\tY"}, &out, &err), 0);
        QCOMPARE(out.toUtf8(), stored[2] + '\n');
    }

    void commandRefusesBadInput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a date")
            << QStringList{"--since", "yesterday"} << 2 << "「yesterday」は日付ではありません";
        // The right shape but not in the calendar, so checking the digits alone would let it
        // through. The ISO form is held to the same rule.
        QTest::newRow("no such day")
            << QStringList{"--since", "2026/02/30"} << 2 << "「2026/02/30」は日付ではありません";
        QTest::newRow("no such ISO day")
            << QStringList{"--since=2026-02-30"} << 2 << "「2026-02-30」は日付ではありません";
        QTest::newRow("two kinds of separator")
            << QStringList{"--since=2026-12/01"} << 2 << "「2026-12/01」は日付ではありません";
        QTest::newRow("one-digit month")
            << QStringList{"--since", "2026/1/05"} << 2 << "日付ではありません";
        QTest::newRow("no date") << QStringList{"--since"} << 2 << "--since には日付";
        QTest::newRow("unknown option")
            << QStringList{"--all"} << 2 << "不明なオプションです: --all";
    }
    void commandRefusesBadInput() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // No history is written for these rows; the refusal comes from the arguments alone.
        const Ran r = command(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(r.err.contains("「tavlo history --help」"), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    void commandFailsOnAHistoryItMayNotRead() {
        QVERIFY(QDir().mkpath(m_state + "/tavlo"));
        const QString victim = sheetFile("victim.jsonl", "{\"po\":\"V\"}\n");
        // The history's name is a symbolic link to a readable file with a valid record, so what
        // stops the command is the link and not the contents.
        QVERIFY(QFile::link(victim, historyFile()));
        const Ran r = command({});
        // Status 1 is a failure while running, as against 2 for a wrong command line. The linked
        // file's record must not reach the output.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("印刷履歴を読めません") && r.err.contains("シンボリックリンク"),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
};

QTEST_GUILESS_MAIN(HistoryReadingTest)
#include "tst_HistoryReading.moc"
