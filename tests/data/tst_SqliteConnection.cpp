/*
 * Exercises the database layer against SQLite: opening and closing through DBOpen and DBClose,
 * reading through Recordset and RecordStream, and turning stored dates into text. The connection
 * tests each set up a TestDb of their own but share the connection gCon() and the globals
 * gConnected and gServerName, so a test has to leave them closed for the next. Recordset reads
 * through Qt SQL and serves as the reference for RecordStream, which has to give the same texts
 * and bind values the same way. Failures are expected as returned values with a number and a
 * description.
 */
#include "TestDb.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/DateValue.h"
#include "shell/Settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>

class SqliteConnectionTest : public QObject {
    Q_OBJECT

private slots:
    // SQLite itself can create a missing file on opening, so the test also checks that the path
    // still does not exist after the failure. The description has to name the path.
    void missingFileFailsAndIsNotCreated() {
        TestDb db(QStringLiteral("tavlo-test-missing"));
        const QString missing = db.dir() + QStringLiteral("/nothing-here.db");
        QVERIFY(WriteSetting("SERVER", "NAME", QStringLiteral("sqlite:") + missing));
        const Status s = DBOpen();
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::DatabaseMissing);
        QVERIFY(s.description().contains(missing));
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Opens are not counted: after two DBOpen calls a single DBClose brings gConnected to 0.
    void openWhileOpenReadsNothingAndOneCloseCloses() {
        TestDb db(QStringLiteral("tavlo-test-open-twice"));
        db.useSqlite();
        QVERIFY(DBOpen());
        QCOMPARE(gConnected, qint16(1));
        // A setting changed while open must not be read by a second DBOpen.
        QVERIFY(WriteSetting("SERVER", "NAME", QStringLiteral("sqlite:/nonexistent/x.db")));
        QVERIFY(DBOpen());
        QCOMPARE(gServerName, QStringLiteral("sqlite:") + db.dbPath());
        QVERIFY(gCon().isOpen());
        DBClose();
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(!gCon().isOpen());
        // ...but the next opening uses it.
        QVERIFY(!DBOpen());
        // A failed opening still leaves the name it tried in gServerName, while gConnected stays
        // 0.
        QCOMPARE(gServerName, QStringLiteral("sqlite:/nonexistent/x.db"));
        QCOMPARE(gConnected, qint16(0));
    }

    void openReadsTheFourConnectionEntriesInOrderOnlyWhenItOpens() {
        TestDb db(QStringLiteral("tavlo-test-read-order"));
        db.useSqlite();
        QStringList reads;
        // Installed after useSqlite so that what it does to the settings is not recorded. The
        // callback holds a reference to reads, so it has to be removed before this function
        // returns.
        SetSettingsTraceForTesting([&](bool write, const QString& section, const QString& key) {
            if (!write)
                reads << section + QLatin1Char('/') + key;
        });
        QVERIFY(DBOpen());
        QCOMPARE(reads, (QStringList{"SERVER/NAME", "DATABASE/DBNAME", "SERVER/USERID",
                                     "SERVER/PASSWORD"}));
        reads.clear();
        QVERIFY(DBOpen());
        QVERIFY(reads.isEmpty());
        SetSettingsTraceForTesting({});
        DBClose();
    }

    void closeWhileClosedDoesNothing() {
        TestDb db(QStringLiteral("tavlo-test-close"));
        // Closing without a connection must leave gConnected at 0, not take it to -1.
        QCOMPARE(gConnected, qint16(0));
        DBClose();
        DBClose();
        QCOMPARE(gConnected, qint16(0));
    }

    void staticResultCountsRowsIncludingNone() {
        TestDb db(QStringLiteral("tavlo-test-static"));
        db.useSqlite();
        for (int i = 1; i <= 3; ++i) {
            db.line(QStringLiteral("P1"), i);
        }
        QVERIFY(DBOpen());
        // P1 has the three lines written above and P9 has none. A result without rows must open
        // normally, report 0 and stand at the end at once.
        for (const auto& [po, count] :
             {std::pair{QStringLiteral("P1"), 3}, {QStringLiteral("P9"), 0}}) {
            Recordset rs;
            QVERIFY(rs.open(QStringLiteral("SELECT * FROM TBL_PO_M WHERE PO番号 = ?"), gCon(), {po},
                            CursorType::Static, LockType::ReadOnly));
            QCOMPARE(rs.recordCount(), qint64(count));
            QCOMPARE(rs.eof(), count == 0);
            // The connection stays usable while a static result is held.
            QVERIFY(gCon().execute(QStringLiteral("SELECT 1")));
        }
        DBClose();
    }

