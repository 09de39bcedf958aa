/*
 * Drives ReadSetting and WriteSetting against real files in a throwaway user's folders and checks
 * both what they return and the bytes and permissions they leave on disk. Plain entries go
 * straight to the settings file, while SERVER/PASSWORD also passes through PasswordVault and its
 * key file, so several tests run the same steps once for a plain entry and once for the password.
 * Tests damage or block the files directly through the fixture's helpers, then call the store
 * again and look at the value or the error. The application name, the environment variables and
 * the umask belong to the whole process, so the order in which a test changes them and calls the
 * store matters.
 */
#include "SettingsFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

// The settings store on a machine without a keyring: the password key lives in the
// key file.
class SettingsStoreTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest recognises these three by name and does not count them as tests: initTestCase() runs
    // once at the start, init() and cleanup() around every test function and every data row.
    // Renaming one would turn it into an ordinary test.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data only fills the table for the slot of the same name without the
    // suffix, which then runs once per row. The two names have to change together, and QFETCH
    // finds a column by the exact text and type given to addColumn.
    void namesMatchWithoutRegardToCase_data();
    void namesMatchWithoutRegardToCase();
    void valuesComeBackUnchanged_data();
    void valuesComeBackUnchanged();
    void missingEntryReadsEmptyAndCreatesNothing();
    void eachApplicationNameHasItsOwnEntries();
    void storeIsReadableByTheUserAlone();
    void readSeesWhatAnotherInstanceSaved();
    void refusedWriteIsAFailureValue_data();
    void refusedWriteIsAFailureValue();
    void writeChangesItsOwnLineOnly_data();
    void writeChangesItsOwnLineOnly();
    void writeThatWouldNotReadBackIsRefusedAndChangesNothing();
    void linkedSettingsFileIsWrittenWhereItPoints();

    void clearLegacyPasswordIsUsedThenReplaced();
    void passwordNeverReachesAFileInClear_data();
    void passwordNeverReachesAFileInClear();
    void keyFileIsCreatedPrivateOnFirstPasswordOnly();
    void keyFileThatCannotBeMadeIsRefusedSayingWhy();
    void undecryptablePasswordGivesTheMessage_data();
    void undecryptablePasswordGivesTheMessage();
    void passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept_data();
    void passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept();

    void typedKeysAddressTheEntriesTheFileAlreadyHas();
    void storeThatIsNotTheUsersOwnIsRefusedSayingWhy_data();
    void storeThatIsNotTheUsersOwnIsRefusedSayingWhy();
    void readOnlySettingsFolderIsSaidSoNotAnotherProgram();

private:
    // Lives as long as the test object, because the path handed over in initTestCase() has to stay
    // valid through all the tests.
    QTemporaryDir m_runtime;
    // Holds the current test's user; it is set between init() and cleanup() only, so no test may
    // keep a pointer into it.
    std::unique_ptr<IsolatedUser> m_user;
};

void SettingsStoreTest::initTestCase() {
    // Done once before the first init(), so that no test can reach a keyring through the session
    // bus. The "key lost" row depends on this: with a keyring in reach its message would not be
    // the one expected.
    withoutSessionBus(m_runtime.path());
}

void SettingsStoreTest::init() {
    // A new user for every row means no settings file or key file is left from the row before.
    // Tests that expect a file not to exist yet rely on that.
    m_user = std::make_unique<IsolatedUser>();
}

void SettingsStoreTest::cleanup() {
    // Destroys the user now rather than at the next init(), where make_unique would construct the
    // new one before the assignment destroyed the old. It also runs after a failed test.
    m_user.reset();
}

// Within a row the two spellings differ in letter case alone, so both must lead to the same entry.
void SettingsStoreTest::namesMatchWithoutRegardToCase_data() {
    QTest::addColumn<QString>("writeSection");
    QTest::addColumn<QString>("writeKey");
    QTest::addColumn<QString>("readSection");
    QTest::addColumn<QString>("readKey");
    QTest::newRow("dialog's DefPrinter, sheet's Defprinter") << "PRINTER"
                                                             << "DefPrinter"
                                                             << "PRINTER"
                                                             << "Defprinter";
    QTest::newRow("Defprinter, then DefPrinter") << "PRINTER"
                                                 << "Defprinter"
                                                 << "PRINTER"
                                                 << "DefPrinter";
    QTest::newRow("SERVER and server") << "SERVER"
                                       << "NAME"
                                       << "server"
                                       << "name";
    QTest::newRow("mixed case") << "DirSet"
                                << "poPath"
                                << "DIRSET"
                                << "POPATH";
    // Sends the mixed spellings down the password path. If only the exact SERVER/PASSWORD were
    // taken for the password, the second write would store an encrypted form and the read as
    // server/Password would return that form instead of "second".
    QTest::newRow("password entry") << "server"
                                    << "Password"
                                    << "SERVER"
                                    << "PASSWORD";
}

