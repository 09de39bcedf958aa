/*
 * Exercises the settings command inside the test process: words and input text go to
 * RunSettingsCommand through string-backed streams, and the tests compare the exit code, both
 * outputs and often the settings store itself. A fresh IsolatedUser surrounds each test function
 * and each data row, so a test sets up its own defaults, files and folders through it and the
 * store helpers. The expected exit codes are 0 for success, 1 when the store or a value stands in
 * the way, and 2 for a wrongly formed command. The message language is shared by all tests: it is
 * Japanese from the start, and a test that changes it has to put it back, since others match
 * Japanese text.
 */
#include "SettingsFixture.h"
#include "cli/CommandLineText.h"
#include "cli/SettingsCommand.h"

#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

struct Run {
    // Starts at a value that no test expects, so an unset code cannot pass for success.
    int exitCode = -1;
    QString out;
    QString err;
};

// The words in args begin after "settings", as in {"get", "SERVER", "NAME"}. input is taken by
// value because QTextStream needs a QString it may modify; left out, the command finds its input
// at the end at once. out and err write into r, so both are flushed before r is returned.
Run run(const QStringList& args, QString input = QString()) {
    Run r;
    QTextStream in(&input, QIODevice::ReadOnly);
    QTextStream out(&r.out, QIODevice::WriteOnly);
    QTextStream err(&r.err, QIODevice::WriteOnly);
    r.exitCode = RunSettingsCommand(args, in, out, err);
    out.flush();
    err.flush();
    return r;
}

} // namespace

// `tavlo settings ...` as an office script uses it.
class SettingsCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with its rows by name: the function with the suffix _data fills the
    // table for the one without it. Rename both together.
    void setThenGetPrintsTheValue_data();
    void setThenGetPrintsTheValue();
    void getShowsTheEffectiveValueOverSystemDefaults();
    void emptyValueOfTheUsersOwnWinsAndUnsetGivesTheDefaultBack();
    void storeOfAnotherAccountIsReportedSayingWhy();
    void passwordComesFromTheFirstLineOfInput_data();
    void passwordComesFromTheFirstLineOfInput();
    void passwordAsArgumentIsRefused();
    void passwordIsPrintedOnlyWithShow();
    void unreadablePasswordIsReportedNotPrinted();
    void refusedWriteIsReportedWithItsNumber();
    void setBesideALineTheStoreCannotReadSucceedsAndKeepsIt();
    void passwordNoConnectionCanCarryIsRefused();
    void wrongCommandsGiveAHint_data();
    void wrongCommandsGiveAHint();
    void helpIsTheFirstWordOnly();
    void helpNamesEverySetting_data();
    void helpNamesEverySetting();

private:
    // Lives as long as the test object, because the environment prepared in initTestCase points at
    // it for the whole run.
    QTemporaryDir m_runtime;
    std::unique_ptr<IsolatedUser> m_user;
};

void SettingsCommandTest::initTestCase() {
    // The command line's messages as a Japanese locale has them.
    SetCommandLineLanguage(CommandLineLanguage::Japanese);
    // Comes before the first IsolatedUser, since Qt Test calls init only after initTestCase. The
    // test of the unreadable password relies on no keyring being within reach.
    withoutSessionBus(m_runtime.path());
}

// Qt Test calls this before each test function and again before each data row. Checks that no
// settings file exists hold only because no earlier row's user is left.
void SettingsCommandTest::init() {
    m_user = std::make_unique<IsolatedUser>();
}

// Drops the old user before init builds the next. The assignment in init alone would construct the
// new one first, and two would exist at the same time.
void SettingsCommandTest::cleanup() {
    m_user.reset();
}

void SettingsCommandTest::setThenGetPrintsTheValue_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("data source") << "SERVER"
                                 << "NAME"
                                 << "sqlite:/srv/demo.db";
    QTest::newRow("Japanese folder") << "DIRSET"
                                     << "POPATH"
                                     << "/srv/発注書 PO/";
    QTest::newRow("printer, other case") << "printer"
                                         << "defprinter"
                                         << "PDF ON cups-pdf:/";
    // An empty value is a valid one: set accepts it as an argument, and get prints just the
    // newline.
    QTest::newRow("empty") << "DATABASE"
                           << "DBNAME"
                           << "";
    // In the place of the value, a word that looks like an option is saved as it stands.
    QTest::newRow("looks like an option") << "SERVER"
                                          << "USERID"
                                          << "--show";
}

