#include "cli/CommandLineText.h"

#include "shell/MessageText.h"

#include <QFileDevice>

#include <optional>

#include <unistd.h>

namespace {

std::optional<CommandLineLanguage>& chosen() {
    static std::optional<CommandLineLanguage> language;
    return language;
}

bool namesJapanese(const QString& locale) {
    if (locale.startsWith(QLatin1String("japanese"), Qt::CaseInsensitive))
        return true;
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

constexpr CommandLineText kGivenTwice{"%1 is given more than once",
                                      "%1 は一度だけ指定してください。"};

constexpr CommandLineText kUnknownOption{"unknown option: %1", "不明なオプションです: %1"};

} // namespace

CommandLineLanguage LanguageOfLocale(const QString& lcAll, const QString& lcMessages,
                                     const QString& lang) {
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

QString CommandLineCount::text(qint64 count) const {
    const char* form = CurrentCommandLineLanguage() == CommandLineLanguage::Japanese ? japanese
                       : count == 1                                                  ? englishOne
                                                                                     : englishOther;
    return QString::fromUtf8(form).arg(count);
}

std::optional<QString> CommandLineOptionsSeen::once(const QString& word) {
    if (!word.startsWith(QLatin1String("--")) || word.size() <= 2 || IsHelpOption(word))
        return std::nullopt;
    const QString option = word.section(QLatin1Char('='), 0, 0);
    if (m_seen.contains(option))
        return kGivenTwice.text().arg(option);
    m_seen << option;
    return std::nullopt;
}

QString CommandLineFailure(const QString& lead, const Error& error) {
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

int CommandLineHelp(QTextStream& out, const CommandLineText& help) {
    out << help.text();
    out.flush();
    return kCommandLineDoneExit;
}

int CommandLineUsageError(QTextStream& err, const QString& command, const QString& problem) {
    err << command << ": " << problem << '\n' << kSeeHelp.text().arg(command) << '\n';
    err.flush();
    return kCommandLineUsageExit;
}

QString CommandLineUnknownOption(const QString& shownOption) {
    return kUnknownOption.text().arg(shownOption);
}

void CommandLineWriteUtf8(QTextStream& out, QByteArrayView text) {
    out.flush();
    if (QIODevice* device = out.device()) {
        device->write(text.data(), text.size());
        if (auto* file = qobject_cast<QFileDevice*>(device))
            file->flush();
    } else {
        out << QString::fromUtf8(text);
        out.flush();
    }
}

bool CommandLineIsTerminal(QTextStream& out) {
    auto* file = qobject_cast<QFileDevice*>(out.device());
    return file && file->handle() >= 0 && ::isatty(file->handle());
}