void SettingsStoreTest::namesMatchWithoutRegardToCase() {
    QFETCH(QString, writeSection);
    QFETCH(QString, writeKey);
    QFETCH(QString, readSection);
    QFETCH(QString, readKey);

    QVERIFY(WriteSetting(writeSection, writeKey, QStringLiteral("first")));
    QCOMPARE(ReadSetting(readSection, readKey).value(), QStringLiteral("first"));
    // Writing under the other spelling replaces the one entry instead of adding one.
    QVERIFY(WriteSetting(readSection, readKey, QStringLiteral("second")));
    QCOMPARE(ReadSetting(writeSection, writeKey).value(), QStringLiteral("second"));
    // Reading alone could not show a duplicate, since one of two entries would still answer. The
    // count in the file would be 2 if the second spelling had been added as a line of its own.
    QCOMPARE(rawEntryCount(), 1);
}

// Each value holds something an ini reader or writer may trim, split, cut off or interpret. The
// values run through a plain entry and through the password.
void SettingsStoreTest::valuesComeBackUnchanged_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("leading and trailing blanks") << "  C:\\PO files  ";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("empty") << "";
    QTest::newRow("Japanese") << "海外生産管理 ＰＯ";
    QTest::newRow("printer with port") << "PDF ON cups-pdf:/";
    QTest::newRow("ini punctuation") << "a;b,c=d #e";
    QTest::newRow("comma-separated") << "one, two";
    QTest::newRow("leading semicolon") << "; not a comment";
    QTest::newRow("leading hash") << "#not a comment";
    // The backslashes are literal characters here, so this is ordinary text that merely looks like
    // the form QSettings uses for serialised values. It has to come back as text.
    QTest::newRow("variant look-alike") << "@Variant(\\0\\0\\0\\x7f)";
    QTest::newRow("quotes and backslashes") << "\"quoted\" \\\\server\\share";
    // Starts with the mark that stored passwords carry. As a plain entry it must not be decrypted
    // on reading, and as a password it must still be encrypted, not taken for something already
    // protected.
    QTest::newRow("protected mark in a plain entry") << "enc1:AAAA";
}

void SettingsStoreTest::valuesComeBackUnchanged() {
    QFETCH(QString, value);
    // Overwrite something first, so an empty value shows it really replaces.
    for (const auto& [section, key] : {std::pair{"DIRSET", "POPATH"}, {"SERVER", "PASSWORD"}}) {
        QVERIFY(WriteSetting(section, key, QStringLiteral("previous")));
        const Status written = WriteSetting(section, key, value);
        QVERIFY2(written.isOk(), qPrintable(written.description()));
        const Result<QString> read = ReadSetting(section, key);
        QVERIFY2(read.isOk(), qPrintable(read.error().description));
        // QString compares null and empty as equal, so the "empty" row asks only that "previous"
        // is gone, not which of the two comes back.
        QCOMPARE(read.value(), value);
    }
}

// An entry that does not exist is a successful read of an empty value, not an error, and this
// holds for the password too, where no key is needed to say so.
void SettingsStoreTest::missingEntryReadsEmptyAndCreatesNothing() {
    for (const auto& [section, key] :
         {std::pair{"SERVER", "NAME"}, {"SERVER", "PASSWORD"}, {"PRINTER", "Defprinter"}}) {
        const Result<QString> read = ReadSetting(section, key);
        QVERIFY(read.isOk());
        QCOMPARE(read.value(), QString());
    }
    // Checked before the first write, because that write creates the file. After it the two other
    // ways of missing are tried: an absent key in a section that exists, and an absent section.
    QVERIFY(!QFile::exists(SettingsFilePath()));
    QVERIFY(WriteSetting("SERVER", "NAME", "db1"));
    QCOMPARE(ReadSetting("SERVER", "USERID").value(), QString());
    QCOMPARE(ReadSetting("NOSECTION", "NAME").value(), QString());
}

void SettingsStoreTest::eachApplicationNameHasItsOwnEntries() {
    // The store takes the application name from this global at each call, so assigning it is
    // enough to switch to another settings file; nothing has to be reopened.
    gAppName = QStringLiteral("tavlo");
    QVERIFY(WriteSetting("SERVER", "NAME", "main-server"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "main-pw"));
    const QString mainFile = SettingsFilePath();

    gAppName = QStringLiteral("tavlo-copy");
    QVERIFY(SettingsFilePath() != mainFile);
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QString());
    // Empty and not an error: the copy has no password entry of its own and must not find the one
    // saved under the other name.
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QString());
    QVERIFY(WriteSetting("SERVER", "NAME", "copy-server"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "copy-pw"));

    // Going back to the first name after the copy has saved shows that the copy's writes did not
    // land in the first file; the last block checks the opposite direction.
    gAppName = QStringLiteral("tavlo");
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("main-server"));
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("main-pw"));
    gAppName = QStringLiteral("tavlo-copy");
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("copy-server"));
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("copy-pw"));
}

