#include "SettingsFixture.h"

#include "shell/LocaleText.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

// The settings store over the system-wide defaults an administrator provides: which
// value is in force and where it comes from, how a user's own value (an empty one
// included) and an unset meet a default, and which defaults files are not read and why.
class SettingsDefaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        withoutSessionBus(m_runtime.path());
        // The warnings these tests look for by their words, whatever the locale of the run.
        SetLocaleLanguage(LocaleLanguage::Japanese);
    }
    void init() { m_user = std::make_unique<IsolatedUser>(); }
    void cleanup() {
        m_user.reset();
        SetLocaleLanguage(LocaleLanguage::Japanese);
    }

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
    void adminExampleGivesEverySettingButThePassword();

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<IsolatedUser> m_user;
};

void SettingsDefaultsTest::systemDefaultsGiveWhatTheUserHasNot_data() {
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

void SettingsDefaultsTest::systemDefaultsGiveWhatTheUserHasNot() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, user);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(QString, origin);
    m_user->provideDefaults({{"first", first}, {"second", second}});
    if (!user.isEmpty())
        putSettingsFile(user);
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

void SettingsDefaultsTest::systemDefaultsFolderListFollowsXdgConfigDirs_data() {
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

void SettingsDefaultsTest::systemDefaultsFolderListFollowsXdgConfigDirs() {
    QFETCH(QByteArray, dirs);
    QFETCH(QStringList, files);
    if (dirs.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", dirs);
    QCOMPARE(SystemSettingsFilePaths(), files);
}

void SettingsDefaultsTest::valueEqualToTheDefaultIsNoValueOfTheUsersOwn() {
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
void SettingsDefaultsTest::emptyOfTheUsersOwnWinsOverTheDefaultUntilUnset() {
    // Unset with nothing of the user's own writes nothing, not even a file.
    QVERIFY(UnsetSetting(SettingKey::Printer));
    QVERIFY(!QFile::exists(SettingsFilePath()));

    // Empty with no default yet: the user's own, and it stays theirs when the office
    // names a printer later.
    putSettingsFile("; mine\n[PRINTER]\nDEFPRINTER=Laser\n");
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

void SettingsDefaultsTest::defaultsFileOthersCouldChangeIsNotRead_data() {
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

void SettingsDefaultsTest::defaultsFileOthersCouldChangeIsNotRead() {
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
// warning names the file and the real reason, in the locale's language alone (the
// log's other lines are English under an English locale). One holding a password is
// read, the password never used, and the warning asks for it to go.
void SettingsDefaultsTest::defaultsFileThatCannotBeUsedIsSkippedSayingWhy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("notSaid");
    struct Case {
        const char* name;
        const char* kind;
        const char* expected;
        QStringList saidJapanese;
        QStringList saidEnglish;
        QStringList notSaidJapanese;
        QStringList notSaidEnglish;
    };
    const QStringList notTrustJa{"root と利用者以外"};
    const QStringList notTrustEn{"other than root"};
    const QString denied = SystemErrorText(EACCES);
    const Case cases[] = {
        {"others could change it",
         "writable 0666",
         "db-next",
         notTrustJa,
         {"is not read: accounts other than root and the user can change it"},
         {},
         {}},
        {"a named pipe",
         "fifo",
         "db-next",
         {"名前付きパイプ（FIFO）", "通常の"},
         {"is not read: it is a named pipe (FIFO), not a regular file"},
         notTrustJa,
         notTrustEn},
        {"a folder",
         "folder",
         "db-next",
         {"フォルダーで、通常の"},
         {"is not read: it is a folder, not a regular file"},
         notTrustJa,
         notTrustEn},
        {"unreadable",
         "unreadable",
         "db-next",
         {"読み取れないため", denied},
         {"is not read: it cannot be read", denied},
         notTrustJa,
         notTrustEn},
        {"a password, readable by everyone",
         "password 0644",
         "db-office",
         {"パスワードは使いません", "ほかのアカウントも読める", "取り除いて"},
         {"the password in the defaults file", "is not used: remove its line",
          "(other accounts can read the file)"},
         {},
         {}},
        {"a password, readable by its group",
         "password 0640",
         "db-office",
         {"パスワードは使いません", "ほかのアカウントも読める"},
         {"is not used", "(other accounts can read the file)"},
         {},
         {}},
        {"a password, readable by its owner alone",
         "password 0600",
         "db-office",
         {"パスワードは使いません", "取り除いて"},
         {"is not used: remove its line"},
         {"ほかのアカウント"},
         {"other accounts"}},
    };
    for (const Case& c : cases) {
        QTest::addRow("%s, Japanese", c.name) << c.kind << int(LocaleLanguage::Japanese)
                                              << c.expected << c.saidJapanese << c.notSaidJapanese;
        QTest::addRow("%s, English", c.name) << c.kind << int(LocaleLanguage::English) << c.expected
                                             << c.saidEnglish << c.notSaidEnglish;
    }
}

void SettingsDefaultsTest::defaultsFileThatCannotBeUsedIsSkippedSayingWhy() {
    QFETCH(QString, kind);
    QFETCH(int, language);
    QFETCH(QString, expected);
    QFETCH(QStringList, said);
    QFETCH(QStringList, notSaid);
    SetLocaleLanguage(LocaleLanguage(language));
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
    // One language: no Japanese in an English warning (the paths here are ASCII).
    const bool japanese = std::any_of(warning.cbegin(), warning.cend(),
                                      [](QChar c) { return c.unicode() >= 0x3000; });
    QCOMPARE(japanese, LocaleLanguage(language) == LocaleLanguage::Japanese);

    // The password is the user's alone, and reading it warns as well (once a process).
    if (kind.startsWith("password")) {
        QVERIFY(WriteSetting(SettingKey::Password, QStringLiteral("mine")));
        QCOMPARE(ReadSetting(SettingKey::Password).value(), QStringLiteral("mine"));
    }
}

// The example an administrator copies to /etc/xdg/tavlo/tavlo.ini: as shipped it sets
// nothing; with its settings' ";" removed, every setting of the tool but the password
// comes from it, with the example's value.
void SettingsDefaultsTest::adminExampleGivesEverySettingButThePassword() {
    QFile example(QStringLiteral(TAVLO_ADMIN_EXAMPLE));
    QVERIFY2(example.open(QIODevice::ReadOnly), qPrintable(example.fileName()));
    const QByteArray shipped = example.readAll();
    QByteArray uncommented;
    QMap<QString, QString> examples; // "SECTION/KEY" in capitals to the example's value
    QString section;
    static const QRegularExpression setting(QStringLiteral("^;([A-Za-z]+)=(.*)$"));
    for (const QByteArray& line : shipped.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1Char('[')))
            section = text.mid(1, text.indexOf(QLatin1Char(']')) - 1).toUpper();
        const QRegularExpressionMatch m = setting.match(text);
        if (!m.hasMatch()) {
            uncommented += line + '\n';
            continue;
        }
        uncommented += line.mid(1) + '\n';
        const QString name = section + QLatin1Char('/') + m.captured(1).toUpper();
        QVERIFY2(!examples.contains(name), qPrintable(name + " twice"));
        examples.insert(name, m.captured(2));
    }

    m_user->provideDefaults({{"office", shipped}});
    for (const SettingKeyInfo& info : kSettingKeys)
        QVERIFY2(ReadSettingInForce(info.key).value().origin == SettingOrigin::Default,
                 qPrintable(QStringLiteral("the example as shipped sets %1 %2")
                                .arg(QLatin1String(info.section), QLatin1String(info.name))));

    m_user->provideDefaults({{"office", uncommented}});
    for (const SettingKeyInfo& info : kSettingKeys) {
        const QString name =
            QString::fromLatin1(info.section) + QLatin1Char('/') + QString::fromLatin1(info.name);
        const Result<SettingInForce> read = ReadSettingInForce(info.key);
        QVERIFY2(read.isOk(), qPrintable(name));
        if (info.isPassword) {
            QVERIFY2(!examples.contains(name.toUpper()), "the example names a password");
            QCOMPARE(read.value().origin, SettingOrigin::Default);
            continue;
        }
        QVERIFY2(examples.contains(name.toUpper()), qPrintable(name + " has no example"));
        QCOMPARE(read.value().origin, SettingOrigin::System);
        QCOMPARE(read.value().value, examples.value(name.toUpper()));
        QVERIFY2(!read.value().value.isEmpty(), qPrintable(name));
        examples.remove(name.toUpper());
    }
    QVERIFY2(examples.isEmpty(),
             qPrintable("not a setting of the tool: " + examples.keys().join(", ")));
}

QTEST_GUILESS_MAIN(SettingsDefaultsTest)
#include "tst_SettingsDefaults.moc"
