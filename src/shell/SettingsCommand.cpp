/*
 * Runs the get and set subcommands over the settings store and turns the outcome into an exit
 * status. RunSettingsCommand takes off the subcommand and hands the remaining words to runGet or
 * runSet, which check their number before touching the store. Values go to out, while messages,
 * usage and the password prompt go to err, so a pipe receives nothing but the value. A password
 * takes its own path: printed only on request, and read from in rather than from the arguments.
 */
#include "SettingsCommand.h"

#include "Common.h"
#include "MessageText.h"
#include "Settings.h"

#include <QFile>

#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// Exit statuses. Refusing to show a password also ends with kUsage, as the store was not asked.
constexpr int kDone = 0;
constexpr int kStoreFailed = 1;
constexpr int kUsage = 2;

const QString kShow = QStringLiteral("--show");

bool isPassword(const QString& section, const QString& key) {
    const std::optional<SettingKey> known = FindSettingKey(section, key);
    // Names that match no known setting give no key and so count as no password.
    return known && SettingInfo(*known).isPassword;
}

int usage(QTextStream& err, const QString& problem) {
    if (!problem.isEmpty())
        err << problem << '\n';
    err << QStringLiteral("使い方:\n"
                          "  tavlo settings get SECTION KEY [--show]\n"
                          "  tavlo settings set SECTION KEY VALUE\n"
                          "  tavlo settings set SERVER PASSWORD   "
                          "（パスワードは標準入力の1行目から読みます）\n");
    err.flush();
    return kUsage;
}

int storeFailed(QTextStream& err, const Error& error) {
    err << QStringLiteral("エラー %1: %2").arg(error.number).arg(error.description) << '\n';
    err.flush();
    return kStoreFailed;
}

// A stream over a string has no device, so the cast gives null and the answer is false; a file
// that is not open has handle -1 and gives false too.
bool isTerminal(QTextStream& stream) {
    auto* file = qobject_cast<QFile*>(stream.device());
    return file && file->handle() >= 0 && ::isatty(file->handle());
}

// Typing a password at a terminal must not show it; when stdin is a terminal the echo
// is switched off for the one line.
class TerminalEchoOff {
public:
    explicit TerminalEchoOff(QTextStream& in) {
        auto* file = qobject_cast<QFile*>(in.device());
        if (!file || file->handle() < 0 || !::isatty(file->handle()))
            return;
        m_fd = file->handle();
        // Without the saved modes there is nothing to restore, so m_fd returns to -1, which makes
        // active() false and the destructor do nothing.
        if (::tcgetattr(m_fd, &m_saved) != 0) {
            m_fd = -1;
            return;
        }
        termios quiet = m_saved;
        // Only ECHO is cleared; line editing stays as it was, so typing can still be corrected
        // before Enter.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(m_fd, TCSAFLUSH, &quiet);
    }
    ~TerminalEchoOff() {
        if (m_fd >= 0)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;
    bool active() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    termios m_saved{};
};

int runGet(QStringList args, QTextStream& out, QTextStream& err) {
    // args is a copy, so the flag can be taken out wherever it stands: SERVER --show PASSWORD
    // leaves two words and show true.
    const bool show = args.removeAll(kShow) > 0;
    if (args.size() != 2)
        return usage(err, QStringLiteral("get にはセクション名とキー名を指定してください。"));
    const QString& section = args[0];
    const QString& key = args[1];
    // Tested before the read, so a refused password is never fetched from the store.
    if (isPassword(section, key) && !show) {
        err << QStringLiteral("パスワードは表示しません。表示するには --show を付けてください。")
            << '\n';
        err.flush();
        return kUsage;
    }
    Result<QString> value = ReadSetting(section, key);
    if (!value)
        return storeFailed(err, value.error());
    // A terminal shows the value with its control characters escaped, as `ls` does
    // with names; a pipe gets it as stored.
    out << (isTerminal(out) ? Displayed(*value) : *value) << '\n';
    out.flush();
    return kDone;
}

int runSet(const QStringList& args, QTextStream& in, QTextStream& err) {
    // This comes before the general count check: SERVER PASSWORD x has the three words of a normal
    // set, and must be refused here rather than stored.
    if (args.size() >= 2 && isPassword(args[0], args[1])) {
        if (args.size() != 2)
            // The value is not repeated here: it may be the password itself.
            return usage(err, QStringLiteral("パスワードはコマンドラインでは受け付けません。"
                                             "標準入力から1行で渡してください"
                                             "（例: printf '%s' \"$PW\" | tavlo settings set "
                                             "SERVER PASSWORD）。"));
        KeepSecretsOutOfCoreDumps();
        QString password;
        {
            // The inner block ends the echo guard before the store is written; the early return
            // below restores the echo too.
            TerminalEchoOff echoOff(in);
            if (echoOff.active()) {
                err << QStringLiteral("パスワード: ");
                err.flush();
            }
            // At a terminal this waits for input, so the prompt has to be flushed first. A blank
            // line is not the end of input: it gives an empty password, which goes on to
            // WriteSetting.
            if (in.atEnd())
                return usage(err, QStringLiteral("標準入力にパスワードがありません。"));
            password = in.readLine();
            // The user's Enter was not echoed either, so the line break is supplied here.
            if (echoOff.active())
                err << '\n';
        }
        if (password.endsWith(QLatin1Char('\r')))
            password.chop(1);
        Status written = WriteSetting(args[0], args[1], password);
        // Wiped before the result is examined, so that success and failure both pass through it.
        WipeText(password);
        if (!written)
            return storeFailed(err, written.error());
        return kDone;
    }
    if (args.size() != 3)
        return usage(err, QStringLiteral("set にはセクション名、キー名と値を指定してください。"));
    Status written = WriteSetting(args[0], args[1], args[2]);
    if (!written)
        return storeFailed(err, written.error());
    return kDone;
}

} // namespace

int RunSettingsCommand(const QStringList& args, QTextStream& in, QTextStream& out,
                       QTextStream& err) {
    if (args.isEmpty())
        return usage(err, QString());
    const QString& command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("get"))
        return runGet(rest, out, err);
    if (command == QLatin1String("set"))
        return runSet(rest, in, err);
    return usage(
        err,
        QStringLiteral("「%1」は settings のコマンドではありません。").arg(Displayed(command)));
}