void SettingsStoreTest::storeIsReadableByTheUserAlone() {
    // Even with a permissive umask the file is born private.
    const mode_t previous = ::umask(0);
    // The result is kept and the umask put back before anything is checked, because a failing
    // QVERIFY returns at once and would leave the rest of the run with umask 0. With that umask
    // the system removes no permission bits, so the 0600 and 0700 below can only come from the
    // store.
    const Status written = WriteSetting("SERVER", "NAME", "db1");
    ::umask(previous);
    QVERIFY(written);
    QCOMPARE(fileMode(SettingsFilePath()), 0600);
    QCOMPARE(fileMode(QFileInfo(SettingsFilePath()).absolutePath()), 0700);
    QVERIFY(SettingsFilePath().startsWith(m_user->configHome() + QLatin1Char('/')));

    // A file left readable by others (an older copy, a restore) is tightened on save.
    QVERIFY(QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadGroup | QFile::ReadOther));
    // The file has mode 0644 at this point. Saving an unrelated entry must bring it back to 0600
    // and keep the entries already there.
    QVERIFY(WriteSetting("SERVER", "USERID", "sa"));
    QCOMPARE(fileMode(SettingsFilePath()), 0600);
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("db1"));
}

void SettingsStoreTest::readSeesWhatAnotherInstanceSaved() {
    QVERIFY(WriteSetting("DIRSET", "POPATH", "/srv/po/aaaa"));
    QCOMPARE(ReadSetting("DIRSET", "POPATH").value(), QStringLiteral("/srv/po/aaaa"));
    // Another process rewrites the file: same size, same second.
    QByteArray bytes = fileBytes(SettingsFilePath());
    // Both paths are 12 bytes long, so the file keeps its size. A cache that compared only the
    // size and the modification time in whole seconds would go on answering with the old path.
    bytes.replace("/srv/po/aaaa", "/srv/po/bbbb");
    QVERIFY(writeFileBytes(SettingsFilePath(), bytes));
    QCOMPARE(ReadSetting("DIRSET", "POPATH").value(), QStringLiteral("/srv/po/bbbb"));
}

void SettingsStoreTest::refusedWriteIsAFailureValue_data() {
    QTest::addColumn<QString>("blocker");
    QTest::newRow("config home is a file") << "config-home-file";
    QTest::newRow("settings file is a folder") << "file-is-folder";
    QTest::newRow("read-only settings file") << "read-only-file";
    QTest::newRow("read-only settings folder") << "read-only-folder";
}

// Puts one obstacle in the way per row, then expects the plain entry and the password to fail
// alike: same error number, a message saying that saving failed, and never the value itself in
// that message.
void SettingsStoreTest::refusedWriteIsAFailureValue() {
    QFETCH(QString, blocker);
    const QString value = QStringLiteral("value-that-must-not-leak");
    // Worked out before any row changes XDG_CONFIG_HOME, so it names the folder under the user's
    // original config home even where SettingsFilePath() later points elsewhere.
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    bool earlierValueExpected = false;
    // Filled only for the row whose cause is spelled out. In the others it stays empty, and since
    // every string contains the empty one, the check for it passes there.
    QString reason;
    if (blocker == "config-home-file") {
        const QString file = m_user->home() + QStringLiteral("/not-a-folder");
        QVERIFY(writeFileBytes(file, "x"));
        // SettingsFilePath() follows the variable from here on, so the folder named in the
        // expected reason lies beneath a regular file, where no folder can be made. Unlike the
        // permission rows, this one also stops root.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(file));
        reason = QStringLiteral("フォルダー「%1」を作成できません")
                     .arg(QFileInfo(SettingsFilePath()).absolutePath());
    } else if (blocker == "file-is-folder") {
        // A folder now occupies the very path of the settings file, so no file can be put there.
        QVERIFY(QDir().mkpath(SettingsFilePath()));
    } else {
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop root");
        QVERIFY(WriteSetting("SERVER", "NAME", "earlier"));
        earlierValueExpected = true;
        // Both targets get mode 0500. A read-only folder can be searched but takes no new files. A
        // read-only file sits in a folder that is still writable, where renaming a new file over
        // it would succeed, so the store has to honour the file's own mode.
        const QString target = blocker == "read-only-file" ? SettingsFilePath() : folder;
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
    }

    for (const auto& [section, key] : {std::pair{"SERVER", "NAME"}, {"SERVER", "PASSWORD"}}) {
        const Status written = WriteSetting(section, key, value);
        QVERIFY(!written.isOk());
        QCOMPARE(written.number(), ErrorCode::SettingsWrite);
        QVERIFY2(written.description().contains(QStringLiteral("保存できません")),
                 qPrintable(written.description()));
        QVERIFY2(written.description().contains(reason), qPrintable(written.description()));
        QVERIFY(!written.description().contains(value));
    }
    // A refused write must leave the stored value readable, which is only asked where there was
    // one before.
    if (earlierValueExpected)
        QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("earlier"));
    // Gives write permission back, because files cannot be removed from a folder its owner may not
    // write to. The results are not checked, as not every row leaves both paths in place.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
}

