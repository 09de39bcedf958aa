/*
 * Changes one value in a settings file and keeps the rest of its text. write() follows links,
 * takes the lock, reads the old bytes, lets QSettings render the new line in a scratch folder and
 * has withEntry() splice that line in. The result goes to a scratch file and is read back through
 * QSettings; only if it gives the old entries plus the new value does rename() put it in place.
 * iniLines() splits the text for both the splice and the quoted-empty test. A failure up to the
 * rename leaves the settings file as it was.
 */
#include "shell/IniEditor.h"

#include "shell/Common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One logical line of an INI file as QSettings reads it: a quoted part or a backslash
// escape carries it over a line end; ';' starts a comment at the beginning of a line and
// ends an unquoted line anywhere else.
struct IniLine {
    // Offsets into the whole text; end is the line break, ';' or end of text that stopped the
    // line, and is not part of it. For "a=1;x" begin is 0, equals 1 and end 3.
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
    // A UTF-8 byte order mark would otherwise become part of the first name.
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
                // A leading comment is passed over together with the blanks and line ends after
                // it, and begin moves to what follows, so a comment yields no line of its own.
                if (i == line.begin) {
                    while (i < n && text[i] != '\n' && text[i] != '\r')
                        ++i;
                    while (i < n && iniBlank(text[i]))
                        ++i;
                    line.begin = i;
                } else if (!quoted) {
                    // The ';' is not consumed: the next round starts on it and passes over it as a
                    // leading comment.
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
                    // The escaped character is taken unseen, so \" does not toggle the quote, and
                    // a two-byte line end counts as one escaped character.
                    const char escaped = text[i++];
                    if (i < n && ((escaped == '\n' && text[i] == '\r') ||
                                  (escaped == '\r' && text[i] == '\n')))
                        ++i;
                }
            }
        }
        pos = i;
        // Only blanks and comments were left, so the text is used up.
        if (i <= line.begin)
            return lines;
        line.end = i;
        line.unclosedQuote = quoted;
        lines.push_back(line);
    }
}

// Counted from 1: position 0 has no '\n' before it and gives 1.
int lineNumberAt(const QByteArray& text, qsizetype pos) {
    return static_cast<int>(text.left(pos).count('\n')) + 1;
}

// A section or key name as QSettings reads it from its file: %XX and %UXXXX stand for
// the characters it escapes.
QString iniUnescapedName(const QByteArray& raw) {
    const QString text = QString::fromUtf8(raw);
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        if (text[i] == QLatin1Char('%')) {
            const bool wide = i + 1 < text.size() && text[i + 1] == QLatin1Char('U');
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            // Near the end mid() gives fewer digits, and "%4" would still parse; the length test
            // below keeps such a '%' as a plain character.
            const ushort code = text.mid(from, digits).toUShort(&ok, 16);
            if (ok && from + digits <= text.size()) {
                name += QChar(code);
                // Stops on the last digit because the loop adds one more: in "a%20b" i goes from 1
                // to 3, and 'b' is read next.
                i = from + digits - 1;
                continue;
            }
        }
        name += text[i];
    }
    return name;
}

} // namespace

// Tells key="" from a bare key=, which QSettings both reads as empty text. Names are compared
// unescaped, and the last matching line decides, even when the section occurs more than once.
bool IniHoldsQuotedEmpty(const QByteArray& text, const QString& section, const QString& key) {
    bool inSection = false;
    bool quotedEmpty = false;
    for (const IniLine& line : iniLines(text)) {
        const QByteArray content = text.mid(line.begin, line.end - line.begin);
        if (content.startsWith('[')) {
            // Without a ']' the rest of the line is taken as the section's name.
            const qsizetype close = content.indexOf(']');
            inSection =
                iniUnescapedName(content.mid(1, close < 0 ? -1 : close - 1).trimmed()) == section;
            continue;
        }
        if (inSection && line.equals >= 0 &&
            iniUnescapedName(text.mid(line.begin, line.equals - line.begin).trimmed()) == key)
            quotedEmpty = text.mid(line.equals + 1, line.end - line.equals - 1).trimmed() == "\"\"";
    }
    return quotedEmpty;
}

// Gives empty text for a regular file; otherwise words to place in a message.
QString NoRegularFileText(mode_t mode, LocaleLanguage language) {
    static constexpr LocaleText kFolder{"a folder", "フォルダー"};
    static constexpr LocaleText kFifo{"a named pipe (FIFO)", "名前付きパイプ（FIFO）"};
    static constexpr LocaleText kSocket{"a socket", "ソケット"};
    static constexpr LocaleText kDevice{"a device", "デバイス"};
    static constexpr LocaleText kOther{"something other than a regular file",
                                       "通常のファイル以外のもの"};
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return kFolder.in(language);
    if (S_ISFIFO(mode))
        return kFifo.in(language);
    if (S_ISSOCK(mode))
        return kSocket.in(language);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return kDevice.in(language);
    return kOther.in(language);
}

