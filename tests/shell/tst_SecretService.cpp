#include "SettingsFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// The password key in a real keyring (gnome-keyring over the Secret Service); run
// inside a D-Bus session of its own, see CMakeLists.txt. secret-tool looks at the
// keyring from outside.
class SecretServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyFileFromARunWithoutKeyringStaysInUse();
    void keyGoesToTheKeyringAndIsFoundAgain();
    void keyLostFromTheKeyringGivesTheMessage();
    void keyringOutOfReachGivesTheWayToTheKeyFile();
    void keyKeptByAnEarlierVersionStillOpensAndMovesOver();

private:
    QByteArray secretTool(const QStringList& args, int* exitCode = nullptr);
    QByteArray legacySecretTool(const QStringList& args, const QByteArray& input = {});

    QString m_secretTool;
    std::unique_ptr<IsolatedUser> m_user;
};

QByteArray SecretServiceTest::secretTool(const QStringList& args, int* exitCode) {
    QProcess tool;
    tool.start(m_secretTool, args + PasswordVault::keyringAttributes());
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

QByteArray SecretServiceTest::legacySecretTool(const QStringList& args, const QByteArray& input) {
    QProcess tool;
    tool.start(m_secretTool, args + PasswordVault::legacyKeyringAttributes());
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    return tool.readAllStandardOutput();
}

void SecretServiceTest::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("needs a session bus with gnome-keyring; run it through ctest");
    m_secretTool = QStandardPaths::findExecutable("secret-tool");
    QVERIFY2(!m_secretTool.isEmpty(), "secret-tool (libsecret-tools) is missing");
    // The daemon sets up its login collection after it has answered the unlock; until
    // then a store asks for a prompt that cannot be shown. Wait for it on a busy machine.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QProcess probe;
        probe.start(m_secretTool, {"store", "--label=probe", "tavlo-test-probe", "ready"});
        probe.write("ready");
        probe.closeWriteChannel();
        probe.waitForFinished(10000);
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            break;
        QVERIFY2(waited.elapsed() < 15000, "the keyring never accepted a secret");
        QTest::qWait(200);
    }
    QProcess clear;
    clear.start(m_secretTool, {"clear", "tavlo-test-probe", "ready"});
    clear.waitForFinished(10000);
}

void SecretServiceTest::init() {
    m_user = std::make_unique<IsolatedUser>();
    secretTool({"clear"});
    legacySecretTool({"clear"});
    QCOMPARE(secretTool({"lookup"}), QByteArray());
    QCOMPARE(legacySecretTool({"lookup"}), QByteArray());
}

void SecretServiceTest::cleanup() {
    m_user.reset();
}

void SecretServiceTest::keyFileFromARunWithoutKeyringStaysInUse() {
    // First a run where the keyring is out of reach...
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const Status written = WriteSetting("SERVER", "PASSWORD", "written without keyring");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    QVERIFY2(written.isOk(), qPrintable(written.description()));
    const QByteArray fileKey = fileBytes(PasswordVault::keyFilePath());
    QCOMPARE(fileKey.size(), 32);

    // ...then the keyring is back: the key file stays the key's home.
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("written without keyring"));
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "written with keyring"));
    QCOMPARE(fileBytes(PasswordVault::keyFilePath()), fileKey);
    QCOMPARE(secretTool({"lookup"}), QByteArray());
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("written with keyring"));
}

void SecretServiceTest::keyGoesToTheKeyringAndIsFoundAgain() {
    const Status written = WriteSetting("SERVER", "PASSWORD", "キーリングの秘密");
    QVERIFY2(written.isOk(), qPrintable(written.description()));
    QVERIFY(!QFile::exists(PasswordVault::keyFilePath()));

    const QByteArray keyringKey = secretTool({"lookup"});
    QCOMPARE(QByteArray::fromBase64(keyringKey).size(), 32);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("キーリングの秘密"));

    // A later save and another application name reuse the one key.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "second"));
    gAppName = QStringLiteral("tavlo-copy");
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "copy's"));
    QCOMPARE(secretTool({"lookup"}), keyringKey);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("copy's"));
    gAppName = QStringLiteral("tavlo-test");
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("second"));

    const QByteArray everything = m_user->allFileBytes();
    QVERIFY(!everything.contains(QStringLiteral("キーリングの秘密").toUtf8()));
    QVERIFY(!everything.contains("second"));
    QVERIFY(!everything.contains(QByteArray::fromBase64(keyringKey)));
}

