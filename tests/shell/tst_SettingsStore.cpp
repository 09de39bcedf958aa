#include "SettingsFixture.h"

#include <QRegularExpression>

#include <QTemporaryDir>
#include <QTest>
#include <functional>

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
    void initTestCase();
    void init();
    void cleanup();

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
    void undecryptablePasswordGivesTheMessage_data();
    void undecryptablePasswordGivesTheMessage();
    void passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept_data();
    void passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept();

    void typedKeysAddressTheEntriesTheFileAlreadyHas();
    void systemDefaultsGiveWhatTheUserHasNot_data();
    void systemDefaultsGiveWhatTheUserHasNot();
    void systemDefaultsFolderListFollowsXdgConfigDirs_data();
    void systemDefaultsFolderListFollowsXdgConfigDirs();
    void valueEqualToTheDefaultIsNoValueOfTheUsersOwn();
    void emptyOfTheUsersOwnWinsOverTheDefaultUntilUnset();
    void defaultsFileOthersCouldChangeIsNotRead_data();
    void defaultsFileOthersCouldChangeIsNotRead();
    void defaultsFileThatCannotBeUsedIsSkippedSayingWhy_data();
    void defaultsFileThatCannotBeUsedIsSkippedSayingWhy();
    void storeThatIsNotTheUsersOwnIsRefusedSayingWhy_data();
    void storeThatIsNotTheUsersOwnIsRefusedSayingWhy();
    void readOnlySettingsFolderIsSaidSoNotAnotherProgram();

private:
    void putFile(const QByteArray& bytes);

    QTemporaryDir m_runtime;
    std::unique_ptr<IsolatedUser> m_user;
};

void SettingsStoreTest::initTestCase() {
    withoutSessionBus(m_runtime.path());
}

void SettingsStoreTest::init() {
    m_user = std::make_unique<IsolatedUser>();
}

void SettingsStoreTest::cleanup() {
    m_user.reset();
}

void SettingsStoreTest::putFile(const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QVERIFY(writeFileBytes(SettingsFilePath(), bytes));
}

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
    QCOMPARE(rawEntryCount(), 1);
}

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
    QTest::newRow("variant look-alike") << "@Variant(\\0\\0\\0\\x7f)";
    QTest::newRow("quotes and backslashes") << "\"quoted\" \\\\server\\share";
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
        QCOMPARE(read.value(), value);
    }
}

void SettingsStoreTest::missingEntryReadsEmptyAndCreatesNothing() {
    for (const auto& [section, key] :
         {std::pair{"SERVER", "NAME"}, {"SERVER", "PASSWORD"}, {"PRINTER", "Defprinter"}}) {
        const Result<QString> read = ReadSetting(section, key);
        QVERIFY(read.isOk());
        QCOMPARE(read.value(), QString());
    }
    QVERIFY(!QFile::exists(SettingsFilePath()));
    QVERIFY(WriteSetting("SERVER", "NAME", "db1"));
    QCOMPARE(ReadSetting("SERVER", "USERID").value(), QString());
    QCOMPARE(ReadSetting("NOSECTION", "NAME").value(), QString());
}

void SettingsStoreTest::eachApplicationNameHasItsOwnEntries() {
    gAppName = QStringLiteral("tavlo");
    QVERIFY(WriteSetting("SERVER", "NAME", "main-server"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "main-pw"));
    const QString mainFile = SettingsFilePath();

    gAppName = QStringLiteral("tavlo-copy");
    QVERIFY(SettingsFilePath() != mainFile);
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QString());
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QString());
    QVERIFY(WriteSetting("SERVER", "NAME", "copy-server"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "copy-pw"));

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
    const Status written = WriteSetting("SERVER", "NAME", "db1");
    ::umask(previous);
    QVERIFY(written);
    QCOMPARE(fileMode(SettingsFilePath()), 0600);
    QCOMPARE(fileMode(QFileInfo(SettingsFilePath()).absolutePath()), 0700);
    QVERIFY(SettingsFilePath().startsWith(m_user->configHome() + QLatin1Char('/')));

    // A file left readable by others (an older copy, a restore) is tightened on save.
    QVERIFY(QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(WriteSetting("SERVER", "USERID", "sa"));
    QCOMPARE(fileMode(SettingsFilePath()), 0600);
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("db1"));
}

