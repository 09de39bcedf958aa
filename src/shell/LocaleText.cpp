/*
 * Picks between two stored wordings by one language kept for the whole process, worked out from
 * the environment on first need. Setting a language replaces a detected one, and later text
 * lookups follow it.
 */
#include "shell/LocaleText.h"

#include <optional>

namespace {

std::optional<LocaleLanguage>& chosen() {
    static std::optional<LocaleLanguage> language;
    return language;
}

bool namesJapanese(const QString& locale) {
    if (locale.startsWith(QLatin1String("japanese"), Qt::CaseInsensitive))
        return true;
    // Unlike the word above, this prefix must be lower case. The length test below runs first, so
    // the third character is read only when there is one: "ja" passes, "jam" fails.
    if (!locale.startsWith(QLatin1String("ja")))
        return false;
    // "ja" alone or followed by its territory, codeset or modifier.
    return locale.size() == 2 || locale[2] == QLatin1Char('_') || locale[2] == QLatin1Char('.') ||
           locale[2] == QLatin1Char('@');
}

} // namespace

LocaleLanguage LanguageOfLocale(const QString& lcAll, const QString& lcMessages,
                                const QString& lang) {
    // The first non-empty name settles it, Japanese or not: "C" before "ja_JP.UTF-8" gives
    // English.
    for (const QString* name : {&lcAll, &lcMessages, &lang})
        if (!name->isEmpty())
            return namesJapanese(*name) ? LocaleLanguage::Japanese : LocaleLanguage::English;
    return LocaleLanguage::English;
}

LocaleLanguage CurrentLocaleLanguage() {
    std::optional<LocaleLanguage>& language = chosen();
    if (!language)
        language =
            LanguageOfLocale(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                             qEnvironmentVariable("LANG"));
    return *language;
}

void SetLocaleLanguage(LocaleLanguage language) {
    chosen() = language;
}

QString LocaleText::text() const {
    return in(CurrentLocaleLanguage());
}

QString LocaleText::in(LocaleLanguage language) const {
    return QString::fromUtf8(language == LocaleLanguage::Japanese ? japanese : english);
}
