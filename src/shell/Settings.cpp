#include "shell/Settings.h"

#include "shell/Common.h"
#include "shell/IniEditor.h"
#include "shell/LocaleText.h"
#include "shell/Log.h"
#include "shell/PasswordVault.h"
#include "shell/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// One INI file per application name, in a folder of the tool's own that only the user
// can enter, over files of the same name that an administrator provides for every user.
// QSettings matches names with case, so groups and keys are stored upper-case; values go
// through untouched. A fresh QSettings per call, so every read sees the files as they
// are now (another instance may have saved in between). A save changes the one line of
// its entry (IniEditor); this file decides what is saved and what is read from where.
//
// An entry of the user's has three forms. A value is the user's own. A quoted empty
// text (KEY="") is the user's own empty value: it wins over a default, so that a user
// can choose no printer where the office names one. A bare empty text (KEY=) is no value
// of the user's own: what a value saved equal to the default, and an unset, leave, and
// what earlier versions wrote for both, so that their files keep following the default.

namespace {

QString canonicalName(const QString& name) {
    return name.toUpper();
}

QString entryKey(const QString& section, const QString& key) {
    return canonicalName(section) + QLatin1Char('/') + canonicalName(key);
}

bool isPasswordEntry(const QString& section, const QString& key) {
    const std::optional<SettingKey> known = FindSettingKey(section, key);
    return known && SettingInfo(*known).isPassword;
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
    return SystemErrorText(errno);
}

// An account as messages name it: its login name and number.
QString accountName(uid_t uid) {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("アカウント「%1」（uid %2）")
            .arg(QString::fromLocal8Bit(found->pw_name))
            .arg(uid);
    return QStringLiteral("アカウント uid %1").arg(uid);
}

Error writeRefused(const QString& section, const QString& key, const QString& reason) {
    return Error{ErrorCode::SettingsWrite,
                 QStringLiteral("設定「%1/%2」を保存できません。%3")
                     .arg(canonicalName(section), canonicalName(key), reason)};
}

// QSettings keeps every file it has parsed for the life of the process and skips
// re-reading when size and modification time look unchanged; another instance's save
// of the same length within one timestamp tick would then go unseen. Reading through
// an alias of its own each time makes every read parse the file as it is now. The
// alias lives in a folder of its own for the read only, so that no ending of the
// tool, by a signal included, leaves it behind (and a kill in the middle leaves one
// that the next start removes).
class FreshAlias {
public:
    explicit FreshAlias(const QString& path) : m_path(path) {
        if (!m_aliases.make(ScratchFolder::Kind::Settings))
            return;
        const QString alias = m_aliases.filePath(QStringLiteral("settings.ini"));
        if (QFile::link(path, alias))
            m_alias = alias;
    }
    FreshAlias(const FreshAlias&) = delete;
    FreshAlias& operator=(const FreshAlias&) = delete;
    QString path() const { return m_alias.isEmpty() ? m_path : m_alias; }

private:
    QString m_path;
    ScratchFolder m_aliases;
    QString m_alias;
};

} // namespace

