/*
 * Decides once per process whether the command line speaks Japanese or English and words its
 * texts, failures and usage errors to match. The choice sits in one optional value: the first
 * question fills it from the locale variables unless a language was set before, and setting one
 * later replaces it. Texts are picked at each call, so they follow such a change.
 */
#include "shell/CommandLineText.h"

#include "shell/MessageText.h"

#include <optional>

namespace {

std::optional<CommandLineLanguage>& chosen() {
    static std::optional<CommandLineLanguage> language;
    return language;
}

bool namesJapanese(const QString& locale) {
    if (locale.startsWith(QLatin1String("japanese"), Qt::CaseInsensitive))
        return true;
    // Needs more than the prefix: "ja_JP.UTF-8" passes on its '_', while "jav" fails. The length
    // test comes first, so that a bare "ja" is never read past its end.
    if (!locale.startsWith(QLatin1String("ja")))
        return false;
    // "ja" alone or followed by its territory, codeset or modifier.
    return locale.size() == 2 || locale[2] == QLatin1Char('_') || locale[2] == QLatin1Char('.') ||
           locale[2] == QLatin1Char('@');
}

constexpr CommandLineText kSeeHelp{
    "Try '%1 --help' for more information.",
    "詳しくは「%1 --help」で使い方を見てください。",
};

} // namespace

CommandLineLanguage LanguageOfLocale(const QString& lcAll, const QString& lcMessages,
                                     const QString& lang) {
    // The first name that is not empty decides alone: LC_ALL "C" with LANG "ja_JP.UTF-8" gives
    // English.
    for (const QString* name : {&lcAll, &lcMessages, &lang})
        if (!name->isEmpty())
            return namesJapanese(*name) ? CommandLineLanguage::Japanese
                                        : CommandLineLanguage::English;
    return CommandLineLanguage::English;
}

CommandLineLanguage CurrentCommandLineLanguage() {
    std::optional<CommandLineLanguage>& language = chosen();
    if (!language)
        language =
            LanguageOfLocale(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                             qEnvironmentVariable("LANG"));
    return *language;
}

void SetCommandLineLanguage(CommandLineLanguage language) {
    chosen() = language;
}

QString CommandLineText::text() const {
    return in(CurrentCommandLineLanguage());
}

QString CommandLineText::in(CommandLineLanguage language) const {
    return QString::fromUtf8(language == CommandLineLanguage::Japanese ? japanese : english);
}

QString CommandLineFailure(const QString& lead, const Error& error) {
    // Only the frame around the error changes with the language; its description is not
    // translated.
    if (CurrentCommandLineLanguage() == CommandLineLanguage::Japanese)
        return FailureText(lead, error);
    QString text = lead + QStringLiteral("\nError number: ") + QString::number(error.number);
    if (!error.description.isEmpty())
        text += QLatin1Char('\n') + error.description;
    return text;
}

bool IsHelpOption(const QString& arg) {
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int CommandLineUsageError(QTextStream& err, const QString& command, const QString& problem) {
    // Only the hint goes through arg(), so a "%1" within the problem is printed as it stands.
    err << command << ": " << problem << '\n' << kSeeHelp.text().arg(command) << '\n';
    err.flush();
    return kCommandLineUsageExit;
}