// A new key goes after the last line of its section that is not blank, and a new section goes to
// the end of the file after one blank line. Everything else has to stay byte for byte.
void SettingsStoreTest::writeChangesItsOwnLineOnly_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Each row gets the same three writes: SERVER/NAME replaced, SERVER/USERID added to
    // its section, NEW/KEY added with a section of its own.
    QTest::newRow("line without '='")
        << QByteArray("[SERVER]\nNAME=db1\nthis line has no equals sign\n\n[DIRSET]\nPOPATH=/po\n")
        << QByteArray("[SERVER]\nNAME=db2\nthis line has no equals sign\nUSERID=sa\n\n"
                      "[DIRSET]\nPOPATH=/po\n\n[NEW]\nKEY=v\n");
    // The unfinished header still ends the section before it: USERID goes above [BROKEN, not after
    // X=1.
    QTest::newRow("section header without ']'")
        << QByteArray("[SERVER]\nNAME=db1\n[BROKEN\nX=1\n")
        << QByteArray("[SERVER]\nNAME=db2\nUSERID=sa\n[BROKEN\nX=1\n\n[NEW]\nKEY=v\n");
    // Only the value between '=' and the trailing comment is replaced, and USERID goes before the
    // two blank lines, which keep separating the sections.
    QTest::newRow("comments, blank lines, trailing comment")
        << QByteArray("; installed by the administrator\n[SERVER]\n# not a comment to the store\n"
                      "NAME=db1 ; the main server\n\n\n[DIRSET]\nPOPATH=/po\n")
        << QByteArray("; installed by the administrator\n[SERVER]\n# not a comment to the store\n"
                      "NAME=db2 ; the main server\nUSERID=sa\n\n\n[DIRSET]\nPOPATH=/po\n\n"
                      "[NEW]\nKEY=v\n");
    // Added lines take the line end the file already uses. A bare \n among them would make the
    // comparison fail.
    QTest::newRow("Windows line ends")
        << QByteArray("[SERVER]\r\nNAME=db1\r\n\r\n[DIRSET]\r\nPOPATH=/po\r\n")
        << QByteArray("[SERVER]\r\nNAME=db2\r\nUSERID=sa\r\n\r\n[DIRSET]\r\nPOPATH=/po\r\n\r\n"
                      "[NEW]\r\nKEY=v\r\n");
    // The last line first has to be given a line end, otherwise USERID=sa would be joined on to
    // db2.
    QTest::newRow("no line end at the end")
        << QByteArray("[SERVER]\nNAME=db1")
        << QByteArray("[SERVER]\nNAME=db2\nUSERID=sa\n\n[NEW]\nKEY=v\n");
    // When a section and key are repeated the last one is the one that counts, so the change and
    // the new key both go into the second [SERVER] and "first" stays as it is.
    QTest::newRow("section and key repeated: the one the store reads changes")
        << QByteArray("[SERVER]\nNAME=first\n\n[DIRSET]\nPOPATH=/po\n\n[SERVER]\nNAME=db1\n")
        << QByteArray("[SERVER]\nNAME=first\n\n[DIRSET]\nPOPATH=/po\n\n[SERVER]\nNAME=db2\n"
                      "USERID=sa\n\n[NEW]\nKEY=v\n");
    // The three bytes stay in front and must not hide the first header. Were they read as part of
    // it, a second [SERVER] would be added at the end.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[SERVER]\nNAME=db1\n")
                                     << QByteArray("\xef\xbb\xbf[SERVER]\nNAME=db2\nUSERID=sa\n\n"
                                                   "[NEW]\nKEY=v\n");
    // The first section in an empty file gets no blank line before it; the second one does.
    QTest::newRow("empty file") << QByteArray()
                                << QByteArray("[SERVER]\nNAME=db2\nUSERID=sa\n\n[NEW]\nKEY=v\n");
}

void SettingsStoreTest::writeChangesItsOwnLineOnly() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    putSettingsFile(before);
    // The three writes build on one another and the bytes are compared once at the end, so every
    // row's expected text is the sum of all three.
    for (const auto& [section, key, value] :
         {std::tuple{"SERVER", "NAME", "db2"}, {"SERVER", "USERID", "sa"}, {"NEW", "KEY", "v"}}) {
        const Status written = WriteSetting(section, key, value);
        QVERIFY2(written.isOk(), qPrintable(written.description()));
    }
    QCOMPARE(fileBytes(SettingsFilePath()), after);
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("db2"));
    QCOMPARE(ReadSetting("SERVER", "USERID").value(), QStringLiteral("sa"));
    QCOMPARE(ReadSetting("NEW", "KEY").value(), QStringLiteral("v"));
    QCOMPARE(fileMode(SettingsFilePath()), 0600);
    // Nothing of the write's own is left beside the file.
    QCOMPARE(QDir(QFileInfo(SettingsFilePath()).absolutePath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(SettingsFilePath()).fileName()});
}