void SettingsStoreTest::readSeesWhatAnotherInstanceSaved() {
    QVERIFY(WriteSetting("DIRSET", "POPATH", "/srv/po/aaaa"));
    QCOMPARE(ReadSetting("DIRSET", "POPATH").value(), QStringLiteral("/srv/po/aaaa"));
    // Another process rewrites the file: same size, same second.
    QByteArray bytes = fileBytes(SettingsFilePath());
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

void SettingsStoreTest::refusedWriteIsAFailureValue() {
    QFETCH(QString, blocker);
    const QString value = QStringLiteral("value-that-must-not-leak");
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    bool earlierValueExpected = false;
    if (blocker == "config-home-file") {
        const QString file = m_user->home() + QStringLiteral("/not-a-folder");
        QVERIFY(writeFileBytes(file, "x"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(file));
    } else if (blocker == "file-is-folder") {
        QVERIFY(QDir().mkpath(SettingsFilePath()));
    } else {
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop root");
        QVERIFY(WriteSetting("SERVER", "NAME", "earlier"));
        earlierValueExpected = true;
        const QString target = blocker == "read-only-file" ? SettingsFilePath() : folder;
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
    }

    for (const auto& [section, key] : {std::pair{"SERVER", "NAME"}, {"SERVER", "PASSWORD"}}) {
        const Status written = WriteSetting(section, key, value);
        QVERIFY(!written.isOk());
        QCOMPARE(written.number(), ErrorCode::SettingsWrite);
        QVERIFY2(written.description().contains(QStringLiteral("保存できません")),
                 qPrintable(written.description()));
        QVERIFY(!written.description().contains(value));
    }
    if (earlierValueExpected)
        QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("earlier"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
}

void SettingsStoreTest::writeChangesItsOwnLineOnly_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Each row gets the same three writes: SERVER/NAME replaced, SERVER/USERID added to
    // its section, NEW/KEY added with a section of its own.
    QTest::newRow("line without '='")
        << QByteArray("[SERVER]\nNAME=db1\nthis line has no equals sign\n\n[DIRSET]\nPOPATH=/po\n")
        << QByteArray("[SERVER]\nNAME=db2\nthis line has no equals sign\nUSERID=sa\n\n"
                      "[DIRSET]\nPOPATH=/po\n\n[NEW]\nKEY=v\n");
    QTest::newRow("section header without ']'")
        << QByteArray("[SERVER]\nNAME=db1\n[BROKEN\nX=1\n")
        << QByteArray("[SERVER]\nNAME=db2\nUSERID=sa\n[BROKEN\nX=1\n\n[NEW]\nKEY=v\n");
    QTest::newRow("comments, blank lines, trailing comment")
        << QByteArray("; installed by the administrator\n[SERVER]\n# not a comment to the store\n"
                      "NAME=db1 ; the main server\n\n\n[DIRSET]\nPOPATH=/po\n")
        << QByteArray("; installed by the administrator\n[SERVER]\n# not a comment to the store\n"
                      "NAME=db2 ; the main server\nUSERID=sa\n\n\n[DIRSET]\nPOPATH=/po\n\n"
                      "[NEW]\nKEY=v\n");
    QTest::newRow("Windows line ends")
        << QByteArray("[SERVER]\r\nNAME=db1\r\n\r\n[DIRSET]\r\nPOPATH=/po\r\n")
        << QByteArray("[SERVER]\r\nNAME=db2\r\nUSERID=sa\r\n\r\n[DIRSET]\r\nPOPATH=/po\r\n\r\n"
                      "[NEW]\r\nKEY=v\r\n");
    QTest::newRow("no line end at the end")
        << QByteArray("[SERVER]\nNAME=db1")
        << QByteArray("[SERVER]\nNAME=db2\nUSERID=sa\n\n[NEW]\nKEY=v\n");
    QTest::newRow("section and key repeated: the one the store reads changes")
        << QByteArray("[SERVER]\nNAME=first\n\n[DIRSET]\nPOPATH=/po\n\n[SERVER]\nNAME=db1\n")
        << QByteArray("[SERVER]\nNAME=first\n\n[DIRSET]\nPOPATH=/po\n\n[SERVER]\nNAME=db2\n"
                      "USERID=sa\n\n[NEW]\nKEY=v\n");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[SERVER]\nNAME=db1\n")
                                     << QByteArray("\xef\xbb\xbf[SERVER]\nNAME=db2\nUSERID=sa\n\n"
                                                   "[NEW]\nKEY=v\n");
    QTest::newRow("empty file") << QByteArray()
                                << QByteArray("[SERVER]\nNAME=db2\nUSERID=sa\n\n[NEW]\nKEY=v\n");
}

void SettingsStoreTest::writeChangesItsOwnLineOnly() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    putFile(before);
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
    putFile(before);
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
    QCOMPARE(fileBytes(SettingsFilePath()),
             QByteArray("[SERVER]\nNAME=db1\nUSERID=sa\n\n[DIRSET]\nPOPATH=\"/po\n"));
}

void SettingsStoreTest::linkedSettingsFileIsWrittenWhereItPoints() {
    const QString real = m_user->home() + QStringLiteral("/dotfiles/tavlo.ini");
    QVERIFY(QDir().mkpath(QFileInfo(real).absolutePath()));
    QVERIFY(writeFileBytes(real, "[SERVER]\nNAME=db1\n"));
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QVERIFY(QFile::link(real, SettingsFilePath()));
    QVERIFY(WriteSetting("SERVER", "USERID", "sa"));
    QVERIFY(QFileInfo(SettingsFilePath()).isSymLink());
    QCOMPARE(fileBytes(real), QByteArray("[SERVER]\nNAME=db1\nUSERID=sa\n"));
    QCOMPARE(ReadSetting("SERVER", "USERID").value(), QStringLiteral("sa"));
}

void SettingsStoreTest::clearLegacyPasswordIsUsedThenReplaced() {
    QVERIFY(WriteSetting("SERVER", "NAME", "db1"));
    putStoredPassword(QStringLiteral("legacy pw;1"));

    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("legacy pw;1"));

    // What the settings dialog does on OK: save what it read.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", ReadSetting("SERVER", "PASSWORD").value()));
    QVERIFY(PasswordVault::isProtected(storedPassword()));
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
    QVERIFY(!everything.isEmpty());
    QVERIFY(!everything.contains(password.toUtf8()));
    QVERIFY(!everything.contains(password.toUtf8().toBase64()));
    QVERIFY(PasswordVault::isProtected(storedPassword()));
}

