#include "Settings.h"

#include "Common.h"
#include "PasswordVault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One INI file per application name, in a folder of the tool's own that only the user
// can enter. QSettings matches names with case, so groups and keys are stored upper-case;
// values go through untouched. A fresh QSettings per call, so every read sees the file
// as it is now (another instance may have saved in between).

namespace {

QString canonicalName(const QString& name) {
    return name.toUpper();
}

QString entryKey(const QString& section, const QString& key) {
    return canonicalName(section) + QLatin1Char('/') + canonicalName(key);
}

bool isPasswordEntry(const QString& section, const QString& key) {
    return canonicalName(section) == QLatin1String("SERVER") &&
           canonicalName(key) == QLatin1String("PASSWORD");
}

// The application name becomes a file name; anything that would leave the folder or
// name no file at all has no store.
bool usableAppName() {
    return !gAppName.isEmpty() && gAppName != QLatin1String(".") &&
           gAppName != QLatin1String("..") && !gAppName.contains(QLatin1Char('/'));
}

// A section or key holding a separator would address a different, nested entry.
bool usableEntryName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString lastSystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Takes away what group and others may do (or sets newMode on something just created);
// never grants the owner anything the owner took away.
bool keepToOwner(const QString& path, int newMode) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    const mode_t mode = newMode >= 0 ? static_cast<mode_t>(newMode) : (st.st_mode & 07700);
    return (st.st_mode & 07777) == mode || ::chmod(name.constData(), mode) == 0;
}

Error writeRefused(const QString& section, const QString& key, const QString& reason) {
    return Error{ErrorCode::SettingsWrite,
                 QStringLiteral("設定「%1/%2」を保存できません。%3")
                     .arg(canonicalName(section), canonicalName(key), reason)};
}

// QSettings keeps every file it has parsed for the life of the process and skips
// re-reading when size and modification time look unchanged; another instance's save
// of the same length within one timestamp tick would then go unseen. Reading through
// an alias of its own each time makes every read parse the file as it is now.
class FreshAlias {
public:
    explicit FreshAlias(const QString& path) : m_path(path) {
        static QTemporaryDir aliases(QDir::tempPath() + QStringLiteral("/tavlo-settings-XXXXXX"));
        static quint64 counter = 0;
        if (!aliases.isValid())
            return;
        const QString alias =
            aliases.path() + QLatin1Char('/') + QString::number(++counter) + QStringLiteral(".ini");
        if (QFile::link(path, alias))
            m_alias = alias;
    }
    ~FreshAlias() {
        if (!m_alias.isEmpty())
            QFile::remove(m_alias);
    }
    FreshAlias(const FreshAlias&) = delete;
    FreshAlias& operator=(const FreshAlias&) = delete;
    QString path() const { return m_alias.isEmpty() ? m_path : m_alias; }

private:
    QString m_path;
    QString m_alias;
};

} // namespace

namespace {
SettingsTrace& trace() {
    static SettingsTrace t;
    return t;
}
} // namespace

void SetSettingsTraceForTesting(SettingsTrace t) {
    trace() = std::move(t);
}

QString SettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tavlo/") + gAppName + QStringLiteral(".ini");
}

Result<QString> ReadSetting(const QString& section, const QString& key) {
    if (trace())
        trace()(false, section, key);
    if (!usableAppName() || !usableEntryName(section) || !usableEntryName(key))
        return QString();
    const QString path = SettingsFilePath();
    QString stored;
    {
        FreshAlias alias(path);
        QSettings store(alias.path(), QSettings::IniFormat);
        if (store.status() == QSettings::AccessError)
            return Error{ErrorCode::SettingsWrite,
                         QStringLiteral("設定ファイル「%1」を読み取れません。").arg(path)};
        const QVariant value = store.value(entryKey(section, key));
        // A hand-edited file may hold an unquoted list ("a, b"); it is still one text.
        stored = value.typeId() == QMetaType::QStringList
                     ? value.toStringList().join(QLatin1Char(','))
                     : value.toString();
    }
    if (isPasswordEntry(section, key))
        return PasswordVault::reveal(stored);
    return stored;
}

Status WriteSetting(const QString& section, const QString& key, const QString& value) {
    if (trace())
        trace()(true, section, key);
    if (!usableAppName())
        return Status::fail(writeRefused(
            section, key,
            QStringLiteral("アプリケーション名「%1」は設定の名前に使えません。").arg(gAppName)));
    if (!usableEntryName(section) || !usableEntryName(key))
        return Status::fail(writeRefused(
            section, key,
            QStringLiteral("セクション名とキー名は空にできず、/ と \\ を含められません。")));

    QString toStore = value;
    if (isPasswordEntry(section, key)) {
        Result<QString> protectedForm = PasswordVault::protect(value);
        if (!protectedForm)
            return protectedForm.status();
        toStore = *protectedForm;
    }

    const QString path = SettingsFilePath();
    const QString dir = QFileInfo(path).absolutePath();
    const bool dirIsNew = !QFileInfo::exists(dir);
    if (!QDir().mkpath(dir))
        return Status::fail(writeRefused(
            section, key, QStringLiteral("フォルダー「%1」を作成できません。").arg(dir)));
    if (!keepToOwner(dir, dirIsNew ? 0700 : -1))
        return Status::fail(
            writeRefused(section, key,
                         QStringLiteral("フォルダー「%1」の権限を設定できません（%2）。")
                             .arg(dir, lastSystemError())));

    // Create the file private before QSettings first writes it; QSettings keeps the
    // permissions of a file that is already there.
    const QByteArray fileName = QFile::encodeName(path);
    const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::fail(
            writeRefused(section, key,
                         QStringLiteral("設定ファイル「%1」に書き込めません（%2）。")
                             .arg(path, lastSystemError())));
    struct stat st {};
    const bool privateMode = ::fstat(fd, &st) == 0 && ::fchmod(fd, st.st_mode & 0600) == 0;
    const QString modeError = privateMode ? QString() : lastSystemError();
    ::close(fd);
    if (!privateMode)
        return Status::fail(
            writeRefused(section, key,
                         QStringLiteral("設定ファイル「%1」の権限を設定できません（%2）。")
                             .arg(path, modeError)));

    QSettings::Status status;
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(entryKey(section, key), toStore);
        store.sync();
        status = store.status();
    }
    if (status != QSettings::NoError)
        return Status::fail(writeRefused(
            section, key, QStringLiteral("設定ファイル「%1」に書き込めません。").arg(path)));
    if (!keepToOwner(path, -1))
        return Status::fail(
            writeRefused(section, key,
                         QStringLiteral("設定ファイル「%1」の権限を設定できません（%2）。")
                             .arg(path, lastSystemError())));
    return Status::ok();
}