// Keys have the form "section/key", so two files can be compared as whole maps, whatever the order
// of their lines.
QMap<QString, QVariant> IniEntries(const QString& file) {
    QMap<QString, QVariant> entries;
    QSettings store(file, QSettings::IniFormat);
    for (const QString& k : store.allKeys())
        entries.insert(k, store.value(k));
    return entries;
}

// The reader supplies the entries of the file in place; write() compares them with those of
// IniEntries(), so both must give keys and values in the same form.
IniEditor::IniEditor(const QString& path, const QString& section, const QString& key,
                     EntriesReader readEntries)
    : m_path(path), m_section(section), m_key(key), m_readEntries(std::move(readEntries)) {}

// quotedEmpty goes with an empty value only: with any other, the line still becomes key="", the
// read-back differs and the write is refused.
Status IniEditor::write(const QString& value, bool quotedEmpty) const {
    // Like QSettings: a settings file that is a link is written where it points.
    QFileInfo target(m_path);
    // A rename onto a link would replace the link itself. The limit of 32 ends a circle of links.
    for (int depth = 0; target.isSymLink() && depth < 32; ++depth)
        target.setFile(target.symLinkTarget());
    const QString file = target.absoluteFilePath();
    // Never opened when it is no file: a named pipe would hold the write for ever.
    if (struct stat st{};
        ::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return refused(QStringLiteral("設定ファイル「%1」が%2になっています。")
                           .arg(m_path, NoRegularFileText(st.st_mode)));
    // Replacing a file needs write permission on its folder only, so without this test a read-only
    // file would be overwritten.
    if (target.exists() && !target.isWritable())
        return refused(
            QStringLiteral("設定ファイル「%1」への書き込みが許可されていません。").arg(file));

    // The lock QSettings takes for its own writes, so writers never interleave.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // Waits up to ten seconds. The lock is held until write() returns, covering the read, the
    // check and the rename.
    if (!lock.tryLock(10000)) {
        if (lock.error() == QLockFile::PermissionError)
            return refused(QStringLiteral("フォルダー「%1」に書き込めません（%2）。")
                               .arg(target.absolutePath(), SystemErrorText(EACCES)));
        return refused(
            QStringLiteral("設定ファイル「%1」を別のプログラムが更新しています。").arg(m_path));
    }

    // Read under the lock, so that another writer's finished change is not lost. A missing file
    // counts as empty.
    QByteArray old;
    if (target.exists()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return refused(QStringLiteral("設定ファイル「%1」を読み取れません（%2）。")
                               .arg(file, in.errorString()));
        old = in.readAll();
    }

    // In the target's own folder, because rename() cannot cross file systems; removed with its
    // contents on return.
    QTemporaryDir scratch(target.absolutePath() + QStringLiteral("/.tavlo-write-XXXXXX"));
    if (!scratch.isValid())
        return refused(QStringLiteral("フォルダー「%1」に作業ファイルを作成できません（%2）。")
                           .arg(target.absolutePath(), scratch.errorString()));
    QByteArray header;
    QByteArray entry;
    if (!entryText(scratch.path(), value, &header, &entry))
        return refused(QStringLiteral("フォルダー「%1」に作業ファイルを作成できません。")
                           .arg(target.absolutePath()));
    // QSettings writes an empty value bare, so the quotes are put in here: name= becomes name="".
    if (quotedEmpty)
        entry = entry.left(entry.indexOf('=') + 1) + "\"\"";
    // Only explains a failed check below; an unreadable line alone does not stop the write.
    qsizetype unreadableAt = -1;
    const QByteArray updated = withEntry(old, header, entry, &unreadableAt);

    const QString candidate = scratch.path() + QStringLiteral("/settings.ini");
    if (Status s = writePrivateFile(candidate, updated); !s)
        return refused(QStringLiteral("設定ファイル「%1」に書き込めません（%2）。")
                           .arg(file, s.description()));

    // Comparing all entries, not just the new one, catches a splice that changed or swallowed a
    // neighbour.
    QMap<QString, QVariant> expected =
        target.exists() ? m_readEntries(file) : QMap<QString, QVariant>();
    expected.insert(m_section + QLatin1Char('/') + m_key, value);
    // The maps cannot show whether an empty value is quoted, so that is tested on the text.
    const bool readsAsQuotedEmpty = IniHoldsQuotedEmpty(updated, m_section, m_key);
    if (IniEntries(candidate) != expected ||
        readsAsQuotedEmpty != (quotedEmpty && value.isEmpty())) {
        if (unreadableAt >= 0)
            return refused(QStringLiteral("設定ファイル「%1」の%2行目を読み取れないため、"
                                          "値を正しく書き込めません。")
                               .arg(file)
                               .arg(lineNumberAt(old, unreadableAt)));
        return refused(
            QStringLiteral("設定ファイル「%1」の書式のため、値を正しく書き込めません。").arg(file));
    }
    // Readers find either the old file or the complete new one. The new one has mode 0600,
    // whatever the old one had.
    if (::rename(QFile::encodeName(candidate).constData(), QFile::encodeName(file).constData()) !=
        0)
        return refused(QStringLiteral("設定ファイル「%1」を置き換えられません（%2）。")
                           .arg(file, SystemErrorText(errno)));
    syncFolder(target.absolutePath());
    return Status::ok();
}

// The added sentence says that the settings file is unchanged, so this suits only exits before a
// successful rename.
Status IniEditor::refused(const QString& reason) {
    return Status::fail(ErrorCode::SettingsWrite,
                        reason + QStringLiteral("設定ファイルは変更していません。"));
}

// QSettings writes a file with this one entry, so the escaping is its own: section Main, key port
// and value 1 give "[Main]" and "port=1". On failure the outputs are not set.
bool IniEditor::entryText(const QString& folder, const QString& value, QByteArray* header,
                          QByteArray* entry) const {
    const QString file = folder + QStringLiteral("/entry.ini");
    {
        QSettings store(file, QSettings::IniFormat);
        store.setValue(m_section + QLatin1Char('/') + m_key, value);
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
QByteArray IniEditor::withEntry(const QByteArray& text, const QByteArray& header,
                                const QByteArray& entry, qsizetype* unreadableAt) {
    // Drops the brackets: "[Main]" has 6 bytes, and 4 are taken from offset 1. Both names stay
    // escaped and are compared with the file's raw bytes.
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
            // The header itself counts, so an entry can be added to a section that has none.
            if (inSection)
                sectionEnd = line.end;
            continue;
        }
        // Only the first such line is kept, as the likeliest cause of a failed read-back.
        if ((line.equals < 0 || line.unclosedQuote) && *unreadableAt < 0)
            *unreadableAt = line.begin;
        if (!inSection)
            continue;
        sectionEnd = line.end;
        if (line.equals >= 0 && text.mid(line.begin, line.equals - line.begin).trimmed() == key) {
            // A later match overwrites an earlier one, since the last line of a key is the one
            // that counts.
            replaceBegin = line.begin;
            replaceEnd = line.end;
        }
    }
    if (replaceBegin >= 0) {
        // Blanks before a trailing comment stay with the comment.
        while (replaceEnd > replaceBegin &&
               (text[replaceEnd - 1] == ' ' || text[replaceEnd - 1] == '\t'))
            --replaceEnd;
        // With the entry k=2, "k=1 ; old" becomes "k=2 ; old".
        return text.left(replaceBegin) + entry + text.mid(replaceEnd);
    }
    // New lines end the way the file's lines do.
    const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    if (sectionEnd >= 0) {
        // After the end of the physical line the section's last line ends on.
        qsizetype at = sectionEnd;
        // The logical line may have stopped at a ';', so its trailing comment is passed over
        // first.
        while (at < text.size() && text[at] != '\n' && text[at] != '\r')
            ++at;
        if (at == text.size())
            return text + eol + entry + eol;
        // Steps onto the '\n' so that the insertion does not split a "\r\n" pair.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        return text.left(at + 1) + entry + eol + text.mid(at + 1);
    }
    QByteArray out = text;
    if (!out.isEmpty()) {
        // Ends an unfinished last line, then leaves a blank line before the new section: "a=1"
        // becomes "a=1", a blank line, the header and the entry.
        if (!out.endsWith('\n') && !out.endsWith('\r'))
            out += eol;
        out += eol;
    }
    return out + header + eol + entry + eol;
}

// O_EXCL makes this fail if the name already exists, so the bytes go only into a file created
// here.
Status IniEditor::writePrivateFile(const QString& file, const QByteArray& bytes) {
    const auto failed = [](int error) { return Status::fail(error, SystemErrorText(error)); };
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(errno);
    // The umask can take bits away from the mode given to open(); this sets exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write carries on from done; a write of nothing counts as a failure, which keeps
        // the loop from spinning.
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // The bytes must be on disk before the rename, or a crash could leave the settings file's name
    // on incomplete data.
    ok = ok && ::fsync(fd) == 0;
    // Saved first because close() may change errno.
    const int error = errno;
    ::close(fd);
    return ok ? Status::ok() : failed(error);
}

// Makes the rename itself last through a crash. Failures are ignored, as the new file is already
// in place.
void IniEditor::syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