void SettingsStoreTest::writeThatWouldNotReadBackIsRefusedAndChangesNothing() {
    // The quote opened on line 5 runs to the end of the file: anything added after it
    // would be read as part of that value.
    const QByteArray before("[SERVER]\nNAME=db1\n\n[DIRSET]\nPOPATH=\"/po\n");
    putSettingsFile(before);
    // Both entries would have to go below the open quote: NEW as a section at the end of the file,
    // OTHER after the POPATH line. The store must notice this before it touches the file, so the
    // bytes are compared after each attempt.
    for (const auto& [section, key] : {std::pair{"NEW", "KEY"}, {"DIRSET", "OTHER"}}) {
        const Status written = WriteSetting(section, key, "v");
        QVERIFY(!written.isOk());
        QCOMPARE(written.number(), ErrorCode::SettingsWrite);
        QVERIFY2(written.description().contains(QStringLiteral("5行目")),
                 qPrintable(written.description()));
        QVERIFY(written.description().contains(QStringLiteral("変更していません")));
        QCOMPARE(fileBytes(SettingsFilePath()), before);
        QCOMPARE(ReadSetting(section, key).value(), QString());
    }
    // An entry the open quote does not reach is written as usual.
    QVERIFY(WriteSetting("SERVER", "USERID", "sa"));
    // USERID belongs after NAME, above the open quote, so it reads back correctly and the damaged
    // line is left as it was.
    QCOMPARE(fileBytes(SettingsFilePath()),
             QByteArray("[SERVER]\nNAME=db1\nUSERID=sa\n\n[DIRSET]\nPOPATH=\"/po\n"));
}

// Renaming a finished file over the settings path would replace the link with a regular file and
// leave the linked one out of date. The store has to follow the link and write to its target.
void SettingsStoreTest::linkedSettingsFileIsWrittenWhereItPoints() {
    const QString real = m_user->home() + QStringLiteral("/dotfiles/tavlo.ini");
    QVERIFY(QDir().mkpath(QFileInfo(real).absolutePath()));
    QVERIFY(writeFileBytes(real, "[SERVER]\nNAME=db1\n"));
    // No write has happened yet to create the settings folder, so it is made here for the link to
    // go into.
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QVERIFY(QFile::link(real, SettingsFilePath()));
    QVERIFY(WriteSetting("SERVER", "USERID", "sa"));
    QVERIFY(QFileInfo(SettingsFilePath()).isSymLink());
    QCOMPARE(fileBytes(real), QByteArray("[SERVER]\nNAME=db1\nUSERID=sa\n"));
    QCOMPARE(ReadSetting("SERVER", "USERID").value(), QStringLiteral("sa"));
}

void SettingsStoreTest::clearLegacyPasswordIsUsedThenReplaced() {
    QVERIFY(WriteSetting("SERVER", "NAME", "db1"));
    // Puts the text into the file as it is, past the encryption. A stored value without the mark
    // is taken as a clear password and returned unchanged.
    putStoredPassword(QStringLiteral("legacy pw;1"));

    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("legacy pw;1"));

    // What the settings dialog does on OK: save what it read.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", ReadSetting("SERVER", "PASSWORD").value()));
    QVERIFY(PasswordVault::isProtected(storedPassword()));
    // Protecting the entry is not enough: the clear text must not survive in another file either,
    // such as a backup of the old settings.
    QVERIFY(!m_user->allFileBytes().contains("legacy pw"));
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("legacy pw;1"));
}

void SettingsStoreTest::passwordNeverReachesAFileInClear_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "Tr0ub4dor&3";
    QTest::newRow("ini punctuation") << "x;DATABASE=other,#1";
    QTest::newRow("Japanese") << "秘密のパスワード";
    QTest::newRow("blanks around") << "  spaced out  ";
    QTest::newRow("long") << QString(300, QLatin1Char('p'));
}

void SettingsStoreTest::passwordNeverReachesAFileInClear() {
    QFETCH(QString, password);
    QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), password);

    const QByteArray everything = m_user->allFileBytes();
    // Without this, an empty result from allFileBytes() would satisfy both of the following checks
    // and prove nothing.
    QVERIFY(!everything.isEmpty());
    QVERIFY(!everything.contains(password.toUtf8()));
    // Base64 alone is an encoding that anyone can undo, and the search for the clear text would
    // not notice it.
    QVERIFY(!everything.contains(password.toUtf8().toBase64()));
    QVERIFY(PasswordVault::isProtected(storedPassword()));
}

