#include "shell/Settings.h"

#include "shell/Common.h"
#include "shell/Log.h"
#include "shell/PasswordVault.h"
#include "shell/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// One INI file per application name, in a folder of the tool's own that only the user
// can enter, over files of the same name that an administrator provides for every user.
// QSettings matches names with case, so groups and keys are stored upper-case; values go
// through untouched. A fresh QSettings per call, so every read sees the files as they
// are now (another instance may have saved in between).
//
// An empty value is no value: it is what a missing entry reads as, so a user who clears
// a box in the settings dialog gets the office's default back rather than an empty
// setting that would only make the connection or the sheet folder fail.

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

// One logical line of an INI file as QSettings reads it: a quoted part or a backslash
// escape carries it over a line end; ';' starts a comment at the beginning of a line and
// ends an unquoted line anywhere else.
struct IniLine {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype equals = -1;      // the first unquoted '=', or -1
    bool unclosedQuote = false; // a quote left open runs to the end of the file
};

bool iniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::vector<IniLine> iniLines(const QByteArray& text) {
    std::vector<IniLine> lines;
    const qsizetype n = text.size();
    qsizetype pos = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    for (;;) {
        IniLine line;
        line.begin = pos;
        while (line.begin < n && iniBlank(text[line.begin]))
            ++line.begin;
        qsizetype i = line.begin;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (c == '\n' || c == '\r') {
                if (i == line.begin) {
                    ++line.begin;
                } else if (!quoted) {
                    break;
                }
                ++i;
            } else if (c == ';') {
                if (i == line.begin) {
                    while (i < n && text[i] != '\n' && text[i] != '\r')
                        ++i;
                    while (i < n && iniBlank(text[i]))
                        ++i;
                    line.begin = i;
                } else if (!quoted) {
                    break;
                } else {
                    ++i;
                }
            } else {
                ++i;
                if (c == '=' && !quoted && line.equals < 0) {
                    line.equals = i - 1;
                } else if (c == '"') {
                    quoted = !quoted;
                } else if (c == '\\' && i < n) {
                    const char escaped = text[i++];
                    if (i < n && ((escaped == '\n' && text[i] == '\r') ||
                                  (escaped == '\r' && text[i] == '\n')))
                        ++i;
                }
            }
        }
        pos = i;
        if (i <= line.begin)
            return lines;
        line.end = i;
        line.unclosedQuote = quoted;
        lines.push_back(line);
    }
}

int lineNumberAt(const QByteArray& text, qsizetype pos) {
    return static_cast<int>(text.left(pos).count('\n')) + 1;
}

// Everything QSettings reads from a file.
QMap<QString, QVariant> entriesOf(const QString& file) {
    QMap<QString, QVariant> entries;
    QSettings store(file, QSettings::IniFormat);
    for (const QString& k : store.allKeys())
        entries.insert(k, store.value(k));
    return entries;
}

// Sets one entry of the settings file and leaves every other byte of it as it was:
// comments, blank lines and lines the store cannot read included. QSettings itself
// would rewrite the whole file from what it understood of it, dropping the rest, and
// then report the write as failed although it was made.
//
// The new text is written beside the file, checked by reading it back the way the store
// reads (the entry has its value, every other entry is unchanged), and only then put in
// place by one rename: a failure at any step leaves the file untouched.
class SettingsFileEdit {
public:
    SettingsFileEdit(const QString& path, const QString& section, const QString& key)
        : m_path(path), m_section(section), m_key(key) {}