void SettingsStoreTest::keyFileIsCreatedPrivateOnFirstPasswordOnly() {
    const QString keyFile = PasswordVault::keyFilePath();
    QVERIFY(keyFile.startsWith(m_user->dataHome() + QLatin1Char('/')));
    QVERIFY(WriteSetting("SERVER", "NAME", "db1"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", ""));
    QVERIFY(!QFile::exists(keyFile));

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
    QVERIFY(storedPassword() != firstForm);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("pw"));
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

void SettingsStoreTest::undecryptablePasswordGivesTheMessage() {
    QFETCH(QString, damage);
    const QString password = QStringLiteral("right-password");
    QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
    const QString keyFile = PasswordVault::keyFilePath();
    QString stored = storedPassword();

    if (damage == "other-key") {
        QVERIFY(writeFileBytes(keyFile, QByteArray(32, 'k')));
    } else if (damage == "no-key") {
        QVERIFY(QFile::remove(keyFile));
    } else if (damage == "short-key") {
        QVERIFY(writeFileBytes(keyFile, fileBytes(keyFile).left(31)));
    } else if (damage == "flip") {
        const int at = stored.size() - 10;
        stored[at] = stored[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        putStoredPassword(stored);
    } else if (damage == "truncate") {
        putStoredPassword(stored.left(stored.size() - 8));
    } else if (damage == "garbage") {
        putStoredPassword(QStringLiteral("enc1:not base64 at all!"));
    } else if (damage == "mark-only") {
        putStoredPassword(QStringLiteral("enc1:"));
    }

    const Result<QString> read = ReadSetting("SERVER", "PASSWORD");
    QVERIFY(!read.isOk());
    QCOMPARE(read.error().number, ErrorCode::PasswordUnreadable);
    QCOMPARE(read.error().description,
             QStringLiteral("保存されているパスワードを読み取れません。"
                            "「環境設定」でパスワードを入力し直してください。"));

    // Entering it again in the settings dialog mends it.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", password));
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), password);
}

void SettingsStoreTest::passwordNoConnectionCanCarryIsRefusedAndTheStoredOneKept_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("named");
    QTest::newRow("closing brace") << "ab}c;DATABASE=x"
                                   << "「}」";
    QTest::newRow("brace alone") << "}"
                                 << "「}」";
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
    refused = WriteSetting("server", "password", password);
    QVERIFY(!refused.isOk());
    QCOMPARE(refused.number(), ErrorCode::ConnectionValue);
    QVERIFY2(refused.description().contains(named), qPrintable(refused.description()));
    QVERIFY(refused.description().contains(QStringLiteral("保存できません")));
    if (password.size() > 1)
        QVERIFY(!refused.description().contains(password.left(2)));
    QCOMPARE(fileBytes(SettingsFilePath()), settings);
    QCOMPARE(fileBytes(PasswordVault::keyFilePath()), key);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("old-pw"));
}

