#pragma once

#include "shell/Common.h"
#include "shell/PasswordVault.h"
#include "shell/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A user of their own for one test: fresh XDG config and data homes, so the settings
// file and the key file start absent, no system-wide defaults (the machine's own never
// reach a test), and an application name set before any access.
class IsolatedUser {
public:
    explicit IsolatedUser(const QString& appName = QStringLiteral("tavlo-test")) {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(configHome()));
        QVERIFY(QDir().mkpath(dataHome()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemDir(QStringLiteral("none"))));
        gAppName = appName;
    }

    QString home() const { return m_home.path(); }
    QString configHome() const { return m_home.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_home.path() + QStringLiteral("/data"); }
    // A folder standing for one entry of $XDG_CONFIG_DIRS (as /etc/xdg does).
    QString systemDir(const QString& name) const {
        return m_home.path() + QStringLiteral("/system-") + name;
    }

    // Provides system-wide defaults for the current application name in the folders
    // named, the first winning; an empty text leaves that folder without a file.
    void provideDefaults(const QList<QPair<QString, QByteArray>>& folders) {
        QStringList dirs;
        for (const auto& [name, bytes] : folders) {
            dirs << systemDir(name);
            if (bytes.isEmpty())
                continue;
            const QString file =
                systemDir(name) + QStringLiteral("/tavlo/") + gAppName + QStringLiteral(".ini");
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(out.write(bytes), bytes.size());
        }
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dirs.join(QLatin1Char(':'))));
    }

    // Every byte this user has on disk, to look for a clear password anywhere.
    QByteArray allFileBytes() const {
        QByteArray bytes;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }

private:
    QTemporaryDir m_home;
};

// No session bus: the keyring is out of reach and the key must go to the key file.
inline void withoutSessionBus(const QString& runtimeDir) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The user's settings file with these bytes, its folder made where needed.
inline void putSettingsFile(const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QVERIFY(writeFileBytes(SettingsFilePath(), bytes));
}

inline int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// The file as QSettings reads it now. QSettings keeps what it parsed of a file and does
// not look again while size and time look unchanged, so it reads a copy of its own.
inline QVariant rawEntry(const QString& entry) {
    QTemporaryDir copyDir;
    const QString copy = copyDir.path() + QStringLiteral("/copy.ini");
    if (!QFile::copy(SettingsFilePath(), copy))
        return QVariant();
    return QSettings(copy, QSettings::IniFormat).value(entry);
}

inline int rawEntryCount() {
    QTemporaryDir copyDir;
    const QString copy = copyDir.path() + QStringLiteral("/copy.ini");
    if (!QFile::copy(SettingsFilePath(), copy))
        return 0;
    return static_cast<int>(QSettings(copy, QSettings::IniFormat).allKeys().size());
}

// The password entry as it sits in the file, bypassing the store's decryption.
inline QString storedPassword() {
    return rawEntry(QStringLiteral("SERVER/PASSWORD")).toString();
}

inline void putStoredPassword(const QString& raw) {
    QSettings store(SettingsFilePath(), QSettings::IniFormat);
    store.setValue(QStringLiteral("SERVER/PASSWORD"), raw);
    store.sync();
}

// What is logged while body runs, and the text body returns (a value read, a message).
struct Logged {
    QString value;
    QStringList warnings;
};

inline QStringList* gLogged = nullptr;

inline void keepMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (gLogged && type == QtWarningMsg)
        *gLogged << text;
}

inline Logged logged(const std::function<QString()>& body) {
    QStringList warnings;
    gLogged = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const QString value = body();
    qInstallMessageHandler(previous);
    gLogged = nullptr;
    return {value, warnings};
}

// Runs body as an account that file modes stop: this one, or, since they do not stop
// root, "nobody" in a child process. Fails the test where neither can be had.
inline Logged asAccountModesStop(const std::function<QString()>& body) {
    if (::geteuid() != 0)
        return logged(body);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return {QStringLiteral("<no account nobody>"), {}};
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("<no pipe>"), {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const Logged seen = logged(body);
        const QByteArray bytes = (QStringList{seen.value} + seen.warnings).join(QChar(0)).toUtf8();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n =
                ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("<child failed: %1>").arg(status), {}};
    QStringList parts = QString::fromUtf8(bytes).split(QChar(0));
    const QString value = parts.takeFirst();
    return {value, parts};
}