namespace {

SettingsTrace& trace() {
    static SettingsTrace t;
    return t;
}

// A hand-edited file may hold an unquoted list ("a, b"); it is still one text.
QString textOf(const QVariant& value) {
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                    : value.toString();
}

// The warnings about defaults files. They go to the log, in the language of the
// locale like the log's other lines; the windows never show them.
constexpr LocaleText kUntrustedDefaults{
    "the defaults file \"%1\" is not read: accounts other than root and the user can "
    "change it",
    "既定の設定ファイル「%1」は root と利用者以外も変更できるため、読み込みません。",
};
constexpr LocaleText kDefaultsNotExamined{
    "the defaults file \"%1\" is not read: it cannot be examined (%2)",
    "既定の設定ファイル「%1」を調べられないため、読み込みません（%2）。",
};
constexpr LocaleText kDefaultsNoRegularFile{
    "the defaults file \"%1\" is not read: it is %2, not a regular file",
    "既定の設定ファイル「%1」は%2で、通常のファイルではないため、読み込みません。",
};
constexpr LocaleText kDefaultsUnreadable{
    "the defaults file \"%1\" is not read: it cannot be read (%2)",
    "既定の設定ファイル「%1」を読み取れないため、読み込みません（%2）。",
};
constexpr LocaleText kDefaultsPasswordUnused{
    "the password in the defaults file \"%1\" is not used: remove its line%2",
    "既定の設定ファイル「%1」のパスワードは使いません。%2パスワードの行を取り除いてください。",
};
constexpr LocaleText kOthersCanRead{" (other accounts can read the file)",
                                    "ほかのアカウントも読めるファイルです。"};

// A warning about a defaults file, once per file and reason in a process.
void warnAboutSystemFile(const QString& path, const QString& text) {
    static QSet<QString> warned;
    if (warned.contains(path + QLatin1Char('\n') + text))
        return;
    warned.insert(path + QLatin1Char('\n') + text);
    qCWarning(lcSettings).noquote() << text;
}

// Only root and the user may have a say in the settings: a defaults file that another
// account could change could send the user's password to a server of its choosing. So
// the file, where it is reached from and every folder above it must be root's or the
// user's, and none writable by others; above its own folder a sticky folder (/tmp)
// counts as safe, since nobody else can rename what lies in it.
bool trustedSystemFile(const QString& path, const QString& file) {
    const auto owned = [](const QString& p, bool stickyIsEnough) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0)
            return false;
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        return (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
               (!othersWrite || (stickyIsEnough && (st.st_mode & S_ISVTX) != 0));
    };
    bool trusted = owned(file, false) && owned(QFileInfo(path).absolutePath(), false);
    for (QString dir = QFileInfo(file).absolutePath(); trusted;
         dir = QFileInfo(dir).absolutePath()) {
        trusted = owned(dir, dir != QFileInfo(file).absolutePath());
        if (dir == QDir::rootPath())
            break;
    }
    if (!trusted)
        warnAboutSystemFile(path, kUntrustedDefaults.text().arg(path));
    return trusted;
}

// One system-wide defaults file that may be read, with everything QSettings reads in it.
struct SystemFile {
    QString path;
    QMap<QString, QVariant> entries;
};

// The defaults files to read, the first winning. One that is not there is passed over
// quietly; one that is no regular file, is not trusted or cannot be read is passed
// over with a warning saying why. A password in one is never used; the warning asks
// for it to be removed, since whoever can read the file can read it.
std::vector<SystemFile> systemFiles() {
    std::vector<SystemFile> files;
    for (const QString& path : SystemSettingsFilePaths()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                warnAboutSystemFile(path, kDefaultsNotExamined.text().arg(path, lastSystemError()));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            warnAboutSystemFile(path,
                                kDefaultsNoRegularFile.text().arg(
                                    path, NoRegularFileText(st.st_mode, CurrentLocaleLanguage())));
            continue;
        }
        const QString file = QFileInfo(path).canonicalFilePath();
        if (file.isEmpty() || !trustedSystemFile(path, file))
            continue;
        // QSettings reads an unreadable file as an empty one, without a word.
        if (QFile probe(file); !probe.open(QIODevice::ReadOnly)) {
            warnAboutSystemFile(path, kDefaultsUnreadable.text().arg(path, probe.errorString()));
            continue;
        }
        SystemFile read{path, {}};
        {
            FreshAlias alias(path);
            read.entries = IniEntries(alias.path());
        }
        const QString password =
            entryKey(QString::fromLatin1(SettingInfo(SettingKey::Password).section),
                     QString::fromLatin1(SettingInfo(SettingKey::Password).name));
        for (auto it = read.entries.cbegin(); it != read.entries.cend(); ++it) {
            if (it.key().compare(password, Qt::CaseInsensitive) != 0 ||
                textOf(it.value()).isEmpty())
                continue;
            const bool othersRead = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
            warnAboutSystemFile(path, kDefaultsPasswordUnused.text().arg(
                                          path, othersRead ? kOthersCanRead.text() : QString()));
            break;
        }
        files.push_back(std::move(read));
    }
    return files;
}

// The value of an entry in the system-wide defaults, if one of them has a value for
// it, and the file that gives it. An administrator writes these by hand, so names
// match there without regard to case.
std::optional<SettingInForce> systemDefault(const QString& section, const QString& key) {
    const QString wanted = entryKey(section, key);
    for (const SystemFile& file : systemFiles()) {
        QString value = textOf(file.entries.value(wanted));
        for (auto it = file.entries.cbegin(); value.isEmpty() && it != file.entries.cend(); ++it) {
            if (it.key().compare(wanted, Qt::CaseInsensitive) == 0)
                value = textOf(it.value());
        }
        if (!value.isEmpty())
            return SettingInForce{value, SettingOrigin::System, file.path};
    }
    return std::nullopt;
}