void SettingsCommandTest::setThenGetPrintsTheValue() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const Run set = run({"set", section, key, value});
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.err, QString());
    QCOMPARE(set.out, QString());
    // Reads the store directly as well, so that a mistake shared by set and get cannot cancel
    // itself out.
    QCOMPARE(ReadSetting(section, key).value(), value);

    // Asks in another case than the one used for saving: "SERVER" becomes "server" and
    // "defprinter" becomes "DEFPRINTER". Names are found regardless of case.
    const Run get = run({"get", section.toLower(), key.toUpper()});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, value + "\n");
    QCOMPARE(get.err, QString());
}

void SettingsCommandTest::getShowsTheEffectiveValueOverSystemDefaults() {
    m_user->provideDefaults({{"office", "[SERVER]\nNAME=db-office\nPASSWORD=office-pw\n"
                                        "[PRINTER]\nDEFPRINTER=Office ON ipp://x\n"}});
    QCOMPARE(run({"get", "server", "name"}).out, QStringLiteral("db-office\n"));
    QCOMPARE(run({"get", "PRINTER", "Defprinter"}).out, QStringLiteral("Office ON ipp://x\n"));
    // The defaults hold office-pw, yet get succeeds with an empty line: a password from the system
    // defaults is not handed to the user.
    const Run password = run({"get", "SERVER", "PASSWORD", "--show"});
    QCOMPARE(password.exitCode, 0);
    QCOMPARE(password.out, QStringLiteral("\n"));

    QCOMPARE(run({"set", "SERVER", "NAME", "db-mine"}).exitCode, 0);
    QCOMPARE(run({"get", "SERVER", "NAME"}).out, QStringLiteral("db-mine\n"));
    // Set back to the default's value: the user follows the default again.
    QCOMPARE(run({"set", "SERVER", "NAME", "db-office"}).exitCode, 0);
    // Tells following the default from holding a copy of it. Had the last set stored db-office as
    // the user's own value, get would still print that instead of db-moved.
    m_user->provideDefaults({{"office", "[SERVER]\nNAME=db-moved\n"}});
    QCOMPARE(run({"get", "SERVER", "NAME"}).out, QStringLiteral("db-moved\n"));
}

// The office names a printer; a user sets it empty and prints nothing, sees where each
// value comes from, and unsets it to follow the office again.
void SettingsCommandTest::emptyValueOfTheUsersOwnWinsAndUnsetGivesTheDefaultBack() {
    m_user->provideDefaults({{"office", "[PRINTER]\nDefPrinter=Office ON ipp://x\n"}});
    const QString office = SystemSettingsFilePaths().first();
    // The line is the origin, a tab, then the value. For a file the origin is "system:" or "user:"
    // followed by its path.
    QCOMPARE(run({"get", "PRINTER", "DefPrinter", "--show-origin"}).out,
             "system:" + office + "\tOffice ON ipp://x\n");

    QCOMPARE(run({"set", "PRINTER", "DefPrinter", ""}).exitCode, 0);
    QCOMPARE(run({"get", "PRINTER", "Defprinter"}).out, QStringLiteral("\n"));
    // Nothing follows the tab, but the origin is the user's file: an empty value of one's own
    // hides the office's printer, unlike a missing one.
    QCOMPARE(run({"get", "printer", "defprinter", "--show-origin"}).out,
             "user:" + SettingsFilePath() + "\t\n");

    const Run unset = run({"unset", "printer", "DEFPRINTER"});
    QCOMPARE(unset.exitCode, 0);
    QCOMPARE(unset.out, QString());
    QCOMPARE(unset.err, QString());
    QCOMPARE(run({"get", "PRINTER", "Defprinter"}).out, QStringLiteral("Office ON ipp://x\n"));
    // A second unset finds nothing of the user's own to remove and still succeeds, so a script may
    // repeat it.
    QCOMPARE(run({"unset", "PRINTER", "DefPrinter"}).exitCode, 0);

    // With no entry in either file the origin is the bare word "default" and the value is the
    // built-in one: empty for DBNAME, 0 for PDFCOPY. The option may stand before or after the
    // names.
    QCOMPARE(run({"get", "DATABASE", "DBNAME", "--show-origin"}).out,
             QStringLiteral("default\t\n"));
    QCOMPARE(run({"get", "--show-origin", "DIRSET", "PDFCOPY"}).out,
             QStringLiteral("default\t0\n"));
    // The password: its origin only with --show, and never the office's.
    QCOMPARE(run({"get", "SERVER", "PASSWORD", "--show-origin"}).exitCode, 2);
    QCOMPARE(run({"set", "SERVER", "PASSWORD"}, "pw-4711\n").exitCode, 0);
    QCOMPARE(run({"get", "SERVER", "PASSWORD", "--show-origin", "--show"}).out,
             "user:" + SettingsFilePath() + "\tpw-4711\n");
    QCOMPARE(run({"unset", "SERVER", "PASSWORD"}).exitCode, 0);
    QCOMPARE(run({"get", "SERVER", "PASSWORD", "--show", "--show-origin"}).out,
             QStringLiteral("default\t\n"));
}