void SettingsStoreTest::typedKeysAddressTheEntriesTheFileAlreadyHas() {
    // A file as every earlier version wrote it: the store's names upper-cased.
    putFile("[DIRSET]\nPOPATH=/srv/po\n\n[SERVER]\nNAME=db1\nUSERID=sa\n\n"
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
        const SettingKeyInfo& info = SettingInfo(e.key);
        QCOMPARE(ReadSetting(QString::fromLatin1(info.section).toLower(),
                             QString::fromLatin1(info.name).toLower())
                     .value(),
                 QString::fromUtf8(e.value));
    }
    // A typed write replaces the line the file has instead of adding one.
    QVERIFY(WriteSetting(SettingKey::Printer, QStringLiteral("Other ON lpd://y")));
    QVERIFY(fileBytes(SettingsFilePath()).contains("[PRINTER]\nDEFPRINTER=Other ON lpd://y\n"));
    QCOMPARE(rawEntryCount(), 6);
}

void SettingsStoreTest::systemDefaultsGiveWhatTheUserHasNot_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    // Where the value comes from: "user", the defaults folder "first" or "second", or
    // "default" (the table's).
    QTest::addColumn<QString>("origin");
    const QByteArray a("[SERVER]\nNAME=db-a\n");
    const QByteArray b("[SERVER]\nNAME=db-b\nUSERID=b-user\n");
    const QByteArray none;
    const int name = int(SettingKey::ServerName);
    const int printer = int(SettingKey::Printer);
    const QByteArray office("[PRINTER]\nDefPrinter=Office ON ipp://x\n");
    QTest::newRow("first folder wins") << a << b << none << name << "db-a"
                                       << "first";
    QTest::newRow("a later folder has what the first has not")
        << a << b << none << int(SettingKey::UserId) << "b-user"
        << "second";
    QTest::newRow("no file in the first folder") << none << b << none << name << "db-b"
                                                 << "second";
    QTest::newRow("an empty default is none")
        << QByteArray("[SERVER]\nNAME=\n") << b << none << name << "db-b"
        << "second";
    QTest::newRow("the user's own value wins")
        << a << b << QByteArray("[SERVER]\nNAME=mine\n") << name << "mine"
        << "user";
    QTest::newRow("the user's own empty value wins")
        << a << b << QByteArray("[SERVER]\nNAME=\"\"\n") << name << ""
        << "user";
    QTest::newRow("the user's empty printer: nothing is printed")
        << office << none << QByteArray("[PRINTER]\nDEFPRINTER=\"\"\n") << printer << ""
        << "user";
    QTest::newRow("an own empty value written by hand, blanks and a comment")
        << office << none << QByteArray("[PRINTER]\nDEFPRINTER = \"\"   ; no printer for me\n")
        << printer << ""
        << "user";
    QTest::newRow("a bare empty entry, as earlier versions kept a default, is none")
        << a << b << QByteArray("[SERVER]\nNAME=\n") << name << "db-a"
        << "first";
    QTest::newRow("the entry the store reads is the last: bare")
        << office << none
        << QByteArray("[PRINTER]\nDEFPRINTER=\"\"\n[SERVER]\nNAME=x\n[PRINTER]\nDEFPRINTER=\n")
        << printer << "Office ON ipp://x"
        << "first";
    QTest::newRow("the entry the store reads is the last: own empty")
        << office << none
        << QByteArray("[PRINTER]\nDEFPRINTER=\n[SERVER]\nNAME=x\n[PRINTER]\nDEFPRINTER=\"\"\n")
        << printer << ""
        << "user";
    QTest::newRow("an own empty value of another setting is not this one's")
        << office << none << QByteArray("[PRINTER]\nDEFPRINTER2=\"\"\n[DEFPRINTER]\nX=\"\"\n")
        << printer << "Office ON ipp://x"
        << "first";
    QTest::newRow("blanks are a value of the user's own")
        << a << b << QByteArray("[SERVER]\nNAME=\" \"\n") << name << " "
        << "user";
    QTest::newRow("names written by hand in any case")
        << QByteArray("[Printer]\nDefprinter=Office ON ipp://x\n[dirset]\npopath=/srv/po\n") << b
        << none << printer << "Office ON ipp://x"
        << "first";
    QTest::newRow("Japanese and INI punctuation")
        << QByteArray("[DIRSET]\nPOPATH=\"/srv/発注書; PO, 共有\"\n") << b << none
        << int(SettingKey::SheetFolder) << "/srv/発注書; PO, 共有"
        << "first";
    QTest::newRow("never the password")
        << QByteArray("[SERVER]\nPASSWORD=office-pw\n") << QByteArray("[server]\npassword=x\n")
        << none << int(SettingKey::Password) << ""
        << "default";
    QTest::newRow("nothing anywhere") << none << none << none << int(SettingKey::DbName) << ""
                                      << "default";
    QTest::newRow("nothing anywhere: the table's default")
        << a << none << none << int(SettingKey::PdfCopy) << "0"
        << "default";
}

