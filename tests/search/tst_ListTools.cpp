/*
 * Tests the row menu of the result list against a temporary database, with recorded message boxes
 * and file pickers. A test opens the list through listOn(), which also sets the cursor that the
 * menu entries act on, queues the answers a dialog will need, and then triggers an action or sends
 * a key. Effects are checked where they end up: the flag column, the CSV file, the print history
 * and the boxes the seam recorded. Answers must be queued before the trigger, because the dialogs
 * are answered while it runs.
 */
#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "detail/PrintRecordFrm.h"
#include "print/PrintHistory.h"
#include "search/CsvExport.h"
#include "search/ListRowMenu.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/ui/DefaultInstance.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

// The result list's row menu beyond printing: the print record of a row's PO, taking
// back its 抽出済 mark, and the rows shown as CSV; each from the menu and its keys.
class ListToolsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakePrinting> m_printing;
    std::unique_ptr<RecordingSeam> m_seam;

    // The flag is a QVariant so that a row can hold NULL as well as a number. The delivery name is
    // the field the CSV tests load with awkward text.
    void po(const char* number, const QVariant& flag, const char* delivery = "Shanghai DC") {
        m_env->header({{"PO番号", number},
                       {"得意先CD", "C01"},
                       {"得意先名", "ABC"},
                       {"PO発行日", "2026-12-01"},
                       {"伝票抽出", flag},
                       {"納品先名", delivery},
                       {"請求先CD", "B7"},
                       {"請求先名", "請求社"},
                       {"客先契約番号", "K-1"}});
    }
    // Joins the flags of all rows with this number, so two rows of one PO read as "0,0" and a
    // missing PO as an empty string.
    QString flag(const QString& po) const {
        return m_env->column(QStringLiteral("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), {po})
            .join(QLatin1Char(','));
    }
    // The list of C01 without dates, extracted POs included, the cursor on po.
    POListFrm& listOn(const QString& po) {
        // The loop below does not stop at a match: with two rows of one PO the cursor ends on the
        // later one, while rowOf() returns the first. Without a match the cursor stays where the
        // search left it.
        POListFrm& w = DefaultInstance<POListFrm>::show(WindowPrinting{m_printing->parts(), {}});
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        for (int r = 0; r < w.rowStore()->rowCount(); ++r)
            if (w.rowStore()->text(r, RowStore::ColPONumber) == po)
                w.grid()->setCurrentIndex(w.rowStore()->index(r, RowStore::ColPONumber));
        return w;
    }
    int rowOf(POListFrm& w, const QString& po) {
        for (int r = 0; r < w.rowStore()->rowCount(); ++r)
            if (w.rowStore()->text(r, RowStore::ColPONumber) == po)
                return r;
        return -1;
    }
    QList<QJsonObject> historyLines() const { return HistoryLines(PrintHistory().filePath()); }
    // An unreadable file gives a marker text and not empty bytes, so that it cannot pass for an
    // empty file in a comparison.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-listtools"));
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_seam = std::make_unique<RecordingSeam>();
        // The three flags are 0, 1 and NULL; P002 with 1 is the extracted one. The delivery of
        // P002 starts with "=" and has quotes and a comma, and that of P003 starts with "-" and
        // has a line feed, so both need treatment in the CSV.
        po("P001", 0);
        po("P002", 1, "=HYPERLINK(\"http://x\",\"a, b\")");
        po("P003", QVariant(), "-1+2\nsecond line");
    }
    // Windows are unloaded before the seam, the printing parts and the environment, since they
    // were shown with these and may use them until they close.
    void cleanup() {
        DefaultInstance<PrintRecordFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        m_seam.reset();
        m_printing.reset();
        m_env.reset();
    }

    void theEntriesAreInTheRowMenuWithTheirKeys() {
        POListFrm& w = listOn(QStringLiteral("P001"));
        const QList<QAction*> menu = w.grid()->actions();
        QCOMPARE(w.grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
        // With the policy Qt::ActionsContextMenu Qt builds the context menu from the widget's own
        // actions, so being in that list means being in the menu.
        for (QAction* a : {w.rowMenu()->recordAction(), w.rowMenu()->unmarkAction(),
                           w.rowMenu()->csvAction(), w.combinePdfAction()})
            QVERIFY2(menu.contains(a), qPrintable(a->text()));
        QCOMPARE(w.rowMenu()->recordAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        QCOMPARE(w.rowMenu()->csvAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    }

    // The Menu key and Shift+F10 open the menu on the row under the cursor.
    void theKeyboardOpensTheRowMenu_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void theKeyboardOpensTheRowMenu() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        POListFrm& w = listOn(QStringLiteral("P002"));
        // The window must be active and the grid focused, or the key would not reach the grid.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.grid()->setFocus();
        QStringList offered;
        // The menu may hold up the key click in an event loop of its own, so a timer started
        // beforehand looks for the popup every 10 ms, notes its entries and closes it. Stopping
        // the timer then keeps the entries from being noted twice.
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    offered << a->text();
                menu->close();
                watch.stop();
            }
        });
        watch.start();
        // Through the window system, as a key the user presses comes.
        QTest::keyClick(w.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Waits for the entries, or for the timer to stop, which also ends the wait when a menu
        // without entries came up.
        QTRY_VERIFY(!offered.isEmpty() || !watch.isActive());
        QVERIFY2(offered.contains(w.rowMenu()->unmarkAction()->text()),
                 qPrintable(offered.join(QLatin1Char('|'))));
    }

    void csvFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "PO-1"
                               << "PO-1";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        // A quote inside the text is doubled and the whole field is put in quotes.
        QTest::newRow("quote") << "15\" monitor"
                               << "\"15\"\" monitor\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        // A spreadsheet would run a cell that starts like a formula. The apostrophe in front makes
        // it plain text.
        QTest::newRow("formula =") << "=1+2"
                                   << "'=1+2";
        QTest::newRow("formula +") << "+81-3"
                                   << "'+81-3";
        QTest::newRow("formula -") << "-5"
                                   << "'-5";
        QTest::newRow("formula @") << "@SUM(A1)"
                                   << "'@SUM(A1)";
        QTest::newRow("formula tab") << "\tx"
                                     << "'\tx";
        // The order of the two steps matters: the apostrophe goes in first and the quotes go round
        // the result, so it ends up inside them.
        QTest::newRow("formula and comma") << "=A1,B1"
                                           << "\"'=A1,B1\"";
        // The first character decides. The minus signs inside a PO number call for no apostrophe,
        // or ordinary numbers would be changed.
        QTest::newRow("minus inside") << "PO-2026-0001"
                                      << "PO-2026-0001";
        QTest::newRow("japanese") << "銀座アパレル"
                                  << "銀座アパレル";
    }
    void csvFields() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(CsvExport::field(text), written);
    }

    void theRowsShownGoToTheChosenFileAsCsv() {
        POListFrm& w = listOn(QStringLiteral("P001"));
        // One print tick, so that the first column holds both values: 0 for P001 and 1 for P002.
        w.rowStore()->setTicked(rowOf(w, QStringLiteral("P002")), RowStore::ColPrint, true);
        // A row the grid does not show stays out of the file.
        w.grid()->setRowHidden(rowOf(w, QStringLiteral("P003")), true);
        const QString out = m_env->dir() + QStringLiteral("/一覧.csv");
        // The path the recorded save dialog will return for the next export.
        m_seam->saveAnswers << out;
        w.rowMenu()->csvAction()->trigger();

        QCOMPARE(m_seam->saveTitles, QStringList{QStringLiteral("CSVに書き出す")});
        QCOMPARE(m_seam->saveFilters, QStringList{QStringLiteral("CSV (*.csv)")});
        QVERIFY(m_seam->saveSuggested.value(0).endsWith(ListRowMenu::csvName()));
        const QByteArray bytes = readAll(out);
        // The file starts with the UTF-8 byte order mark, by which spreadsheets recognise the
        // encoding. On failure the first bytes are printed in hex.
        QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), bytes.left(8).toHex().constData());
        const QString text = QString::fromUtf8(bytes.mid(3));
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        // The closing line end is cut off first, or the split would add an empty record. Splitting
        // at line ends works here because P003, whose delivery name holds a line break, is hidden.
        const QStringList records = text.chopped(2).split(QStringLiteral("\r\n"));
        // The columns as the grid shows them: the done tick beside the PO number.
        QCOMPARE(records.value(0),
                 QStringLiteral("印刷,PO番号,済,発行日,得意先,納品先,請求先,担当者,客契約番号,状態,最終印刷"));
        // The caption record and two rows; the hidden P003 is not among them.
        QCOMPARE(records.size(), 3);
        // Ticks are written as 0 or 1, and code and name are joined as in the cell. The person is
        // empty because po() writes none, which gives the two commas in a row.
        QCOMPARE(records.value(1),
                 QStringLiteral("0,P001,0,2026/12/01,C01ABC,Shanghai DC,B7請求社,,K-1,未印刷,"));
        // Both steps on one field: the leading "=" gets its apostrophe, the inner quotes are
        // doubled, and the comma inside stays within the outer quotes. The flag 1 shows as 抽出済.
        QCOMPARE(records.value(2), QStringLiteral("1,P002,0,2026/12/01,C01ABC,"
                                                  "\"'=HYPERLINK(\"\"http://x\"\",\"\"a, b\"\")\","
                                                  "B7請求社,,K-1,抽出済,"));
        // The message counts the rows written, 2, without the caption record.
        QCOMPARE(m_seam->texts(),
                 QStringList{QStringLiteral("一覧の 2 件を「%1」に書き出しました。").arg(out)});
    }

    void aFieldWithALineBreakStaysOneRecord() {
        POListFrm& w = listOn(QStringLiteral("P003"));
        w.grid()->setRowHidden(rowOf(w, QStringLiteral("P002")), true);
        w.grid()->setRowHidden(rowOf(w, QStringLiteral("P001")), true);
        // Takes the grid and not the store, since rows hidden with setRowHidden() are known to the
        // view alone. The count is of rows and not of text lines, so the line break in P003 still
        // gives 1.
        const CsvExport::Csv csv = CsvExport::rowsShown(*w.grid());
        QCOMPARE(csv.records, 1);
        QVERIFY2(csv.bytes.contains(",\"'-1+2\nsecond line\","), csv.bytes.constData());
    }

    void aLinkAtTheNameIsReplacedNotFollowed() {
        POListFrm& w = listOn(QStringLiteral("P001"));
        const QString target = m_env->dir() + QStringLiteral("/other.txt");
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("keep");
        // Closing flushes "keep" to the disk before the export runs.
        t.close();
        const QString out = m_env->dir() + QStringLiteral("/list.csv");
        // The chosen name is a link to other.txt. Writing through it would overwrite that file;
        // the checks want other.txt unchanged and a regular file with the CSV in the link's place.
        QVERIFY(QFile::link(target, out));
        m_seam->saveAnswers << out;
        w.rowMenu()->csvAction()->trigger();
        QCOMPARE(readAll(target), QByteArray("keep"));
        QVERIFY(!QFileInfo(out).isSymLink());
        QVERIFY(readAll(out).startsWith("\xEF\xBB\xBF"));
    }

    void aCancelledPickerOrAMissingFolderWritesNothing() {
        POListFrm& w = listOn(QStringLiteral("P001"));
        // No answer is queued, which the seam treats as a cancelled picker: no box may appear,
        // neither success nor failure.
        w.rowMenu()->csvAction()->trigger();
        QVERIFY(m_seam->boxes.isEmpty());
        // The folder does not exist, so the write fails and must be reported once, with the CSV
        // error number and a description saying what is missing.
        m_seam->saveAnswers << m_env->dir() + QStringLiteral("/no-such-folder/list");
        w.rowMenu()->csvAction()->trigger();
        const auto failures = m_seam->ofKind(QStringLiteral("failure"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].text, QStringLiteral("CSVを書き出せません。"));
        QCOMPARE(failures[0].error.number, ErrorCode::CsvOutput);
        QVERIFY2(failures[0].error.description.contains(QStringLiteral("がありません")),
                 qPrintable(failures[0].error.description));
    }

    void unmarkAsksNamingThePOAndNoChangesNothing() {
        POListFrm& w = listOn(QStringLiteral("P002"));
        // The clerk's answer is no. The flag in the database, the mark in the list and the history
        // must all be as before.
        m_seam->askAnswers << false;
        w.rowMenu()->unmarkAction()->trigger();
        const auto asked = m_seam->ofKind(QStringLiteral("question"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].text.contains(QStringLiteral("PO番号「P002」")),
                 qPrintable(asked[0].text));
        QCOMPARE(flag(QStringLiteral("P002")), QStringLiteral("1"));
        QVERIFY(w.rowStore()->isExtracted(rowOf(w, QStringLiteral("P002"))));
        QVERIFY(historyLines().isEmpty());
    }

    void unmarkSetsTheFlagBackShowsItAndRecordsWhoAndWhen() {
        po("P002", 2); // a twin row of the PO: every row of it is set back
        POListFrm& w = listOn(QStringLiteral("P002"));
        const int r = rowOf(w, QStringLiteral("P002"));
        // The twin rows stand next to each other, so r and r + 1 address both below.
        QCOMPARE(w.rowStore()->text(r + 1, RowStore::ColPONumber), QStringLiteral("P002"));
        w.rowStore()->setTicked(r, RowStore::ColDone, true);
        w.rowStore()->setTicked(r + 1, RowStore::ColDone, true);
        m_seam->askAnswers << true;
        // A second of slack at each end. If the record keeps whole seconds, an action at
        // 10:00:05.7 is noted as 10:00:05, which would lie before an exact start of 10:00:05.6.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        w.rowMenu()->unmarkAction()->trigger();
        QCOMPARE(m_seam->ofKind(QStringLiteral("failure")).size(), 0);
        // Both rows of P002 are set back, 1 and 2 alike, and P001 is untouched.
        QCOMPARE(flag(QStringLiteral("P002")), QStringLiteral("0,0"));
        QCOMPARE(flag(QStringLiteral("P001")), QStringLiteral("0"));
        // At once, and its done tick gone, so that the next print does not mark it again.
        for (int twin : {r, r + 1}) {
            QVERIFY(!w.rowStore()->isExtracted(twin));
            QVERIFY(!w.rowStore()->isTicked(twin, RowStore::ColDone));
        }
        const QList<QJsonObject> lines = historyLines();
        // Two rows were changed, but the history gets a single line for the PO.
        QCOMPARE(lines.size(), 1);
        const QJsonObject line = lines[0];
        QCOMPARE(line["po"].toString(), QStringLiteral("P002"));
        QVERIFY(line["unmarked"].toBool());
        QVERIFY(!line["marked"].toBool());
        QCOMPARE(line["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(line["host"].toString(), QSysInfo::machineHostName());
        QVERIFY(!line["user"].toString().isEmpty());
        const QDateTime at = QDateTime::fromString(line["time"].toString(), Qt::ISODate);
        QVERIFY(at >= before && at <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY2(line["message"].toString().contains(QStringLiteral("抽出済を戻しました")),
                 qPrintable(line["message"].toString()));
    }

    void unmarkOfAPOGoneFromTheTableSaysSo() {
        POListFrm& w = listOn(QStringLiteral("P002"));
        // Deleted after the search, so the list still shows a row that the table no longer has.
        // The update then finds nothing, which is told as information and leaves no history line.
        m_env->exec(QStringLiteral("DELETE FROM TBL_PO_H WHERE PO番号 = 'P002'"));
        m_seam->askAnswers << true;
        w.rowMenu()->unmarkAction()->trigger();
        const QStringList said = m_seam->texts({QStringLiteral("inform")});
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("データベースにありません")), qPrintable(said[0]));
        QVERIFY(historyLines().isEmpty());
    }

    void unmarkWithoutDatabaseFailsWithTheError() {
        POListFrm& w = listOn(QStringLiteral("P002"));
        // The list is already loaded; only the update meets the missing database. Since nothing
        // was set back, the row must go on showing as extracted.
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/gone.db"));
        m_seam->askAnswers << true;
        w.rowMenu()->unmarkAction()->trigger();
        const auto failures = m_seam->ofKind(QStringLiteral("failure"));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures[0].text.contains(QStringLiteral("PO番号「P002」の抽出済を戻せません。")));
        QVERIFY(failures[0].error.number != 0);
        QVERIFY(w.rowStore()->isExtracted(rowOf(w, QStringLiteral("P002"))));
    }

    void theRecordWindowShowsThePOsRecordsNewestFirst() {
        // Other POs' lines, a line that is no record, and the PO's own in file order.
        const PrintHistory history;
        QDir().mkpath(history.folder());
        QFile f(history.filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QDateTime t0(QDate(2026, 12, 18), QTime(9, 0, 0));
        PrintRecord printed;
        printed.poNumber = QStringLiteral("P001");
        printed.printerQueue = QStringLiteral("TavloPDF");
        printed.jobId = 7;
        // P0011 begins with P001, so a lookup by prefix or by substring would wrongly take this
        // line in.
        PrintRecord other = printed;
        other.poNumber = QStringLiteral("P0011");
        PrintRecord failed = printed;
        // A failed print has no job number; the window shows "-" in its place and the error's
        // number in the result.
        failed.jobId.reset();
        failed.error = Error{ErrorCode::Printer, QStringLiteral("停止中")};
        PrintRecord marked = printed;
        marked.jobId = 9;
        marked.marked = true;
        marked.pdfPath = QStringLiteral("/srv/シート/P001.pdf");
        f.write(PrintHistory::lineFor(printed, t0) + '\n');
        f.write(PrintHistory::lineFor(other, t0.addSecs(10)) + '\n');
        f.write("{torn\n");
        f.write(PrintHistory::lineFor(marked, t0.addDays(1)) + '\n');
        // Written later with an earlier time (another desktop's clock): by time.
        f.write(PrintHistory::lineFor(failed, t0.addSecs(-60)) + '\n');
        f.close();
        QVERIFY(::chmod(QFile::encodeName(history.filePath()).constData(), 0600) == 0);

        POListFrm& w = listOn(QStringLiteral("P001"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.grid(), Qt::Key_H, Qt::ControlModifier);
        PrintRecordFrm* rec = DefaultInstance<PrintRecordFrm>::ifLoaded();
        QVERIFY(rec);
        QCOMPARE(rec->poNumber(), QStringLiteral("P001"));
        // Five lines were written; the one of P0011 and the torn one drop out. The torn line is
        // still mentioned in the note as 1 行.
        QCOMPARE(rec->recordCount(), 3);
        const QString who = historyUser() + QLatin1Char('@') + QSysInfo::machineHostName();
        // Newest first by the recorded time. The failed print was written last but is dated a
        // minute before t0, 08:59:00, so it comes last here; reversing the file's order would put
        // it first.
        const QString rows[3][6] = {
            {"2026/12/19 09:00:00", who, "正常", "TavloPDF", "9", "/srv/シート/P001.pdf"},
            {"2026/12/18 09:00:00", who, "正常", "TavloPDF", "7", "-"},
            {"2026/12/18 08:59:00", who, "エラー 9105", "TavloPDF", "-", "-"},
        };
        // Pairs each expected value with its column by name, so the test does not depend on where
        // the window places the columns.
        const int columns[6] = {PrintRecordFrm::ColTime,   PrintRecordFrm::ColWho,
                                PrintRecordFrm::ColResult, PrintRecordFrm::ColPrinter,
                                PrintRecordFrm::ColJob,    PrintRecordFrm::ColPdf};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 6; ++c)
                QCOMPARE(rec->text(r, columns[c]), rows[r][c]);
        QCOMPARE(rec->text(0, PrintRecordFrm::ColMark), QStringLiteral("済"));
        QVERIFY2(rec->note().contains(QStringLiteral("1 行")), qPrintable(rec->note()));
        VERIFY_LAYOUT(rec);
        // Esc closes it.
        QVERIFY(QTest::qWaitForWindowExposed(rec));
        // The key goes to the grid, which has to let Esc through to the window. The wait allows
        // for a window that is deleted a little after it closes.
        QTest::keyClick(rec->grid(), Qt::Key_Escape);
        QTRY_VERIFY(!DefaultInstance<PrintRecordFrm>::isLoaded());
    }

    void aPOWithoutRecordsSaysSo() {
        POListFrm& w = listOn(QStringLiteral("P003"));
        // The window opens even with nothing to show, and says so in its note and not in a message
        // box.
        w.rowMenu()->recordAction()->trigger();
        PrintRecordFrm* rec = DefaultInstance<PrintRecordFrm>::ifLoaded();
        QVERIFY(rec);
        QCOMPARE(rec->recordCount(), 0);
        QCOMPARE(rec->note(), QStringLiteral("このPOの印刷履歴はありません。"));
        QVERIFY(m_seam->boxes.isEmpty());
    }

private:
    // Takes the user name out of a line that PrintHistory itself writes for an empty record, so
    // the expected name follows the same rule as the lines under test.
    static QString historyUser() {
        const QJsonObject o =
            QJsonDocument::fromJson(
                PrintHistory::lineFor(PrintRecord{}, QDateTime::currentDateTime()))
                .object();
        return o["user"].toString();
    }
};

QTEST_MAIN(ListToolsTest)
#include "tst_ListTools.moc"