// A settings folder that belongs to another account: get fails rather than printing
// nothing, set says why, and neither blames another program.
void SettingsCommandTest::storeOfAnotherAccountIsReportedSayingWhy() {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        QSKIP("giving a folder to another account takes root and the account nobody");
    // Creates the folder and the file while they still belong to the running account; the chown
    // below needs them to exist.
    QCOMPARE(run({"set", "SERVER", "NAME", "db-mine"}).exitCode, 0);
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // Meant for the set in the loop; unset gets its own inside. Each call covers a single message,
    // and Qt Test fails the test if that message never comes, so get, which has none, must not be
    // given one.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write SERVER NAME"));
    for (const QStringList& args :
         {QStringList{"get", "SERVER", "NAME"}, QStringList{"set", "SERVER", "NAME", "db-other"},
          QStringList{"unset", "SERVER", "NAME"}}) {
        if (args.first() == "unset")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write SERVER NAME"));
        const Run r = run(args);
        // Root may still open files of another account, so the failure has to come from looking at
        // the owner, not from file permissions.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith("エラー " + QString::number(ErrorCode::SettingsWrite) + ": "),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(folder) && r.err.contains(QStringLiteral("アカウント「nobody」")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("別のプログラム")), qPrintable(r.err));
    }
}

void SettingsCommandTest::passwordComesFromTheFirstLineOfInput_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("password");
    // Long enough that the protected bytes cannot hold them by chance.
    QTest::newRow("printf, no newline") << "Sekr3t-4711"
                                        << "Sekr3t-4711";
    // The characters ; and = are accepted in a password, while } is refused in
    // passwordNoConnectionCanCarryIsRefused.
    QTest::newRow("echo, newline") << "pw;x=1-4711\n"
                                   << "pw;x=1-4711";
    QTest::newRow("CRLF") << "Sekr3t-4711\r\n"
                          << "Sekr3t-4711";
    QTest::newRow("first line only") << "first-line-4711\nsecond\n"
                                     << "first-line-4711";
    QTest::newRow("blanks kept") << "  spaced  \n"
                                 << "  spaced  ";
    QTest::newRow("Japanese") << "秘密\n"
                              << "秘密";
    // One line that is empty clears the password. No line at all is an error, as
    // passwordAsArgumentIsRefused checks.
    QTest::newRow("empty line clears") << "\n"
                                       << "";
}

void SettingsCommandTest::passwordComesFromTheFirstLineOfInput() {
    QFETCH(QString, input);
    QFETCH(QString, password);
    // Gives the store something to replace. Without it the row that clears the password would pass
    // even if set did nothing.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "previous"));
    const Run set = run({"set", "SERVER", "PASSWORD"}, input);
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.err, QString());
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), password);
    // The empty password is left out because every byte array contains the empty one, so the check
    // would fail.
    if (!password.isEmpty())
        QVERIFY(!m_user->allFileBytes().contains(password.toUtf8()));

    const Run get = run({"get", "SERVER", "PASSWORD", "--show"});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, password + "\n");
}