void SettingsStoreTest::keyFileIsCreatedPrivateOnFirstPasswordOnly() {
    const QString keyFile = PasswordVault::keyFilePath();
    QVERIFY(keyFile.startsWith(m_user->dataHome() + QLatin1Char('/')));
    QVERIFY(WriteSetting("SERVER", "NAME", "db1"));
    // An empty password needs no encryption, so neither this save nor the plain one before it may
    // create a key.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", ""));
    QVERIFY(!QFile::exists(keyFile));

    // As with the settings file, umask 0 shows that the private modes come from the code creating
    // the key, and the umask is restored before the first check can return.
    const mode_t previous = ::umask(0);
    const Status written = WriteSetting("SERVER", "PASSWORD", "pw");
    ::umask(previous);
    QVERIFY(written);
    QCOMPARE(fileMode(keyFile), 0600);
    QCOMPARE(fileMode(QFileInfo(keyFile).absolutePath()), 0700);
    QCOMPARE(QFileInfo(keyFile).size(), 32);
    const QByteArray key = fileBytes(keyFile);

    // The same password saved again uses the same key with a fresh nonce.
    const QString firstForm = storedPassword();
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "pw"));
    QCOMPARE(fileBytes(keyFile), key);
    // Equal stored forms would mean that the nonce was used twice with the same key. The unchanged
    // key file above rules out a new key as the reason for the difference.
    QVERIFY(storedPassword() != firstForm);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("pw"));
}

void SettingsStoreTest::keyFileThatCannotBeMadeIsRefusedSayingWhy() {
    const QString dataHome = m_user->home() + QStringLiteral("/not-a-folder");
    QVERIFY(writeFileBytes(dataHome, "x"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString keyFile = PasswordVault::keyFilePath();
    // Confirms that the vault follows the changed variable. Otherwise the key would be made in the
    // usual place and the write below would succeed.
    QVERIFY(keyFile.startsWith(dataHome + QLatin1Char('/')));

    const Status written = WriteSetting("SERVER", "PASSWORD", "pw");
    QVERIFY(!written);
    QCOMPARE(written.number(), ErrorCode::SettingsWrite);
    // The whole text is compared because it nests three causes: the password was not saved, the
    // key file could not be made, its folder could not be made. The arg() call with two arguments
    // fills both places in one pass, so a % in the first path cannot disturb the second.
    QCOMPARE(
        written.description(),
        QStringLiteral("パスワードを保存できません。暗号化の鍵を用意できません（鍵ファイル「%1」"
                       "を作成できません: フォルダー「%2」を作成できません）。")
            .arg(keyFile, QFileInfo(keyFile).absolutePath()));
    QVERIFY(ReadSetting("SERVER", "PASSWORD").value().isEmpty());
}

void SettingsStoreTest::undecryptablePasswordGivesTheMessage_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("store copied from another account") << "other-key";
    QTest::newRow("key lost") << "no-key";
    QTest::newRow("key file damaged") << "short-key";
    QTest::newRow("ciphertext tampered") << "flip";
    QTest::newRow("ciphertext cut short") << "truncate";
    QTest::newRow("garbage after the mark") << "garbage";
    QTest::newRow("mark alone") << "mark-only";
}

// Saves a good password, damages either the key file or the stored text, and expects the read to
// fail with one error number whatever the damage. An unreadable password must never come back as
// an empty or garbled value.
void SettingsStoreTest::undecryptablePasswordGivesTheMessage() {
    QFETCH(QString, damage);
    const QString password = QStringLiteral("right-password");
    QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
    const QString keyFile = PasswordVault::keyFilePath();
    QString stored = storedPassword();

    if (damage == "other-key") {
        // Has the right length of 32 bytes, so it passes as a key and the failure has to come from
        // the decryption itself.
        QVERIFY(writeFileBytes(keyFile, QByteArray(32, 'k')));
    } else if (damage == "no-key") {
        QVERIFY(QFile::remove(keyFile));
    } else if (damage == "short-key") {
        // One byte short of the 32 a key has.
        QVERIFY(writeFileBytes(keyFile, fileBytes(keyFile).left(31)));
    } else if (damage == "flip") {
        // Ten characters from the end is clear of the padding, which is at most two characters in
        // Base64. Writing 'A', or 'B' where an 'A' already stands, always changes the text and
        // keeps it decodable, so only the check of the ciphertext can catch it.
        const int at = stored.size() - 10;
        stored[at] = stored[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        putStoredPassword(stored);
    } else if (damage == "truncate") {
        // Eight characters are two whole Base64 groups, so the rest can still be decoded and the
        // loss has to be noticed when decrypting.
        putStoredPassword(stored.left(stored.size() - 8));
    } else if (damage == "garbage") {
        putStoredPassword(QStringLiteral("enc1:not base64 at all!"));
    } else if (damage == "mark-only") {
        putStoredPassword(QStringLiteral("enc1:"));
    }

    const Result<QString> read = ReadSetting("SERVER", "PASSWORD");
    QVERIFY(!read.isOk());
    QCOMPARE(read.error().number, ErrorCode::PasswordUnreadable);
    if (damage == "no-key") {
        // No key file and no keyring within reach (the test has no session bus): the
        // message names the key file and how to put the key there.
        QCOMPARE(read.error().description, PasswordVault::unreachableKeyMessage());
        QVERIFY(read.error().description.contains(keyFile));
        QVERIFY(read.error().description.contains(
            QStringLiteral("env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR "
                           "tavlo settings set SERVER PASSWORD")));
    } else {
        // The remaining rows share one text that asks for the password to be entered again and
        // does not tell the kinds of damage apart.
        QCOMPARE(read.error().description,
                 QStringLiteral("保存されているパスワードを読み取れません。"
                                "「環境設定」でパスワードを入力し直してください。"));
    }

    // Entering it again in the settings dialog mends it.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
    // With the key file missing or too short, the save before this line also had to put a usable
    // key in place, or this read would fail again.
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), password);
}