void SettingsStoreTest::systemDefaultsGiveWhatTheUserHasNot() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, user);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(QString, origin);
    m_user->provideDefaults({{"first", first}, {"second", second}});
    if (!user.isEmpty())
        putFile(user);
    if (first.contains("PASSWORD"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("パスワードは使いません"));
    const auto typed = static_cast<SettingKey>(key);
    const Result<SettingInForce> read = ReadSettingInForce(typed);
    QVERIFY2(read.isOk(), qPrintable(read.error().description));
    QCOMPARE(read.value().value, expected);
    const QString file = origin == "user" ? SettingsFilePath()
                         : origin == "default"
                             ? QString()
                             : m_user->systemDir(origin) + "/tavlo/tavlo-test.ini";
    QCOMPARE(read.value().file, file);
    QCOMPARE(read.value().origin, origin == "user"      ? SettingOrigin::User
                                  : origin == "default" ? SettingOrigin::Default
                                                        : SettingOrigin::System);
    const SettingKeyInfo& info = SettingInfo(typed);
    QCOMPARE(ReadSetting(QString::fromLatin1(info.section), QString::fromLatin1(info.name)).value(),
             expected);
    // Reading makes no file of the user's.
    QCOMPARE(QFile::exists(SettingsFilePath()), !user.isEmpty());
}

void SettingsStoreTest::systemDefaultsFolderListFollowsXdgConfigDirs_data() {
    QTest::addColumn<QByteArray>("dirs");
    QTest::addColumn<QStringList>("files");
    const QStringList etc{"/etc/xdg/tavlo/tavlo-test.ini"};
    QTest::newRow("unset") << QByteArray() << etc;
    QTest::newRow("empty") << QByteArray("") << etc;
    QTest::newRow("in order") << QByteArray("/opt/office/xdg:/etc/xdg/")
                              << QStringList{"/opt/office/xdg/tavlo/tavlo-test.ini",
                                             "/etc/xdg/tavlo/tavlo-test.ini"};
    QTest::newRow("relative and empty entries skipped")
        << QByteArray("conf::/srv/xdg") << QStringList{"/srv/xdg/tavlo/tavlo-test.ini"};
    QTest::newRow("only relative entries") << QByteArray("conf") << etc;
}

