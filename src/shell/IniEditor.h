#pragma once

#include "shell/LocaleText.h"
#include "shell/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <sys/types.h>

// The settings file as QSettings reads it, and an editor of one entry that agrees with
// it. Sections and keys are named here as they are stored (the store upper-cases them);
// QSettings escapes some characters of them in the file (%XX, %UXXXX), and so do these.

// Everything QSettings reads from a file, as "SECTION/KEY" to value.
QMap<QString, QVariant> IniEntries(const QString& file);

// Whether the line QSettings reads for an entry (the last of its key in its section)
// holds the quoted empty text "": QSettings reads it as empty text, as it reads KEY=,
// so only the text tells them apart.
bool IniHoldsQuotedEmpty(const QByteArray& text, const QString& section, const QString& key);

// Why a file of this mode is no regular file, for messages ("フォルダー", ...; in
// English "a folder", ... for the log); empty for a regular file.
QString NoRegularFileText(mode_t mode, LocaleLanguage language = LocaleLanguage::Japanese);

// Sets one entry of a settings file and leaves every other byte of it as it was:
// comments, blank lines and lines the store cannot read included. QSettings itself
// would rewrite the whole file from what it understood of it, dropping the rest, and
// then report the write as failed although it was made.
//
// The new text is written beside the file, checked by reading it back the way the store
// reads (the entry has its value, every other entry is unchanged), and only then put in
// place by one rename: a failure at any step leaves the file untouched. A file that is
// a link is written where it points, as QSettings does.
class IniEditor {
public:
    // Reads a file's entries as they are now. QSettings answers from what it read of a
    // file before while size and time look unchanged, so the store reads its own way.
    using EntriesReader = std::function<QMap<QString, QVariant>(const QString& file)>;

    IniEditor(const QString& path, const QString& section, const QString& key,
              EntriesReader readEntries);

    // quotedEmpty: an empty value is written as "" rather than as nothing after the
    // '='. A failure is ErrorCode::SettingsWrite with the reason, and says the file
    // was not changed; the file (or a new one) is mode 0600 after success.
    Status write(const QString& value, bool quotedEmpty = false) const;

private:
    static Status refused(const QString& reason);
    // The section header and the entry line exactly as QSettings writes them.
    bool entryText(const QString& folder, const QString& value, QByteArray* header,
                   QByteArray* entry) const;
    static QByteArray withEntry(const QByteArray& text, const QByteArray& header,
                                const QByteArray& entry, qsizetype* unreadableAt);
    static Status writePrivateFile(const QString& file, const QByteArray& bytes);
    static void syncFolder(const QString& folder);

    QString m_path;
    QString m_section;
    QString m_key;
    EntriesReader m_readEntries;
};