void SettingsStoreTest::passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept_data() {
    QTest::addColumn<QString>("password");
    // The part of the message that tells the user which character is not accepted.
    QTest::addColumn<QString>("named");
    QTest::newRow("closing brace") << "ab}c;DATABASE=x"
                                   << "「}」";
    QTest::newRow("brace alone") << "}"
                                 << "「}」";
    // The length is given because fromUtf16() would otherwise stop at the NUL and produce just
    // "ab", a password that is accepted.
    QTest::newRow("NUL") << QString::fromUtf16(u"ab\0cd", 5) << "NUL";
}

void SettingsStoreTest::passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept() {
    QFETCH(QString, password);
    QFETCH(QString, named);
    // Refused before anything is made: no key either.
    Status refused = WriteSetting("SERVER", "PASSWORD", password);
    QVERIFY(!refused.isOk());
    QVERIFY(!QFile::exists(PasswordVault::keyFilePath()));
    QVERIFY(!QFile::exists(SettingsFilePath()));

    QVERIFY(WriteSetting("SERVER", "PASSWORD", "old-pw"));
    const QByteArray settings = fileBytes(SettingsFilePath());
    const QByteArray key = fileBytes(PasswordVault::keyFilePath());
    // The lower-case names show that the check applies to the password entry in any spelling.
    // There is now an older password to lose, so the settings, the key and the value read back are
    // all compared afterwards.
    refused = WriteSetting("server", "password", password);
    QVERIFY(!refused.isOk());
    QCOMPARE(refused.number(), ErrorCode::ConnectionValue);
    QVERIFY2(refused.description().contains(named), qPrintable(refused.description()));
    QVERIFY(refused.description().contains(QStringLiteral("保存できません")));
    // The message may name the character but not quote the password. For the row with the brace
    // alone the two are the same, so it is left out here.
    if (password.size() > 1)
        QVERIFY(!refused.description().contains(password.left(2)));
    QCOMPARE(fileBytes(SettingsFilePath()), settings);
    QCOMPARE(fileBytes(PasswordVault::keyFilePath()), key);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("old-pw"));
}

void SettingsStoreTest::typedKeysAddressTheEntriesTheFileAlreadyHas() {
    // A file as every earlier version wrote it: the store's names upper-cased.
    putSettingsFile("[DIRSET]\nPOPATH=/srv/po\n\n[SERVER]\nNAME=db1\nUSERID=sa\n\n"
                    "[DATABASE]\nDBNAME=PO\n\n[PRINTER]\nDEFPRINTER=Office ON ipp://x\n");
    putStoredPassword(QStringLiteral("legacy-clear"));
    const struct {
        SettingKey key;
        const char* value;
    } expected[] = {
        {SettingKey::SheetFolder, "/srv/po"}, {SettingKey::ServerName, "db1"},
        {SettingKey::UserId, "sa"},           {SettingKey::Password, "legacy-clear"},
        {SettingKey::DbName, "PO"},           {SettingKey::Printer, "Office ON ipp://x"},
    };
    for (const auto& e : expected) {
        QCOMPARE(ReadSetting(e.key).value(), QString::fromUtf8(e.value));
        // Reads the same entry again by its section and name in lower case, so the typed key and
        // the text form must agree on where it lives.
        const SettingKeyInfo& info = SettingInfo(e.key);
        QCOMPARE(ReadSetting(QString::fromLatin1(info.section).toLower(),
                             QString::fromLatin1(info.name).toLower())
                     .value(),
                 QString::fromUtf8(e.value));
    }
    // A typed write replaces the line the file has instead of adding one.
    QVERIFY(WriteSetting(SettingKey::Printer, QStringLiteral("Other ON lpd://y")));
    // The file keeps its own upper-case spelling of the name; only the value after '=' changes.
    QVERIFY(fileBytes(SettingsFilePath()).contains("[PRINTER]\nDEFPRINTER=Other ON lpd://y\n"));
    // POPATH, NAME, USERID, DBNAME, DEFPRINTER and the password put in above. A seventh would mean
    // the typed write had added a line.
    QCOMPARE(rawEntryCount(), 6);
}

