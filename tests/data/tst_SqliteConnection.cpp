#include "Common.h"
#include "Database.h"
#include "Settings.h"
#include "TestDb.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>

class SqliteConnectionTest : public QObject {
    Q_OBJECT

private slots:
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
        QVERIFY(DBClose());
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(!gCon().isOpen());
        // ...but the next opening uses it.
        QVERIFY(!DBOpen());
        QCOMPARE(gServerName, QStringLiteral("sqlite:/nonexistent/x.db"));
        QCOMPARE(gConnected, qint16(0));
    }

    void openReadsTheFourConnectionEntriesInOrderOnlyWhenItOpens() {
        TestDb db(QStringLiteral("tavlo-test-read-order"));
        db.useSqlite();
        QStringList reads;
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
        QCOMPARE(gConnected, qint16(0));
        QVERIFY(DBClose());
        QVERIFY(DBClose());
        QCOMPARE(gConnected, qint16(0));
    }

    void staticResultCountsRowsIncludingNone() {
        TestDb db(QStringLiteral("tavlo-test-static"));
        db.useSqlite();
        for (int i = 1; i <= 3; ++i) {
            db.line(QStringLiteral("P1"), i);
        }
        QVERIFY(DBOpen());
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

    // Every form a date arrives in gives the date part only: the server's date,
    // datetime and datetime2 values, and the text SQLite (or a driver that does not
    // know a type) hands over.
    void dateTextReadsStoredFormsAsSlashedDates_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        const QDate day(2026, 12, 15);
        QTest::newRow("iso text") << QVariant("2026-12-31") << "2026/12/31";
        QTest::newRow("iso midnight") << QVariant("2026-01-05 00:00:00") << "2026/01/05";
        QTest::newRow("iso text with a time") << QVariant("2026-12-15 10:30:00") << "2026/12/15";
        QTest::newRow("iso text with T") << QVariant("2026-12-15T10:30:00") << "2026/12/15";
        QTest::newRow("iso text with T, minutes only")
            << QVariant("2026-12-15T10:30") << "2026/12/15";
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
        QTest::newRow("impossible time stays")
            << QVariant("2026-12-15 24:30:00") << "2026-12-15 24:30:00";
        QTest::newRow("date followed by words stays")
            << QVariant("2026-12-15 ごろ") << "2026-12-15 ごろ";
        QTest::newRow("not a date stays") << QVariant("未定") << "未定";
        QTest::newRow("a number is no date") << QVariant(20261215) << "20261215";
        QTest::newRow("null") << QVariant() << "";
    }
    void dateTextReadsStoredFormsAsSlashedDates() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(dateText(value), text);
        // Any column of such a value, turned into text, gives the same.
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            QCOMPARE(fieldText(value), text);
    }
};

QTEST_GUILESS_MAIN(SqliteConnectionTest)
#include "tst_SqliteConnection.moc"