void SettingsCommandTest::passwordAsArgumentIsRefused() {
    for (const QStringList& args : {QStringList{"set", "SERVER", "PASSWORD", "hunter2"},
                                    QStringList{"set", "server", "password", "hunter2"}}) {
        // Input is offered too, to show that a refused command does not fall back on it: the
        // password stays empty. The message points to standard input and must not repeat the word
        // given.
        const Run set = run(args, "from-stdin\n");
        QVERIFY(set.exitCode != 0);
        QVERIFY(set.err.contains(QStringLiteral("標準入力")));
        QVERIFY(!set.err.contains("hunter2"));
        QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QString());
    }
    // No input at all is not taken for an empty password.
    const Run set = run({"set", "SERVER", "PASSWORD"}, "");
    QVERIFY(set.exitCode != 0);
    QVERIFY(!set.err.isEmpty());
}

void SettingsCommandTest::passwordIsPrintedOnlyWithShow() {
    QCOMPARE(run({"set", "SERVER", "PASSWORD"}, "s3cret\n").exitCode, 0);
    const Run hidden = run({"get", "Server", "Password"});
    QVERIFY(hidden.exitCode != 0);
    QCOMPARE(hidden.out, QString());
    QVERIFY(hidden.err.contains("--show"));
    QVERIFY(!hidden.err.contains("s3cret"));

    const Run shown = run({"get", "--show", "SERVER", "PASSWORD"});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(shown.out, QStringLiteral("s3cret\n"));
}

void SettingsCommandTest::unreadablePasswordIsReportedNotPrinted() {
    QCOMPARE(run({"set", "SERVER", "PASSWORD"}, "s3cret\n").exitCode, 0);
    // The settings file keeps the protected password while its key is gone. Exit code 1 with no
    // output keeps a script from taking this for an empty password.
    QVERIFY(QFile::remove(PasswordVault::keyFilePath()));
    const Run get = run({"get", "SERVER", "PASSWORD", "--show"});
    QCOMPARE(get.exitCode, 1);
    QCOMPARE(get.out, QString());
    QVERIFY(get.err.contains(QString::number(ErrorCode::PasswordUnreadable)));
    // The key went with the key file, and no keyring is within reach here: the
    // message shows the way to a key file.
    QVERIFY2(get.err.contains(PasswordVault::unreachableKeyMessage()), qPrintable(get.err));
}

void SettingsCommandTest::refusedWriteIsReportedWithItsNumber() {
    // Puts a folder where the settings file belongs, so that writing fails for root as well, which
    // removing permissions would not achieve.
    QVERIFY(QDir().mkpath(SettingsFilePath()));
    const Run set = run({"set", "SERVER", "NAME", "db1"});
    QCOMPARE(set.exitCode, 1);
    QVERIFY(set.err.contains(QString::number(ErrorCode::SettingsWrite)));
    const Run password = run({"set", "SERVER", "PASSWORD"}, "s3cret\n");
    QCOMPARE(password.exitCode, 1);
    QVERIFY(!password.err.contains("s3cret"));
}

void SettingsCommandTest::setBesideALineTheStoreCannotReadSucceedsAndKeepsIt() {
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QVERIFY(writeFileBytes(SettingsFilePath(), "[SERVER]\nNAME=db1\nleft here by hand\n"));
    for (const auto& [args, input] :
         {std::pair{QStringList{"set", "SERVER", "USERID", "sa"}, QString()},
          {QStringList{"set", "SERVER", "PASSWORD"}, QStringLiteral("Sekr3t-4711\n")}}) {
        const Run set = run(args, input);
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.err, QString());
    }
    // The old text must remain byte for byte at the start, including the line without "="; new
    // entries may only follow it.
    QVERIFY(fileBytes(SettingsFilePath()).startsWith("[SERVER]\nNAME=db1\nleft here by hand\n"));
    QCOMPARE(run({"get", "SERVER", "USERID"}).out, QStringLiteral("sa\n"));
    QCOMPARE(run({"get", "SERVER", "PASSWORD", "--show"}).out, QStringLiteral("Sekr3t-4711\n"));
}