void SettingsStoreTest::storeThatIsNotTheUsersOwnIsRefusedSayingWhy_data() {
    QTest::addColumn<QString>("kind");
    // Pieces of text that must all appear in the message, for reading as well as for saving.
    QTest::addColumn<QStringList>("said");
    QTest::newRow("the folder is another account's")
        << "other-owner" << QStringList{"アカウント「nobody」", "このアカウントではなく"};
    QTest::newRow("the file is a named pipe") << "fifo" << QStringList{"名前付きパイプ（FIFO）"};
}

// Settings that another account could change are not read, and a save says why
// rather than blaming another program; a file that is no file is never opened.
void SettingsStoreTest::storeThatIsNotTheUsersOwnIsRefusedSayingWhy() {
    QFETCH(QString, kind);
    QFETCH(QStringList, said);
    QVERIFY(WriteSetting("SERVER", "NAME", "db-mine"));
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    if (kind == "other-owner") {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("giving a folder to another account takes root and the account nobody");
        // Only the folder changes hands; the file still belongs to the user. That must be enough
        // for a refusal, since the owner of a folder can replace the files in it.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        QVERIFY(QFile::remove(SettingsFilePath()));
        // Opening a pipe for reading normally blocks until someone opens it for writing, so a
        // store that opened the path before checking its type would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(SettingsFilePath()).constData(), 0600), 0);
    }
    const QString where = kind == "fifo" ? SettingsFilePath() : folder;
    // The checks return from the lambda alone when they fail: the failure is recorded and the test
    // goes on. The error number is SettingsWrite even when the refused call was a read.
    const auto verifyReason = [&](const Error& error) {
        QCOMPARE(error.number, ErrorCode::SettingsWrite);
        QVERIFY2(error.description.contains(where), qPrintable(error.description));
        for (const QString& words : said)
            QVERIFY2(error.description.contains(words), qPrintable(error.description));
        QVERIFY2(!error.description.contains("別のプログラム"), qPrintable(error.description));
    };
    for (const SettingKey key : {SettingKey::ServerName, SettingKey::Password}) {
        const Result<QString> read = ReadSetting(key);
        QVERIFY(!read.isOk());
        verifyReason(read.error());
    }
    // Reading the pipe would block the test itself, so there are no bytes to compare in that row.
    const QByteArray before = kind == "fifo" ? QByteArray() : fileBytes(SettingsFilePath());
    // Has to stand before the write that logs the warning. It also makes the warning a
    // requirement, as QtTest fails a test whose expected message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write SERVER NAME"));
    const Status written = WriteSetting("SERVER", "NAME", "db-other");
    QVERIFY(!written.isOk());
    verifyReason(written.error());
    QVERIFY(written.description().contains("保存できません"));
    if (kind != "fifo")
        QCOMPARE(fileBytes(SettingsFilePath()), before);
    // Nothing of the write's own is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                    QDir::NoDotAndDotDot),
             QStringList{QFileInfo(SettingsFilePath()).fileName()});
}

// The user's own folder, made read-only: a save says the folder cannot be written, not
// that another program is saving.
void SettingsStoreTest::readOnlySettingsFolderIsSaidSoNotAnotherProgram() {
    QVERIFY(WriteSetting("SERVER", "NAME", "db-mine"));
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    // Permission bits do not stop root, so under root the write has to run as another account.
    // That account must own the folder and the file, or the store would refuse them for their
    // owner and not for the mode.
    if (::geteuid() == 0) {
        // The run's account below is "nobody": the folder and file are its own.
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        for (const QString& path : {folder, SettingsFilePath()})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid),
                     0);
        // Lets the other account pass through the home folder to reach the settings below it.
        QCOMPARE(::chmod(QFile::encodeName(m_user->home()).constData(), 0755), 0);
    }
    // Readable and searchable but not writable: the existing settings can still be read, while no
    // new file can be made beside them.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    // The call hands back text and leaves the checking to the code below. Should the write
    // succeed, the marker "<written>" matches no expected message and shows up in the failure
    // output.
    const Logged seen = asAccountModesStop([] {
        const Status written = WriteSetting("SERVER", "NAME", "db-other");
        return written.isOk() ? QStringLiteral("<written>") : written.description();
    });
    // Mode and owner are put back before the message is checked, because a failed check returns at
    // once. The last read needs the owner restored too, since a folder belonging to another
    // account is refused. Without root the chown changes nothing.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    for (const QString& path : {folder, SettingsFilePath()})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
    QVERIFY2(seen.value.contains(QStringLiteral("フォルダー「%1」に書き込めません").arg(folder)),
             qPrintable(seen.value));
    QVERIFY2(!seen.value.contains(QStringLiteral("別のプログラム")), qPrintable(seen.value));
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("db-mine"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// the class, because Q_OBJECT is used in a .cpp file and the generated code needs the full
// definition.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_SettingsStore.moc"