// Why the user's own store cannot be used as it is, if it cannot: a settings folder of
// another account's (it could plant a server that receives the password, and the user
// could not save), or a file that cannot be reached or read. Nothing there yet is
// fine: the first save makes it.
std::optional<QString> userStoreProblem() {
    const QString path = SettingsFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return QStringLiteral("設定フォルダー「%1」を調べられません（%2）。")
            .arg(folder, lastSystemError());
    }
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    if (st.st_uid != ::geteuid())
        return QStringLiteral("設定フォルダー「%1」はこのアカウントではなく、%2のものです。"
                              "所有者をこのアカウントに戻すか、フォルダーを移動してください。")
            .arg(folder, accountName(st.st_uid));
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return QStringLiteral("設定ファイル「%1」を調べられません（%2）。")
            .arg(path, lastSystemError());
    }
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("設定ファイル「%1」が%2になっています。")
            .arg(path, NoRegularFileText(st.st_mode));
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        return QStringLiteral("設定ファイル「%1」を読み取れません（%2）。")
            .arg(path, probe.errorString());
    return std::nullopt;
}

// The user's own entry as the store reads it: none, or the value (an empty one only
// when written as the user's own, "").
Result<std::optional<QString>> ownEntry(const QString& section, const QString& key) {
    if (const std::optional<QString> problem = userStoreProblem())
        return Error{ErrorCode::SettingsWrite, *problem};
    const QString path = SettingsFilePath();
    QString own;
    bool present = false;
    {
        FreshAlias alias(path);
        QSettings store(alias.path(), QSettings::IniFormat);
        if (store.status() == QSettings::AccessError)
            return Error{ErrorCode::SettingsWrite,
                         QStringLiteral("設定ファイル「%1」を読み取れません。").arg(path)};
        present = store.contains(entryKey(section, key));
        own = textOf(store.value(entryKey(section, key)));
    }
    if (!own.isEmpty())
        return std::optional<QString>(own);
    if (present) {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly) &&
            IniHoldsQuotedEmpty(in.readAll(), canonicalName(section), canonicalName(key)))
            return std::optional<QString>(QString());
    }
    return std::optional<QString>();
}

Result<SettingInForce> readEntry(const QString& section, const QString& key,
                                 const QString& fallback) {
    if (!usableAppName() || !usableEntryName(section) || !usableEntryName(key))
        return SettingInForce{};
    const bool password = isPasswordEntry(section, key);
    if (password)
        KeepSecretsOutOfCoreDumps();
    const Result<std::optional<QString>> own = ownEntry(section, key);
    if (!own)
        return own.error();
    if (password) {
        // Read for its warnings only: a password there is never used.
        systemFiles();
        const Result<QString> clear = PasswordVault::reveal(own.value().value_or(QString()));
        if (!clear)
            return clear.error();
        if (clear.value().isEmpty())
            return SettingInForce{};
        return SettingInForce{clear.value(), SettingOrigin::User, SettingsFilePath()};
    }
    if (own.value())
        return SettingInForce{*own.value(), SettingOrigin::User, SettingsFilePath()};
    return systemDefault(section, key)
        .value_or(SettingInForce{fallback, SettingOrigin::Default, {}});
}

// Sets the user's own value, or with no value, drops it.
Status writeEntry(const QString& section, const QString& key, const std::optional<QString>& value) {
    if (!usableAppName())
        return Status::fail(writeRefused(
            section, key,
            QStringLiteral("アプリケーション名「%1」は設定の名前に使えません。").arg(gAppName)));
    if (!usableEntryName(section) || !usableEntryName(key))
        return Status::fail(writeRefused(
            section, key,
            QStringLiteral("セクション名とキー名は空にできず、/ と \\ を含められません。")));
    if (const std::optional<QString> problem = userStoreProblem())
        return Status::fail(writeRefused(section, key, *problem));

    const bool password = isPasswordEntry(section, key);
    if (!value) {
        // An unset where the user has no value of their own changes nothing.
        const Result<std::optional<QString>> own = ownEntry(section, key);
        if (!own)
            return Status::fail(writeRefused(section, key, own.error().description));
        if (!own.value() || (password && own.value()->isEmpty()))
            return Status::ok();
    }
    QString toStore = value.value_or(QString());
    bool ownEmpty = false;
    if (password) {
        KeepSecretsOutOfCoreDumps();
        if (Status storable = CheckPasswordStorable(toStore); !storable)
            return storable;
        Result<QString> protectedForm = PasswordVault::protect(toStore);
        if (!protectedForm)
            return protectedForm.status();
        toStore = *protectedForm;
    } else if (value) {
        const std::optional<SettingInForce> fallback = systemDefault(section, key);
        if (fallback && fallback->value == toStore) {
            // Not a value of the user's own: a later change of the default reaches them.
            toStore = QString();
        } else {
            ownEmpty = toStore.isEmpty();
        }
    }

    const QString path = SettingsFilePath();
    if (Status s = MakePrivateFolder(QFileInfo(path).absolutePath()); !s)
        return Status::fail(writeRefused(section, key, s.description() + QStringLiteral("。")));
    const IniEditor editor(path, canonicalName(section), canonicalName(key),
                           [](const QString& file) {
                               FreshAlias current(file);
                               return IniEntries(current.path());
                           });
    if (Status written = editor.write(toStore, ownEmpty); !written)
        return Status::fail(writeRefused(section, key, written.description()));
    return Status::ok();
}