void SecretServiceTest::keyLostFromTheKeyringGivesTheMessage() {
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "pw"));
    QVERIFY(!secretTool({"lookup"}).isEmpty());
    secretTool({"clear"});

    const Result<QString> read = ReadSetting("SERVER", "PASSWORD");
    QVERIFY(!read.isOk());
    QCOMPARE(read.error().number, ErrorCode::PasswordUnreadable);
    QCOMPARE(read.error().description, PasswordVault::unreadableMessage());

    QVERIFY(WriteSetting("SERVER", "PASSWORD", "pw"));
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("pw"));
    QVERIFY(!secretTool({"lookup"}).isEmpty());
}

void SecretServiceTest::keyringOutOfReachGivesTheWayToTheKeyFile() {
    // Saved in a desktop session: the key went to the keyring...
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "夜の秘密"));
    QVERIFY(!QFile::exists(PasswordVault::keyFilePath()));
    // ...and a run at night has no keyring to reach.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    const Result<QString> night = ReadSetting("SERVER", "PASSWORD");
    QVERIFY(!night.isOk());
    QCOMPARE(night.error().number, ErrorCode::PasswordUnreadable);
    QCOMPARE(night.error().description, PasswordVault::unreachableKeyMessage());
    QVERIFY(night.error().description.contains(PasswordVault::keyFilePath()));
    // The way the message gives: the password saved again where no keyring is
    // reached puts the key in the key file, which every later run reads.
    QVERIFY(WriteSetting("SERVER", "PASSWORD", "夜の秘密"));
    QCOMPARE(fileBytes(PasswordVault::keyFilePath()).size(), 32);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("夜の秘密"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("夜の秘密"));
}

void SecretServiceTest::keyKeptByAnEarlierVersionStillOpensAndMovesOver() {
    // What an earlier version left: its keyring entry and the password it protected,
    // "旧い鍵の;パスワード=1", taken from a run of that version.
    const QByteArray oldKey("S6+SB0RzP27k4YkdDqUf2xHNGrribq7zUHnxOMEmdCw=");
    const QString oldPassword = QStringLiteral("旧い鍵の;パスワード=1");
    legacySecretTool({"store", "--label=Tavlo: key of the stored database password"}, oldKey);
    QCOMPARE(legacySecretTool({"lookup"}), oldKey);
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QVERIFY(writeFileBytes(SettingsFilePath(),
                           "[SERVER]\nPASSWORD=enc1:2c4A3Y5O8ZNJb82EOGAt02Vx96RL4vmpzEXYoxwsHpu"
                           "iVbzZds8DzSpLNDcwsqDF/KaV2ABQ06JMirbb\n"));

    const Result<QString> read = ReadSetting(SettingKey::Password);
    QVERIFY2(read.isOk(), qPrintable(read.error().description));
    QCOMPARE(read.value(), oldPassword);
    // The key now sits where this version looks first, and the old entry stays for an
    // earlier version still in use.
    QCOMPARE(secretTool({"lookup"}), oldKey);
    QCOMPARE(legacySecretTool({"lookup"}), oldKey);

    // Without the old entry it still opens, and a new save keeps the one key.
    legacySecretTool({"clear"});
    QCOMPARE(ReadSetting(SettingKey::Password).value(), oldPassword);
    QVERIFY(WriteSetting(SettingKey::Password, QStringLiteral("new")));
    QCOMPARE(secretTool({"lookup"}), oldKey);
    QVERIFY(!QFile::exists(PasswordVault::keyFilePath()));
    QCOMPARE(ReadSetting(SettingKey::Password).value(), QStringLiteral("new"));
}

QTEST_GUILESS_MAIN(SecretServiceTest)
#include "tst_SecretService.moc"