    void fieldsByNameIgnoreCaseAndNullReadsEmpty() {
        TestDb db(QStringLiteral("tavlo-test-fields"));
        db.useSqlite();
        // KP番号 is stored as NULL, which has to read as an empty text. A column that does not exist
        // is a different case and gives an error, so a misspelt name cannot pass for an empty
        // field.
        db.header({{"PO番号", "A1"}, {"KP番号", QVariant()}, {"ロス率", "2.5000"}});
        QVERIFY(DBOpen());
        Recordset rs;
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM TBL_PO_H"), gCon()));
        QVERIFY(!rs.eof());
        QCOMPARE(fieldText(rs.field(QStringLiteral("po番号")).value()), QStringLiteral("A1"));
        QCOMPARE(fieldText(rs.field(QStringLiteral("KP番号")).value()), QString());
        const auto missing = rs.field(QStringLiteral("存在しない列"));
        QVERIFY(!missing);
        QCOMPARE(missing.error().number, ErrorCode::ColumnMissing);
        // Moving past the last row succeeds and sets eof; it is not an error.
        QVERIFY(rs.moveNext());
        QVERIFY(rs.eof());
        rs.close();
        DBClose();
    }

    void sqlErrorComesBackAsValue() {
        TestDb db(QStringLiteral("tavlo-test-sqlerror"));
        db.useSqlite();
        QVERIFY(DBOpen());
        Recordset rs;
        const Status s = rs.open(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"), gCon());
        QVERIFY(!s);
        QVERIFY(s.description().contains(QStringLiteral("NO_SUCH_TABLE")));
        DBClose();
    }

    // The stream reads SQLite's rows itself: for every kind of stored value it must
    // give what the values read through Qt SQL give as text, dates included.
    void streamGivesTheTextsOfTheValuesReadThroughQtSql() {
        TestDb db(QStringLiteral("tavlo-test-stream-texts"));
        // Column v has no declared type, so SQLite stores each value in the kind it was bound as:
        // the text 2026-12-15 stays text and the number 20261215 stays an integer.
        db.exec(QStringLiteral("CREATE TABLE T (k INTEGER, v)"));
        // The list has kinds that are easily mixed up: null and empty text, text and bytes, real
        // and impossible dates. -9007199254740993 does not fit a double exactly, so a detour
        // through double would give -9007199254740992. The text with a NUL inside needs its stored
        // length, as reading up to the first NUL would cut it.
        const QVariantList values = {
            QVariant(),
            QStringLiteral("A1"),
            QStringLiteral("日本語の名前 and ASCII"),
            QString(),
            QStringLiteral(""),
            QStringLiteral("  blanks kept  "),
            QStringLiteral("2026-12-15"),
            QStringLiteral("2026/1/5"),
            QStringLiteral("2026.12.15"),
            QStringLiteral("2026-12-15 10:30:00"),
            QStringLiteral("2026-02-30"),
            QStringLiteral("0000-01-01"),
            QStringLiteral("2024-02-29"),
            QStringLiteral("未定"),
            QStringLiteral("line\nbreak\ttab"),
            QString(QStringLiteral("nul") + QChar(0) + QStringLiteral("inside")),
            QVariant(qlonglong(20261215)),
            QVariant(qlonglong(-9007199254740993LL)),
            QVariant(2.5),
            QVariant(1e21),
            QVariant(0.1),
            QVariant(99999999999999.9999),
            QVariant(QByteArray("2026-12-15")),
            QVariant(QByteArray("bytes \xe6\x97\xa5")),
        };
        for (int i = 0; i < values.size(); ++i)
            db.exec(QStringLiteral("INSERT INTO T VALUES (?, ?)"), {i, values.at(i)});
        QVERIFY(DBOpen());
        const QString sql = QStringLiteral("SELECT * FROM T ORDER BY k");
        Recordset rs;
        QVERIFY(rs.open(sql, gCon()));
        RecordStream stream;
        QVERIFY(stream.open(sql, gCon()));
        // The comparison below tests the stream's own reading of SQLite, so the stream must really
        // be direct.
        QVERIFY(stream.isDirect());
        QCOMPARE(stream.columnCount(), 2);
        QCOMPARE(stream.columnIndex(QStringLiteral("V")), 1);
        QCOMPARE(stream.columnName(1), QStringLiteral("v"));
        int rows = 0;
        while (!rs.eof()) {
            QVERIFY(!stream.eof());
            const QVariant v = rs.valueAt(1);
            // A copy of its own, so the later comparison does not depend on memory the stream may
            // reuse when dateText reads the same column.
            const QByteArray text = stream.text(1).toByteArray();
            QCOMPARE(QString::fromUtf8(text), fieldText(v));
            QCOMPARE(QString::fromUtf8(stream.dateText(1)), dateText(v));
            // A text read again, after the date, is still the same.
            QCOMPARE(stream.text(1).toByteArray(), text);
            QVERIFY(rs.moveNext());
            QVERIFY(stream.moveNext());
            ++rows;
        }
        // Guards against a loop that ended early: without the count, a result with no rows at all
        // would pass.
        QCOMPARE(rows, values.size());
        QVERIFY(stream.eof());
        QVERIFY(stream.text(1).isEmpty());
        DBClose();
    }

    // Bound values reach the query as Qt SQL binds them, so both reads find the same
    // rows: dates as ISO text, a null text as NULL, numbers as numbers.
    void streamBindsValuesAsQtSqlDoes() {
        TestDb db(QStringLiteral("tavlo-test-stream-binds"));
        QVERIFY(DBOpen());
        // The date is bound twice, once for its value and once for typeof, because the right text
        // could come from the wrong storage type. Placeholders and params have to agree in number,
        // nine each.
        const QString sql = QStringLiteral(
            "SELECT ?, typeof(?), ?, ? IS NULL, ? IS NULL, typeof(?), ?, typeof(?), ?");
        // The shift gives 1099511627776, beyond 32 bits, so narrowing to int would show. The null
        // text and the empty one must come out apart, as 1 and 0 from IS NULL. The last value
        // holds a quote and a statement and has to arrive as plain text.
        const QVariantList params = {QDate(2026, 12, 16),
                                     QDate(2026, 12, 16),
                                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
                                     QString(),
                                     QStringLiteral(""),
                                     7,
                                     qlonglong(1) << 40,
                                     2.5,
                                     QStringLiteral("O'Neil; DROP TABLE TBL_PO_H --")};
        Recordset rs;
        QVERIFY(rs.open(sql, gCon(), params));
        RecordStream stream;
        QVERIFY(stream.open(sql, gCon(), params));
        QStringList viaQt, viaStream;
        for (int i = 0; i < params.size(); ++i) {
            viaQt << fieldText(rs.valueAt(i));
            viaStream << QString::fromUtf8(stream.text(i));
        }
        QCOMPARE(viaStream, viaQt);
        // The fixed list catches a change that alters both readers in the same way, which
        // comparing them with each other cannot.
        QCOMPARE(viaStream,
                 (QStringList{"2026-12-16", "text", "9999-12-31T23:59:59.000", "1", "0", "integer",
                              "1099511627776", "real", "O'Neil; DROP TABLE TBL_PO_H --"}));
        DBClose();
    }

    // named is a piece of text the error description has to contain. Besides errors in the SQL
    // itself, the rows cover a second statement and too few or too many values for the
    // placeholders.
    void streamFailuresComeBackAsValues_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown table")
            << "SELECT * FROM NO_SUCH_TABLE" << QVariantList{} << "NO_SUCH_TABLE";
        QTest::newRow("syntax") << "SELEKT 1" << QVariantList{} << "SELEKT";
        QTest::newRow("two statements") << "SELECT 1; SELECT 2" << QVariantList{} << "";
        QTest::newRow("too few values") << "SELECT ?, ?" << QVariantList{1} << "";
        QTest::newRow("too many values") << "SELECT ?" << QVariantList{1, 2} << "";
    }
    void streamFailuresComeBackAsValues() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, named);
        TestDb db(QStringLiteral("tavlo-test-stream-errors"));
        // One stream goes through the whole course: refused without a connection, failed on the
        // row's SQL, then opened again with a query that works. A failed open has to leave it at
        // eof with no columns, so a reading loop does not run.
        RecordStream stream;
        // Not connected yet.
        QVERIFY(!stream.open(QStringLiteral("SELECT 1"), gCon()));
        QVERIFY(DBOpen());
        const Status s = stream.open(sql, gCon(), params);
        QVERIFY(!s);
        QVERIFY(s.number() != 0);
        QVERIFY2(s.description().contains(named), qPrintable(s.description()));
        QVERIFY(stream.eof());
        QCOMPARE(stream.columnCount(), 0);
        // The connection is fine for the next query, and closes.
        QVERIFY(stream.open(QStringLiteral("SELECT 1 WHERE 0"), gCon()));
        // WHERE 0 yields no rows, so eof is true here after a successful open, unlike the failure
        // above.
        QVERIFY(stream.eof());
        stream.close();
        DBClose();
        QVERIFY(!gCon().isOpen());
    }

    // Every form a date arrives in gives the date part only: the server's date,
    // datetime and datetime2 values, and the text SQLite (or a driver that does not
    // know a type) hands over.
    void dateTextReadsStoredFormsAsSlashedDates_data() {
        // Text that is not accepted as a date comes back unchanged, neither emptied nor corrected;
        // the rows with "stay" or "stays" in their names check this.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        const QDate day(2026, 12, 15);
        QTest::newRow("iso text") << QVariant("2026-12-31") << "2026/12/31";
        QTest::newRow("iso midnight") << QVariant("2026-01-05 00:00:00") << "2026/01/05";
        QTest::newRow("iso text with a time") << QVariant("2026-12-15 10:30:00") << "2026/12/15";
        QTest::newRow("iso text with T") << QVariant("2026-12-15T10:30:00") << "2026/12/15";
        QTest::newRow("iso text with T, minutes only")
            << QVariant("2026-12-15T10:30") << "2026/12/15";
        // The time is cut off, not rounded: the last fraction of a second still belongs to the
        // 15th.
        QTest::newRow("datetime2 text with seven decimals")
            << QVariant("2026-12-15 23:59:59.9999999") << "2026/12/15";
        QTest::newRow("text with a zone")
            << QVariant("2026-12-15T10:30:00.5+09:00") << "2026/12/15";
        QTest::newRow("slashed text, short month and day")
            << QVariant("2026/1/5 8:05:00") << "2026/01/05";
        QTest::newRow("date value") << QVariant(QDate(2004, 1, 15)) << "2004/01/15";
        QTest::newRow("datetime value") << QVariant(QDateTime(day, QTime(10, 30))) << "2026/12/15";
        QTest::newRow("datetime value, last millisecond")
            << QVariant(QDateTime(day, QTime(23, 59, 59, 999))) << "2026/12/15";
        QTest::newRow("datetime midnight") << QVariant(QDateTime(day, QTime(0, 0))) << "2026/12/15";
        QTest::newRow("impossible day stays") << QVariant("2026-02-30") << "2026-02-30";
        QTest::newRow("no leap day stays") << QVariant("2026/02/29") << "2026/02/29";
        QTest::newRow("leap day") << QVariant("2024.02.29") << "2024/02/29";
        QTest::newRow("year 0 stays") << QVariant("0000-01-01") << "0000-01-01";
        // Both separators must be the same character, although each of the two is accepted when
        // used throughout.
        QTest::newRow("mixed separators stay") << QVariant("2026-12/15") << "2026-12/15";
        QTest::newRow("month 13 stays") << QVariant("2026-13-01") << "2026-13-01";
        QTest::newRow("blank before") << QVariant(" 2026-12-15") << "2026/12/15";
        // An hour of 24 makes the whole text no date; the valid day in front is not taken out of
        // it.
        QTest::newRow("impossible time stays")
            << QVariant("2026-12-15 24:30:00") << "2026-12-15 24:30:00";
        QTest::newRow("date followed by words stays")
            << QVariant("2026-12-15 ごろ") << "2026-12-15 ごろ";
        QTest::newRow("not a date stays") << QVariant("未定") << "未定";
        // The digits could be read as year, month and day, but a number is given back as its
        // digits.
        QTest::newRow("a number is no date") << QVariant(20261215) << "20261215";
        QTest::newRow("null") << QVariant() << "";
    }
    void dateTextReadsStoredFormsAsSlashedDates() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(dateText(value), text);
        // Text as a long list reads it, in UTF-8, gives the same date.
        if (value.typeId() == QMetaType::QString) {
            // The start value shows that appendText adds to what is there. For 2026-12-31 the
            // result is true and "before:2026/12/31"; for 未定 it is false and "before:" remains, so
            // a caller that wants the original text has to append it itself.
            QByteArray out = "before:";
            const bool isDate = DateValue::appendText(value.toString().toUtf8(), out);
            QCOMPARE(isDate, DateValue::read(value).isValid());
            QCOMPARE(QString::fromUtf8(out), "before:" + (isDate ? text : QString()));
        }
        // Any column of such a value, turned into text, gives the same.
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            QCOMPARE(fieldText(value), text);
    }
};

// The generated main uses a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(SqliteConnectionTest)
#include "tst_SqliteConnection.moc"