    Status write(const QString& value) const {
        // Like QSettings: a settings file that is a link is written where it points.
        QFileInfo target(m_path);
        for (int depth = 0; target.isSymLink() && depth < 32; ++depth)
            target.setFile(target.symLinkTarget());
        const QString file = target.absoluteFilePath();
        if (target.isDir())
            return refused(
                QStringLiteral("設定ファイル「%1」がフォルダーになっています。").arg(m_path));
        if (target.exists() && !target.isWritable())
            return refused(
                QStringLiteral("設定ファイル「%1」への書き込みが許可されていません。").arg(file));

        // The lock QSettings takes for its own writes, so writers never interleave.
        QLockFile lock(m_path + QStringLiteral(".lock"));
        if (!lock.tryLock(10000))
            return refused(
                QStringLiteral("設定ファイル「%1」を別のプログラムが更新しています。").arg(m_path));

        QByteArray old;
        if (target.exists()) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                return refused(QStringLiteral("設定ファイル「%1」を読み取れません（%2）。")
                                   .arg(file, in.errorString()));
            old = in.readAll();
        }

        QTemporaryDir scratch(target.absolutePath() + QStringLiteral("/.tavlo-write-XXXXXX"));
        if (!scratch.isValid())
            return refused(QStringLiteral("フォルダー「%1」に作業ファイルを作成できません（%2）。")
                               .arg(target.absolutePath(), scratch.errorString()));
        QByteArray header;
        QByteArray entry;
        if (!entryText(scratch.path(), value, &header, &entry))
            return refused(QStringLiteral("フォルダー「%1」に作業ファイルを作成できません。")
                               .arg(target.absolutePath()));
        qsizetype unreadableAt = -1;
        const QByteArray updated = withEntry(old, header, entry, &unreadableAt);

        const QString candidate = scratch.path() + QStringLiteral("/settings.ini");
        if (QString problem; !writePrivateFile(candidate, updated, &problem))
            return refused(
                QStringLiteral("設定ファイル「%1」に書き込めません（%2）。").arg(file, problem));

        QMap<QString, QVariant> expected;
        {
            FreshAlias current(file);
            expected = target.exists() ? entriesOf(current.path()) : QMap<QString, QVariant>();
        }
        expected.insert(entryKey(m_section, m_key), value);
        if (entriesOf(candidate) != expected) {
            if (unreadableAt >= 0)
                return refused(QStringLiteral("設定ファイル「%1」の%2行目を読み取れないため、"
                                              "値を正しく書き込めません。")
                                   .arg(file)
                                   .arg(lineNumberAt(old, unreadableAt)));
            return refused(
                QStringLiteral("設定ファイル「%1」の書式のため、値を正しく書き込めません。")
                    .arg(file));
        }
        if (::rename(QFile::encodeName(candidate).constData(),
                     QFile::encodeName(file).constData()) != 0)
            return refused(QStringLiteral("設定ファイル「%1」を置き換えられません（%2）。")
                               .arg(file, lastSystemError()));
        syncFolder(target.absolutePath());
        return Status::ok();
    }