void SettingsStoreTest::systemDefaultsFolderListFollowsXdgConfigDirs() {
    QFETCH(QByteArray, dirs);
    QFETCH(QStringList, files);
    if (dirs.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", dirs);
    QCOMPARE(SystemSettingsFilePaths(), files);
}

void SettingsStoreTest::valueEqualToTheDefaultIsNoValueOfTheUsersOwn() {
    m_user->provideDefaults({{"office", "[SERVER]\nNAME=db-office\n"}});
    QVERIFY(WriteSetting(SettingKey::ServerName, QStringLiteral("db-office")));
    QCOMPARE(fileBytes(SettingsFilePath()), QByteArray("[SERVER]\nNAME=\n"));
    QCOMPARE(ReadSetting(SettingKey::ServerName).value(), QStringLiteral("db-office"));
    // So the user follows when the office moves its server.
    m_user->provideDefaults({{"office", "[SERVER]\nNAME=db-new\n"}});
    QCOMPARE(ReadSetting(SettingKey::ServerName).value(), QStringLiteral("db-new"));

    // A value of the user's own is stored and wins, an empty one too; unset, the
    // default is back and followed again.
    QVERIFY(WriteSetting("server", "name", "db-mine"));
    QCOMPARE(rawEntry("SERVER/NAME").toString(), QStringLiteral("db-mine"));
    QCOMPARE(ReadSetting(SettingKey::ServerName).value(), QStringLiteral("db-mine"));
    QVERIFY(WriteSetting(SettingKey::ServerName, QString()));
    QCOMPARE(fileBytes(SettingsFilePath()), QByteArray("[SERVER]\nNAME=\"\"\n"));
    QCOMPARE(ReadSettingInForce(SettingKey::ServerName).value().origin, SettingOrigin::User);
    QCOMPARE(ReadSetting(SettingKey::ServerName).value(), QString());
    QVERIFY(UnsetSetting("Server", "Name"));
    QCOMPARE(fileBytes(SettingsFilePath()), QByteArray("[SERVER]\nNAME=\n"));
    QCOMPARE(ReadSetting(SettingKey::ServerName).value(), QStringLiteral("db-new"));
    // The defaults file is never written.
    QCOMPARE(fileBytes(SystemSettingsFilePaths().first()), QByteArray("[SERVER]\nNAME=db-new\n"));

    // The password is the user's alone, whatever a defaults file says.
    m_user->provideDefaults({{"office", "[SERVER]\nPASSWORD=pw\n"}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("パスワードは使いません"));
    QVERIFY(WriteSetting(SettingKey::Password, QStringLiteral("pw")));
    QVERIFY(PasswordVault::isProtected(storedPassword()));
    QCOMPARE(ReadSetting(SettingKey::Password).value(), QStringLiteral("pw"));
}

// The office names a printer; a user who wants none sets it empty. Every way the
// store writes, unset included, keeps the other lines and says the same as QSettings.
void SettingsStoreTest::emptyOfTheUsersOwnWinsOverTheDefaultUntilUnset() {
    // Unset with nothing of the user's own writes nothing, not even a file.
    QVERIFY(UnsetSetting(SettingKey::Printer));
    QVERIFY(!QFile::exists(SettingsFilePath()));

    // Empty with no default yet: the user's own, and it stays theirs when the office
    // names a printer later.
    putFile("; mine\n[PRINTER]\nDEFPRINTER=Laser\n");
    QVERIFY(WriteSetting(SettingKey::Printer, QString()));
    QCOMPARE(fileBytes(SettingsFilePath()), QByteArray("; mine\n[PRINTER]\nDEFPRINTER=\"\"\n"));
    m_user->provideDefaults({{"office", "[PRINTER]\nDefPrinter=Office ON ipp://office\n"}});
    const Result<SettingInForce> own = ReadSettingInForce("printer", "defprinter");
    QVERIFY(own.isOk());
    QCOMPARE(own.value().value, QString());
    QCOMPARE(own.value().origin, SettingOrigin::User);
    QCOMPARE(own.value().file, SettingsFilePath());
    QCOMPARE(rawEntry("PRINTER/DEFPRINTER").toString(), QString());

    // Unset twice: the second changes nothing.
    QVERIFY(UnsetSetting(SettingKey::Printer));
    const QByteArray followed("; mine\n[PRINTER]\nDEFPRINTER=\n");
    QCOMPARE(fileBytes(SettingsFilePath()), followed);
    const Result<SettingInForce> office = ReadSettingInForce(SettingKey::Printer);
    QCOMPARE(office.value().value, QStringLiteral("Office ON ipp://office"));
    QCOMPARE(office.value().origin, SettingOrigin::System);
    QCOMPARE(office.value().file, SystemSettingsFilePaths().first());
    QVERIFY(UnsetSetting(SettingKey::Printer));
    QCOMPARE(fileBytes(SettingsFilePath()), followed);

    // Empty again, now over the office's printer; then the office's own name again.
    QVERIFY(WriteSetting(SettingKey::Printer, QString()));
    QCOMPARE(ReadSetting(SettingKey::Printer).value(), QString());
    QVERIFY(WriteSetting(SettingKey::Printer, QStringLiteral("Office ON ipp://office")));
    QCOMPARE(fileBytes(SettingsFilePath()), followed);

    // Names the store escapes in its file work the same way.
    QVERIFY(WriteSetting("my section", "key=1", QString()));
    QVERIFY(fileBytes(SettingsFilePath()).contains("[MY%20SECTION]\nKEY%3D1=\"\"\n"));
    QCOMPARE(ReadSettingInForce("My Section", "Key=1").value().origin, SettingOrigin::User);
    QVERIFY(UnsetSetting("my section", "key=1"));
    QCOMPARE(ReadSettingInForce("My Section", "Key=1").value().origin, SettingOrigin::Default);
}

void SettingsStoreTest::defaultsFileOthersCouldChangeIsNotRead_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("aboveMode");
    QTest::addColumn<bool>("read");
    QTest::newRow("as installed") << 0644 << 0755 << 0755 << true;
    QTest::newRow("readable by the user alone") << 0600 << 0700 << 0700 << true;
    QTest::newRow("under a sticky folder, as in /tmp") << 0644 << 0755 << 01777 << true;
    QTest::newRow("file writable by the group") << 0664 << 0755 << 0755 << false;
    QTest::newRow("file writable by anyone") << 0666 << 0755 << 0755 << false;
    QTest::newRow("its folder writable by anyone") << 0644 << 0777 << 0755 << false;
    QTest::newRow("its folder writable by anyone, sticky") << 0644 << 01777 << 0755 << false;
    QTest::newRow("a folder above writable by anyone") << 0644 << 0755 << 0777 << false;
}

void SettingsStoreTest::defaultsFileOthersCouldChangeIsNotRead() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(int, aboveMode);
    QFETCH(bool, read);
    m_user->provideDefaults({{"office", "[SERVER]\nNAME=db-office\n"}});
    const QString file = SystemSettingsFilePaths().first();
    const QString folder = QFileInfo(file).absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    const auto setMode = [](const QString& path, int mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
    };
    QVERIFY(setMode(file, fileMode) && setMode(folder, folderMode) && setMode(above, aboveMode));
    if (!read)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("root と利用者以外も変更できる"));
    QCOMPARE(ReadSetting(SettingKey::ServerName).value(),
             read ? QStringLiteral("db-office") : QString());

    // A link is judged by where it points as well.
    if (read) {
        const QString elsewhere = m_user->home() + QStringLiteral("/open/tavlo-test.ini");
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        QVERIFY(writeFileBytes(elsewhere, "[SERVER]\nNAME=db-planted\n"));
        QVERIFY(setMode(elsewhere, 0666));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(elsewhere, file));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("root と利用者以外も変更できる"));
        QCOMPARE(ReadSetting(SettingKey::ServerName).value(), QString());
    }
    QVERIFY(setMode(folder, 0755) && setMode(above, 0755));
}

