/*
 * Checks how the command line picks its language and words its errors, by calling the functions
 * with plain strings and comparing the texts they give. The chosen language is one setting for the
 * whole process, so a test whose result depends on it sets it first. Qt Test runs the slots in the
 * order they are declared, and the environment test counts on that: it has to come before the
 * first SetCommandLineLanguage(English), which would hide LANG.
 */
#include "cli/CommandLineText.h"

#include <QTest>

// The command line's language from the locale's names, and the hint of a wrong
// command line in each language.
class CommandLineTextTest : public QObject {
    Q_OBJECT

private slots:
    void languageFollowsTheLocaleOfMessages_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("C") << ""
                           << ""
                           << "C" << false;
        QTest::newRow("C.UTF-8") << ""
                                 << ""
                                 << "C.UTF-8" << false;
        QTest::newRow("POSIX") << ""
                               << ""
                               << "POSIX" << false;
        QTest::newRow("en_US.UTF-8") << ""
                                     << ""
                                     << "en_US.UTF-8" << false;
        QTest::newRow("ja_JP.UTF-8") << ""
                                     << ""
                                     << "ja_JP.UTF-8" << true;
        QTest::newRow("ja_JP.eucJP") << ""
                                     << ""
                                     << "ja_JP.eucJP" << true;
        QTest::newRow("ja alone") << ""
                                  << ""
                                  << "ja" << true;
        QTest::newRow("ja with a modifier") << ""
                                            << ""
                                            << "ja_JP@dict" << true;
        // The alias has to be known as a whole word: after "ja" it goes on with a letter, just as
        // "jam" below does, which must not count as Japanese.
        QTest::newRow("the alias japanese") << ""
                                            << ""
                                            << "japanese" << true;
        // Names that only begin like Japanese.
        QTest::newRow("jv_ID (Javanese)") << ""
                                          << ""
                                          << "jv_ID.UTF-8" << false;
        // Two matching letters are not enough. "ja" counts when the name ends there or goes on
        // with "_", as in "ja_JP".
        QTest::newRow("jam") << ""
                             << ""
                             << "jam" << false;
        // From here on two variables disagree. The first one that is not empty decides, in the
        // order LC_ALL, LC_MESSAGES, LANG, and a "C" decides too: with LC_ALL=C and
        // LANG=ja_JP.UTF-8 the answer is not Japanese, since LANG is not consulted.
        QTest::newRow("LC_ALL wins over LANG") << "ja_JP.UTF-8"
                                               << ""
                                               << "C" << true;
        QTest::newRow("LC_ALL C wins over a Japanese LANG") << "C"
                                                            << ""
                                                            << "ja_JP.UTF-8" << false;
        QTest::newRow("LC_ALL wins over LC_MESSAGES") << "C.UTF-8"
                                                      << "ja_JP.UTF-8"
                                                      << "" << false;
        QTest::newRow("LC_MESSAGES wins over LANG") << ""
                                                    << "ja_JP.UTF-8"
                                                    << "en_US.UTF-8" << true;
        QTest::newRow("LC_MESSAGES C wins over LANG") << ""
                                                      << "C"
                                                      << "ja_JP.UTF-8" << false;
    }
    void languageFollowsTheLocaleOfMessages() {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(bool, japanese);
        // Compared as a bool, so a false row says only "not Japanese" and does not name the
        // language used instead.
        QCOMPARE(LanguageOfLocale(lcAll, lcMessages, lang) == CommandLineLanguage::Japanese,
                 japanese);
    }

    void theProcessLanguageComesFromItsEnvironmentUnlessSet() {
        // Set to empty rather than left alone: whatever the caller's environment holds would win
        // over LANG, while an empty variable counts as not set.
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "");
        qputenv("LANG", "ja_JP.UTF-8");
        QCOMPARE(CurrentCommandLineLanguage(), CommandLineLanguage::Japanese);
        // LANG still says ja_JP here, so the English answer shows that a language set by the
        // program beats the environment.
        SetCommandLineLanguage(CommandLineLanguage::English);
        QCOMPARE(CurrentCommandLineLanguage(), CommandLineLanguage::English);
    }

    void aWrongCommandLineGetsTheProblemAndWhereTheHelpIs_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("hint");
        // The enum goes through the table as an int and is cast back in the test, so the column
        // needs no metatype for it.
        QTest::newRow("English") << int(CommandLineLanguage::English)
                                 << "tavlo print: unknown option: --x\n"
                                    "Try 'tavlo print --help' for more information.\n";
        QTest::newRow("Japanese") << int(CommandLineLanguage::Japanese)
                                  << "tavlo print: unknown option: --x\n"
                                     "詳しくは「tavlo print --help」で使い方を見てください。\n";
    }
    void aWrongCommandLineGetsTheProblemAndWhereTheHelpIs() {
        QFETCH(int, language);
        QFETCH(QString, hint);
        SetCommandLineLanguage(CommandLineLanguage(language));
        QString err;
        QTextStream stream(&err);
        // The problem text is passed in ready-made and comes out the same in both languages; only
        // the line pointing to the help is translated. The returned 2 is the exit status of a
        // wrong command line.
        QCOMPARE(CommandLineUsageError(stream, "tavlo print", "unknown option: --x"), 2);
        QCOMPARE(err, hint);
    }

    void aFailureNamesItsNumberInTheLanguage() {
        const Error e{9004, QStringLiteral("データベースがありません。")};
        SetCommandLineLanguage(CommandLineLanguage::English);
        // Only the label before the number follows the language. The headline comes from the
        // caller and the description from the Error, so an English message can end in Japanese.
        QCOMPARE(CommandLineFailure("Cannot connect.", e),
                 QStringLiteral("Cannot connect.\nError number: 9004\nデータベースがありません。"));
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        QCOMPARE(CommandLineFailure("接続できません。", e),
                 QStringLiteral("接続できません。\nエラー番号: 9004\nデータベースがありません。"));
        // With an empty description the text ends at the number, without a trailing newline.
        QCOMPARE(CommandLineFailure("接続できません。", Error{7, QString()}),
                 QStringLiteral("接続できません。\nエラー番号: 7"));
    }

    void helpIsEitherSpelling() {
        QVERIFY(IsHelpOption("--help"));
        QVERIFY(IsHelpOption("-h"));
        // The match is on the whole word: neither a mix of the two spellings nor a value after "="
        // asks for the help.
        QVERIFY(!IsHelpOption("-help"));
        QVERIFY(!IsHelpOption("--h"));
        QVERIFY(!IsHelpOption("--help=1"));
    }
};

QTEST_GUILESS_MAIN(CommandLineTextTest)
#include "tst_CommandLineText.moc"