// A write that failed, for the log: the entry's name and why, never its value.
Status logged(Status s, const QString& section, const QString& key) {
    if (!s)
        qCWarning(lcSettings).noquote() << QStringLiteral("cannot write %1 %2 to %3: error %4: %5")
                                               .arg(section, key, SettingsFilePath())
                                               .arg(s.number())
                                               .arg(s.description());
    return s;
}

} // namespace

void SetSettingsTraceForTesting(SettingsTrace t) {
    trace() = std::move(t);
}

QString SettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tavlo/") + gAppName + QStringLiteral(".ini");
}

QStringList SystemSettingsFilePaths() {
    QStringList paths;
    const QString file = QStringLiteral("/tavlo/") + gAppName + QStringLiteral(".ini");
    // Relative folders are not meant to be there; they are skipped.
    for (const QString& dir :
         qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            paths << QDir::cleanPath(dir) + file;
    }
    if (paths.isEmpty())
        paths << QStringLiteral("/etc/xdg") + file;
    return paths;
}

namespace {

struct EntryName {
    QString section;
    QString key;
    QString fallback;
};

EntryName nameOf(SettingKey key) {
    const SettingKeyInfo& info = SettingInfo(key);
    return {QString::fromLatin1(info.section), QString::fromLatin1(info.name),
            QString::fromLatin1(info.defaultValue)};
}

EntryName nameOf(const QString& section, const QString& key) {
    const std::optional<SettingKey> known = FindSettingKey(section, key);
    return {section, key,
            known ? QString::fromLatin1(SettingInfo(*known).defaultValue) : QString()};
}

Result<SettingInForce> tracedRead(const EntryName& e) {
    if (trace())
        trace()(false, e.section, e.key);
    return readEntry(e.section, e.key, e.fallback);
}

Result<QString> valueOf(const Result<SettingInForce>& read) {
    if (!read)
        return read.error();
    return read.value().value;
}

Status tracedWrite(const EntryName& e, const std::optional<QString>& value) {
    if (trace())
        trace()(true, e.section, e.key);
    return logged(writeEntry(e.section, e.key, value), e.section, e.key);
}

} // namespace

Result<QString> ReadSetting(SettingKey key) {
    return valueOf(tracedRead(nameOf(key)));
}

Result<SettingInForce> ReadSettingInForce(SettingKey key) {
    return tracedRead(nameOf(key));
}

Status WriteSetting(SettingKey key, const QString& value) {
    return tracedWrite(nameOf(key), value);
}

Status UnsetSetting(SettingKey key) {
    return tracedWrite(nameOf(key), std::nullopt);
}

Result<QString> ReadSetting(const QString& section, const QString& key) {
    return valueOf(tracedRead(nameOf(section, key)));
}

Result<SettingInForce> ReadSettingInForce(const QString& section, const QString& key) {
    return tracedRead(nameOf(section, key));
}

Status WriteSetting(const QString& section, const QString& key, const QString& value) {
    return tracedWrite(nameOf(section, key), value);
}

Status UnsetSetting(const QString& section, const QString& key) {
    return tracedWrite(nameOf(section, key), std::nullopt);
}

Status CheckPasswordStorable(const QString& password) {
    if (password.contains(QLatin1Char('}')))
        return Status::fail(ErrorCode::ConnectionValue,
                            QStringLiteral("「}」を含むパスワードは保存できません。この文字は"
                                           "データベースへの接続で渡せません。"
                                           "「}」を含まないパスワードをお使いください。"));
    if (password.contains(QChar(0)))
        return Status::fail(
            ErrorCode::ConnectionValue,
            QStringLiteral("パスワードに使えない文字（NUL）が含まれているため、保存できません。"));
    return Status::ok();
}