void SettingsCommandTest::passwordNoConnectionCanCarryIsRefused() {
    QCOMPARE(run({"set", "SERVER", "PASSWORD"}, "previous-4711\n").exitCode, 0);
    const QByteArray before = fileBytes(SettingsFilePath());
    const Run set = run({"set", "SERVER", "PASSWORD"}, "pa}ss-4711\n");
    QCOMPARE(set.exitCode, 1);
    QVERIFY2(set.err.contains(QString::number(ErrorCode::ConnectionValue)), qPrintable(set.err));
    QVERIFY(set.err.contains(QStringLiteral("「}」")));
    QVERIFY(!set.err.contains(QStringLiteral("pa}ss")));
    // Compares the whole file, so a refusal that had already cleared or rewritten part of it would
    // show.
    QCOMPARE(fileBytes(SettingsFilePath()), before);
    QCOMPARE(run({"get", "SERVER", "PASSWORD", "--show"}).out, QStringLiteral("previous-4711\n"));
}

void SettingsCommandTest::wrongCommandsGiveAHint_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"list"};
    QTest::newRow("get without key") << QStringList{"get", "SERVER"};
    QTest::newRow("get with extra") << QStringList{"get", "SERVER", "NAME", "x"};
    // Three words are wrong for NAME, but for SERVER PASSWORD they are the proper form, with the
    // value read from input.
    QTest::newRow("set without value") << QStringList{"set", "SERVER", "NAME"};
    QTest::newRow("set with extra") << QStringList{"set", "SERVER", "NAME", "a", "b"};
    QTest::newRow("unset without key") << QStringList{"unset", "SERVER"};
    QTest::newRow("unset with a value") << QStringList{"unset", "SERVER", "NAME", "x"};
}

void SettingsCommandTest::wrongCommandsGiveAHint() {
    QFETCH(QStringList, args);
    const Run r = run(args);
    // 2 lets a script tell a malformed command from a store that failed, which gives 1.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    // A short hint, not the whole usage: what is wrong and where the help is.
    QVERIFY2(r.err.startsWith(QStringLiteral("tavlo settings: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("「tavlo settings --help」")), qPrintable(r.err));
    QVERIFY(!QFile::exists(SettingsFilePath()));
}

// --help (or -h) as the first word, or right after get or set, is the help and touches
// no store; as a value to be saved it is a value.
void SettingsCommandTest::helpIsTheFirstWordOnly() {
    // The last case has enough words for a complete set, yet -h in the place of the section still
    // means help.
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"get", "--help"},
          QStringList{"set", "-h", "NAME", "x"}}) {
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("使い方: tavlo settings get")), qPrintable(r.out));
        QCOMPARE(r.err, QString());
        QVERIFY(!QFile::exists(SettingsFilePath()));
    }
    QCOMPARE(run({"set", "DIRSET", "POPATH", "-h"}).exitCode, 0);
    QCOMPARE(run({"get", "DIRSET", "POPATH"}).out, QStringLiteral("-h\n"));
}

void SettingsCommandTest::helpNamesEverySetting_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(CommandLineLanguage::English);
    QTest::newRow("Japanese") << int(CommandLineLanguage::Japanese);
}

// Each setting the store knows is listed in the help as "SECTION KEY" at the start of a
// line (the shell completions offer what the help lists).
void SettingsCommandTest::helpNamesEverySetting() {
    QFETCH(int, language);
    SetCommandLineLanguage(CommandLineLanguage(language));
    const QString help = run({"--help"}).out;
    // Restored before any check, because a failing QVERIFY2 returns from the function at once and
    // would leave English on for whatever runs next.
    SetCommandLineLanguage(CommandLineLanguage::Japanese);
    for (const SettingKeyInfo& info : kSettingKeys) {
        // Matches two blanks, the section, a blank and the key, then a newline or a blank. That
        // last part keeps a key from being found as the beginning of a longer one.
        const QRegularExpression listed(
            QStringLiteral("(^|\n)  %1 %2(\n| )")
                .arg(QLatin1String(info.section), QLatin1String(info.name)),
            QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(help.contains(listed),
                 qPrintable(QStringLiteral("%1 %2 not in the help")
                                .arg(QLatin1String(info.section), QLatin1String(info.name))));
    }
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SettingsCommandTest)
#include "tst_SettingsCommand.moc"