// A defaults file the store cannot use is passed over, and the next one read; the
// warning names the file and the real reason. One holding a password is read, the
// password never used, and the warning asks for it to go.
void SettingsStoreTest::defaultsFileThatCannotBeUsedIsSkippedSayingWhy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("notSaid");
    const QStringList notTrust{"root と利用者以外"};
    QTest::newRow("a named pipe") << "fifo"
                                  << "db-next" << QStringList{"名前付きパイプ（FIFO）", "通常の"}
                                  << notTrust;
    QTest::newRow("a folder") << "folder"
                              << "db-next" << QStringList{"フォルダーで、通常の"} << notTrust;
    QTest::newRow("unreadable") << "unreadable"
                                << "db-next"
                                << QStringList{"読み取れないため", SystemErrorText(EACCES)}
                                << notTrust;
    QTest::newRow("a password, readable by everyone")
        << "password 0644"
        << "db-office"
        << QStringList{"パスワードは使いません", "ほかのアカウントも読める", "取り除いて"}
        << QStringList{};
    QTest::newRow("a password, readable by its group")
        << "password 0640"
        << "db-office" << QStringList{"パスワードは使いません", "ほかのアカウントも読める"}
        << QStringList{};
    QTest::newRow("a password, readable by its owner alone")
        << "password 0600"
        << "db-office" << QStringList{"パスワードは使いません", "取り除いて"}
        << QStringList{"ほかのアカウント"};
}

