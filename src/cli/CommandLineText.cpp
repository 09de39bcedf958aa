#include "cli/CommandLineText.h"

#include "shell/MessageText.h"

#include <QFileDevice>

#include <optional>

#include <unistd.h>

namespace {

constexpr CommandLineText kSeeHelp{
    "Try '%1 --help' for more information.",
    "詳しくは「%1 --help」で使い方を見てください。",
};

constexpr CommandLineText kGivenTwice{"%1 is given more than once",
                                      "%1 は一度だけ指定してください。"};

constexpr CommandLineText kUnknownOption{"unknown option: %1", "不明なオプションです: %1"};

} // namespace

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
