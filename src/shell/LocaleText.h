#pragma once

#include <QString>

// What the tool writes for a person outside its windows, on the command line and in
// its log, speaks the user's language, Japanese or English, one language a process.
// What it passes on from below (the database's, the office's, the system's messages)
// stays as the system words it, and the windows stay Japanese whatever the locale.

enum class LocaleLanguage { English, Japanese };

// The language a locale's environment asks for. The first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty names the locale of messages, as setlocale reads
// them; Japanese when that names Japanese ("ja", "ja_JP.UTF-8", "ja_JP@...",
// "japanese"), English for anything else and for none. Only the names are read, so
// a Japanese locale counts even on a machine where it was never generated.
LocaleLanguage LanguageOfLocale(const QString& lcAll, const QString& lcMessages,
                                const QString& lang);

// The process's language: from its environment when first asked, unless set before.
LocaleLanguage CurrentLocaleLanguage();
void SetLocaleLanguage(LocaleLanguage language);

// One text in both languages (UTF-8 literals), kept together so that a part's texts
// live in one table.
struct LocaleText {
    const char* english;
    const char* japanese;
    // In the current language.
    QString text() const;
    QString in(LocaleLanguage language) const;
};