void SettingsStoreTest::defaultsFileThatCannotBeUsedIsSkippedSayingWhy() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(QStringList, said);
    QFETCH(QStringList, notSaid);
    m_user->provideDefaults({{"office", "[SERVER]\nNAME=db-office\nPassword=office-pw\n"},
                             {"next", "[SERVER]\nNAME=db-next\n"}});
    const QString file = SystemSettingsFilePaths().first();
    const QByteArray name = QFile::encodeName(file);
    if (kind == "fifo") {
        QVERIFY(QFile::remove(file));
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    } else if (kind == "folder") {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    } else if (kind == "unreadable") {
        QCOMPARE(::chmod(name.constData(), 0600), 0);
        // Where the account of the run can get at the files.
        QCOMPARE(::chmod(QFile::encodeName(m_user->home()).constData(), 0755), 0);
    } else {
        QCOMPARE(::chmod(name.constData(), mode_t(kind.section(' ', 1).toInt(nullptr, 8))), 0);
    }
    const Logged seen =
        kind == "unreadable"
            ? asAccountModesStop([] { return ReadSetting(SettingKey::ServerName).value(); })
            : logged([] { return ReadSetting(SettingKey::ServerName).value(); });
    QCOMPARE(seen.value, expected);
    QCOMPARE(seen.warnings.size(), 1);
    const QString warning = seen.warnings.first();
    QVERIFY2(warning.contains(file), qPrintable(warning));
    for (const QString& words : said)
        QVERIFY2(warning.contains(words), qPrintable(warning));
    for (const QString& words : notSaid)
        QVERIFY2(!warning.contains(words), qPrintable(warning));
    QVERIFY(!warning.contains("office-pw"));

    // The password is the user's alone, and reading it warns as well (once a process).
    if (kind.startsWith("password")) {
        QVERIFY(WriteSetting(SettingKey::Password, QStringLiteral("mine")));
        QCOMPARE(ReadSetting(SettingKey::Password).value(), QStringLiteral("mine"));
    }
}

void SettingsStoreTest::storeThatIsNotTheUsersOwnIsRefusedSayingWhy_data() {
    QTest::addColumn<QString>("kind");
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
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        QVERIFY(QFile::remove(SettingsFilePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(SettingsFilePath()).constData(), 0600), 0);
    }
    const QString where = kind == "fifo" ? SettingsFilePath() : folder;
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
    const QByteArray before = kind == "fifo" ? QByteArray() : fileBytes(SettingsFilePath());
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
    if (::geteuid() == 0) {
        // The run's account below is "nobody": the folder and file are its own.
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        for (const QString& path : {folder, SettingsFilePath()})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid),
                     0);
        QCOMPARE(::chmod(QFile::encodeName(m_user->home()).constData(), 0755), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    const Logged seen = asAccountModesStop([] {
        const Status written = WriteSetting("SERVER", "NAME", "db-other");
        return written.isOk() ? QStringLiteral("<written>") : written.description();
    });
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    for (const QString& path : {folder, SettingsFilePath()})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
    QVERIFY2(seen.value.contains(QStringLiteral("フォルダー「%1」に書き込めません").arg(folder)),
             qPrintable(seen.value));
    QVERIFY2(!seen.value.contains(QStringLiteral("別のプログラム")), qPrintable(seen.value));
    QCOMPARE(ReadSetting("SERVER", "NAME").value(), QStringLiteral("db-mine"));
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_SettingsStore.moc"
