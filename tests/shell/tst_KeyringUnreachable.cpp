#include "SettingsFixture.h"

#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// A session bus that is named but does not work must not hang or crash the store: the
// key goes to the key file. The silent bus comes last, as GLib keeps waiting on it.
class KeyringUnreachableTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void busThatIsNotThereFallsBackToKeyFile();
    void busTheWindowsDisabledFallsBackToKeyFile();
    void busThatNeverAnswersTimesOutToKeyFile();

private:
    void passwordRoundTripsThroughKeyFile();

    QTemporaryDir m_sockets;
    std::unique_ptr<IsolatedUser> m_user;
};

void KeyringUnreachableTest::init() {
    m_user = std::make_unique<IsolatedUser>();
}

void KeyringUnreachableTest::cleanup() {
    m_user.reset();
}

void KeyringUnreachableTest::passwordRoundTripsThroughKeyFile() {
    QVERIFY(!QFile::exists(PasswordVault::keyFilePath()));
    const Status written = WriteSetting("SERVER", "PASSWORD", "pw;over=bus");
    QVERIFY2(written.isOk(), qPrintable(written.description()));
    QCOMPARE(QFileInfo(PasswordVault::keyFilePath()).size(), 32);
    QCOMPARE(ReadSetting("SERVER", "PASSWORD").value(), QStringLiteral("pw;over=bus"));
    QVERIFY(!m_user->allFileBytes().contains("pw;over=bus"));
}

void KeyringUnreachableTest::busThatIsNotThereFallsBackToKeyFile() {
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName("unix:path=" + m_sockets.path() + "/no-such-bus"));
    passwordRoundTripsThroughKeyFile();
}

void KeyringUnreachableTest::busTheWindowsDisabledFallsBackToKeyFile() {
    // What the tool sets when no bus is configured, so nothing autolaunches one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    passwordRoundTripsThroughKeyFile();
}

void KeyringUnreachableTest::busThatNeverAnswersTimesOutToKeyFile() {
    // Accepts connections (the kernel does, from the backlog) and never says a word.
    QLocalServer silent;
    QVERIFY(silent.listen(m_sockets.path() + "/silent-bus"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + silent.fullServerName()));
    PasswordVault::setKeyringTimeout(300ms);
    passwordRoundTripsThroughKeyFile();
}

QTEST_GUILESS_MAIN(KeyringUnreachableTest)
#include "tst_KeyringUnreachable.moc"