private:
    Status refused(const QString& reason) const {
        return Status::fail(writeRefused(
            m_section, m_key, reason + QStringLiteral("設定ファイルは変更していません。")));
    }

    // The section header and the entry line exactly as QSettings writes them.
    bool entryText(const QString& folder, const QString& value, QByteArray* header,
                   QByteArray* entry) const {
        const QString file = folder + QStringLiteral("/entry.ini");
        {
            QSettings store(file, QSettings::IniFormat);
            store.setValue(entryKey(m_section, m_key), value);
            store.sync();
            if (store.status() != QSettings::NoError)
                return false;
        }
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = in.readAll().split('\n');
        if (lines.size() < 2 || !lines[0].startsWith('[') || !lines[1].contains('='))
            return false;
        *header = lines[0];
        *entry = lines[1];
        return true;
    }

    // The text with the entry's line replaced where the store reads it (the last line of
    // its key in its section), or added after the section's last line, or added with
    // its section at the end.
    static QByteArray withEntry(const QByteArray& text, const QByteArray& header,
                                const QByteArray& entry, qsizetype* unreadableAt) {
        const QByteArray section = header.mid(1, header.size() - 2).trimmed();
        const QByteArray key = entry.left(entry.indexOf('=')).trimmed();
        qsizetype replaceBegin = -1;
        qsizetype replaceEnd = -1;
        qsizetype sectionEnd = -1;
        bool inSection = false;
        for (const IniLine& line : iniLines(text)) {
            const QByteArray content = text.mid(line.begin, line.end - line.begin);
            if (content.startsWith('[')) {
                qsizetype close = content.indexOf(']');
                if (close < 0) {
                    close = content.size();
                    if (*unreadableAt < 0)
                        *unreadableAt = line.begin;
                }
                inSection = content.mid(1, close - 1).trimmed() == section;
                if (inSection)
                    sectionEnd = line.end;
                continue;
            }
            if ((line.equals < 0 || line.unclosedQuote) && *unreadableAt < 0)
                *unreadableAt = line.begin;
            if (!inSection)
                continue;
            sectionEnd = line.end;
            if (line.equals >= 0 &&
                text.mid(line.begin, line.equals - line.begin).trimmed() == key) {
                replaceBegin = line.begin;
                replaceEnd = line.end;
            }
        }
        if (replaceBegin >= 0) {
            // Blanks before a trailing comment stay with the comment.
            while (replaceEnd > replaceBegin &&
                   (text[replaceEnd - 1] == ' ' || text[replaceEnd - 1] == '\t'))
                --replaceEnd;
            return text.left(replaceBegin) + entry + text.mid(replaceEnd);
        }
        // New lines end the way the file's lines do.
        const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
        if (sectionEnd >= 0) {
            // After the end of the physical line the section's last line ends on.
            qsizetype at = sectionEnd;
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
            if (at == text.size())
                return text + eol + entry + eol;
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
            return text.left(at + 1) + entry + eol + text.mid(at + 1);
        }
        QByteArray out = text;
        if (!out.isEmpty()) {
            if (!out.endsWith('\n') && !out.endsWith('\r'))
                out += eol;
            out += eol;
        }
        return out + header + eol + entry + eol;
    }

    static bool writePrivateFile(const QString& file, const QByteArray& bytes, QString* problem) {
        const int fd = ::open(QFile::encodeName(file).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            *problem = lastSystemError();
            return false;
        }
        bool ok = ::fchmod(fd, 0600) == 0;
        for (qsizetype done = 0; ok && done < bytes.size();) {
            const ssize_t n =
                ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        ok = ok && ::fsync(fd) == 0;
        if (!ok)
            *problem = lastSystemError();
        ::close(fd);
        return ok;
    }

    static void syncFolder(const QString& folder) {
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    QString m_path;
    QString m_section;
    QString m_key;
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

// Only root and the user may have a say in the settings: a defaults file that another
// account could change could send the user's password to a server of its choosing. So
// the file, where it is reached from and every folder above it must be root's or the
// user's, and none writable by others; above its own folder a sticky folder (/tmp)
// counts as safe, since nobody else can rename what lies in it.
bool trustedSystemFile(const QString& path) {
    const auto owned = [](const QString& p, bool stickyIsEnough) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0)
            return false;
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        return (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
               (!othersWrite || (stickyIsEnough && (st.st_mode & S_ISVTX) != 0));
    };
    const QString file = QFileInfo(path).canonicalFilePath();
    bool trusted = !file.isEmpty() && QFileInfo(file).isFile() && owned(file, false) &&
                   owned(QFileInfo(path).absolutePath(), false);
    for (QString dir = QFileInfo(file).absolutePath(); trusted;
         dir = QFileInfo(dir).absolutePath()) {
        trusted = owned(dir, dir != QFileInfo(file).absolutePath());
        if (dir == QDir::rootPath())
            break;
    }
    if (trusted)
        return true;
    static QSet<QString> warned;
    if (!warned.contains(path)) {
        warned.insert(path);
        qCWarning(lcSettings).noquote()
            << QStringLiteral("既定の設定ファイル「%1」は root と利用者以外も変更できるため、"
                              "読み込みません。")
                   .arg(path);
    }
    return false;
}

// The value of an entry in the system-wide defaults, if one of them has a value for
// it. An administrator writes these by hand, so names match there without regard to
// case.
std::optional<QString> systemDefault(const QString& section, const QString& key) {
    const QString wanted = entryKey(section, key);
    for (const QString& path : SystemSettingsFilePaths()) {
        if (!QFileInfo::exists(path) || !trustedSystemFile(path))
            continue;
        FreshAlias alias(path);
        QSettings store(alias.path(), QSettings::IniFormat);
        if (store.status() != QSettings::NoError)
            continue;
        QString value = textOf(store.value(wanted));
        if (value.isEmpty()) {
            for (const QString& k : store.allKeys()) {
                if (k.compare(wanted, Qt::CaseInsensitive) == 0) {
                    value = textOf(store.value(k));
                    if (!value.isEmpty())
                        break;
                }
            }
        }
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

Result<QString> readEntry(const QString& section, const QString& key, const QString& fallback) {
    if (!usableAppName() || !usableEntryName(section) || !usableEntryName(key))
        return QString();
    const bool password = isPasswordEntry(section, key);
    if (password)
        KeepSecretsOutOfCoreDumps();
    const QString path = SettingsFilePath();
    QString own;
    {
        FreshAlias alias(path);
        QSettings store(alias.path(), QSettings::IniFormat);
        if (store.status() == QSettings::AccessError)
            return Error{ErrorCode::SettingsWrite,
                         QStringLiteral("設定ファイル「%1」を読み取れません。").arg(path)};
        own = textOf(store.value(entryKey(section, key)));
    }
    if (password)
        return PasswordVault::reveal(own);
    if (!own.isEmpty())
        return own;
    return systemDefault(section, key).value_or(fallback);
}

Status writeEntry(const QString& section, const QString& key, const QString& value) {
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
        KeepSecretsOutOfCoreDumps();
        if (Status storable = CheckPasswordStorable(value); !storable)
            return storable;
        Result<QString> protectedForm = PasswordVault::protect(value);
        if (!protectedForm)
            return protectedForm.status();
        toStore = *protectedForm;
    } else if (!value.isEmpty() && systemDefault(section, key) == value) {
        // Not a value of the user's own: a later change of the default reaches them.
        toStore = QString();
    }

    const QString path = SettingsFilePath();
    if (QString problem; !MakePrivateFolder(QFileInfo(path).absolutePath(), &problem))
        return Status::fail(writeRefused(section, key, problem + QStringLiteral("。")));
    return SettingsFileEdit(path, section, key).write(toStore);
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

Result<QString> ReadSetting(SettingKey key) {
    const SettingKeyInfo& info = SettingInfo(key);
    const QString section = QString::fromLatin1(info.section);
    const QString name = QString::fromLatin1(info.name);
    if (trace())
        trace()(false, section, name);
    return readEntry(section, name, QString::fromLatin1(info.defaultValue));
}

Status WriteSetting(SettingKey key, const QString& value) {
    const SettingKeyInfo& info = SettingInfo(key);
    const QString section = QString::fromLatin1(info.section);
    const QString name = QString::fromLatin1(info.name);
    if (trace())
        trace()(true, section, name);
    return logged(writeEntry(section, name, value), section, name);
}

Result<QString> ReadSetting(const QString& section, const QString& key) {
    if (trace())
        trace()(false, section, key);
    const std::optional<SettingKey> known = FindSettingKey(section, key);
    return readEntry(section, key,
                     known ? QString::fromLatin1(SettingInfo(*known).defaultValue) : QString());
}

Status WriteSetting(const QString& section, const QString& key, const QString& value) {
    if (trace())
        trace()(true, section, key);
    return logged(writeEntry(section, key, value), section, key);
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
