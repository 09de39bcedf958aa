/*
 * Checks the connection string built from login settings, for FreeTDS and PostgreSQL. Rows of
 * accepted settings are built twice, with the password clear and hidden, and compared with the
 * whole expected text; rows of refused settings must give an error that names the setting and
 * leaves the password out. Both tables start with the same five login columns, which the tests
 * fetch by name into an OdbcLogin. Nothing connects to a database: the tests compare text alone.
 */
#include "shell/Common.h"
#include "shell/OdbcConnectString.h"

#include <QTest>

// The one place where settings become attributes of a string the ODBC driver parses:
// each value either arrives as one value or is refused, naming the setting and never
// the password.
class OdbcConnectStringTest : public QObject {
    Q_OBJECT

    using In = OdbcConnectString::PasswordIn;

    // Kept out of the slots so that Qt Test does not run it as a test. Values are streamed into a
    // row by position, so rows follow this order and each table's own sixth column comes last.
    static void addLoginColumns() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
    }

private slots:
    void valuesStayValues_data() {
        addLoginColumns();
        QTest::addColumn<QString>("expected");
        const QString tds = QStringLiteral("FreeTDS");
        const QString pg = QStringLiteral("PostgreSQL Unicode");
        // The source splits at the comma into SERVER and PORT. Braces keep the password's
        // ;DATABASE=master inside PWD; bare, it would read as a second DATABASE attribute.
        QTest::newRow("FreeTDS: host,port, braced values holding ; and =")
            << tds << "db.example,1433"
            << "販売;x"
            << "u=1"
            << "p;w=d'x;DATABASE=master"
            << "DRIVER={FreeTDS};SERVER=db.example;PORT=1433;DATABASE={販売;x};UID={u=1};"
               "PWD={p;w=d'x;DATABASE=master};TDS_Version=7.4;ClientCharset=UTF-8;";
        // The backslash and the instance name stay part of SERVER, and with no comma PORT is left
        // out, not filled with a default.
        QTest::newRow("FreeTDS: an instance, no port")
            << tds << "db.example\\SQLEXPRESS"
            << "PO"
            << "sa"
            << ""
            << "DRIVER={FreeTDS};SERVER=db.example\\"
               "SQLEXPRESS;DATABASE={PO};UID={sa};PWD={};"
               "TDS_Version=7.4;ClientCharset=UTF-8;";
        QTest::newRow("FreeTDS: blanks around the port") << tds << "10.0.0.5 , 1434"
                                                         << "PO"
                                                         << "sa"
                                                         << "pw"
                                                         << "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT="
                                                            "1434;DATABASE={PO};UID={sa};PWD={pw};"
                                                            "TDS_Version=7.4;ClientCharset=UTF-8;";
        // Here DATABASE and UID are written without braces and only DRIVER and PWD have them,
        // which is why the refused rows are stricter about those two values for PostgreSQL.
        QTest::newRow("PostgreSQL: a port given, password with ; and =")
            << pg << "pg.example,6543"
            << "po"
            << "tavlo"
            << "a;UID=postgres;b=c"
            << "DRIVER={PostgreSQL Unicode};SERVER=pg.example;PORT=6543;DATABASE=po;UID=tavlo;"
               "PWD={a;UID=postgres;b=c};";
        QTest::newRow("PostgreSQL: default port")
            << pg << "127.0.0.1"
            << "tavlo_test"
            << "tavlo_user"
            << "pw"
            << "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;DATABASE=tavlo_test;"
               "UID=tavlo_user;PWD={pw};";
    }
    void valuesStayValues() {
        QFETCH(QString, driver);
        QFETCH(QString, source);
        QFETCH(QString, catalog);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const OdbcLogin login{driver, source, catalog, user, password};
        const Result<QString> clear = OdbcConnectString::build(login, In::Clear);
        const Result<QString> hidden = OdbcConnectString::build(login, In::Hidden);
        QVERIFY2(clear, qPrintable(clear ? QString() : clear.error().description));
        QCOMPARE(clear.value(), expected);
        // The shown string is the same with the password's place taken by "***".
        QVERIFY(hidden);
        QString shown = expected;
        // The braces go with the password: PWD={pw} becomes PWD=***. Matching from PWD={ onwards
        // keeps the same letters elsewhere in the string, say in a host name, from being replaced.
        shown.replace(QStringLiteral("PWD={") + password + QLatin1Char('}'),
                      QStringLiteral("PWD=***"));
        QCOMPARE(hidden.value(), shown);
        // Every string contains the empty one, so an empty password has to skip this check. The
        // search minds case, so pw is not found in PWD.
        if (!password.isEmpty())
            QVERIFY(!hidden.value().contains(password));
    }

    void valuesThatCouldEndEarlyAreRefused_data() {
        addLoginColumns();
        QTest::addColumn<QString>("setting"); // named in the message
        const QString tds = QStringLiteral("FreeTDS");
        const QString pg = QStringLiteral("PostgreSQL Unicode");
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("port not a number") << tds << "db,notaport"
                                           << "PO"
                                           << "sa"
                                           << "pw"
                                           << "ポート番号";
        // Together with the 65536 row this marks the range from just outside: a port runs from 1
        // to 65535.
        QTest::newRow("port 0") << tds << "db,0"
                                << "PO"
                                << "sa"
                                << "pw"
                                << "ポート番号";
        QTest::newRow("port 65536") << tds << "db,65536"
                                    << "PO"
                                    << "sa"
                                    << "pw"
                                    << "ポート番号";
        // SERVER is written without braces, so this host would come out as SERVER=db;UID=sa and
        // set the user from the server setting.
        QTest::newRow("host adding an attribute") << tds << "db;UID=sa"
                                                  << "PO"
                                                  << "sa"
                                                  << "pw"
                                                  << "サーバー名";
        QTest::newRow("host with braces") << pg << "db{x}"
                                          << "po"
                                          << "u"
                                          << "pw"
                                          << "サーバー名";
        QTest::newRow("host with a blank") << tds << "db example"
                                           << "PO"
                                           << "sa"
                                           << "pw"
                                           << "サーバー名";
        // A } closes a braced value: DATABASE={P}O} would end at P. The builder refuses the
        // character rather than escaping it.
        QTest::newRow("FreeTDS: } in the database") << tds << "db"
                                                    << "P}O"
                                                    << "sa"
                                                    << "pw"
                                                    << "データベース名";
        QTest::newRow("FreeTDS: } in the user") << tds << "db"
                                                << "PO"
                                                << "s}a"
                                                << "pw"
                                                << "ユーザーID";
        // Let through, this would give PWD={ab}c;DATABASE=x}, where the password ends at ab and a
        // DATABASE attribute follows.
        QTest::newRow("FreeTDS: } in the password") << tds << "db"
                                                    << "PO"
                                                    << "sa"
                                                    << "ab}c;DATABASE=x"
                                                    << "パスワード";
        QTest::newRow("PostgreSQL: } in the password") << pg << "db"
                                                       << "po"
                                                       << "u"
                                                       << "p;w=d}"
                                                       << "パスワード";
        // A NUL ends a C string, so a driver given the text that way would see the password, and
        // all after it, cut off.
        QTest::newRow("FreeTDS: NUL in the password") << tds << "db"
                                                      << "PO"
                                                      << "sa" << nul << "パスワード";
        // The same character passes for FreeTDS, whose database name stands in braces.
        QTest::newRow("PostgreSQL: ; in the database") << pg << "db"
                                                       << "po;x"
                                                       << "u"
                                                       << "pw"
                                                       << "データベース名";
        QTest::newRow("PostgreSQL: { in the user") << pg << "db"
                                                   << "po"
                                                   << "{u"
                                                   << "pw"
                                                   << "ユーザーID";
        QTest::newRow("PostgreSQL: NUL in the user") << pg << "db"
                                                     << "po" << nul << "pw"
                                                     << "ユーザーID";
        QTest::newRow("} in the driver") << "Free}TDS"
                                         << "db"
                                         << "PO"
                                         << "sa"
                                         << "pw"
                                         << "ドライバー";
    }
    void valuesThatCouldEndEarlyAreRefused() {
        QFETCH(QString, driver);
        QFETCH(QString, source);
        QFETCH(QString, catalog);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, setting);
        const OdbcLogin login{driver, source, catalog, user, password};
        // Both forms must refuse alike, so that no string is shown for a login whose real string
        // cannot be built.
        for (const In in : {In::Clear, In::Hidden}) {
            const Result<QString> r = OdbcConnectString::build(login, in);
            QVERIFY2(!r, qPrintable(r ? r.value() : QString()));
            QCOMPARE(r.error().number, ErrorCode::ConnectionValue);
            QVERIFY2(r.error().description.contains(setting), qPrintable(r.error().description));
            // Each refused row needs a password that is not empty, since contains() is true for an
            // empty text and this line would then fail.
            QVERIFY(!r.error().description.contains(password));
        }
    }
};

QTEST_GUILESS_MAIN(OdbcConnectStringTest)
#include "tst_OdbcConnectString.moc"
