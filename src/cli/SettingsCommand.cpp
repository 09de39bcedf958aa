/*
 * Reads, saves or drops one setting from the command line. The first word chooses runGet, runSet
 * or runUnset, which gets the remaining words, checks their number, makes one call to the settings
 * store and turns an error from it into a message and an exit status. The password takes its own
 * path: runGet refuses it without --show, and runSet reads it from standard input, with
 * TerminalEchoOff around the reading when that is a terminal.
 */
#include "cli/SettingsCommand.h"

#include "cli/CommandLineText.h"
#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/Settings.h"

#include <QFile>

#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

const QString kShow = QStringLiteral("--show");
const QString kShowOrigin = QStringLiteral("--show-origin");
const QString kCommand = QStringLiteral("tavlo settings");

// The command's texts, English and Japanese.
constexpr CommandLineText kHelp{
    "Usage: tavlo settings get SECTION KEY [--show] [--show-origin]\n"
    "       tavlo settings set SECTION KEY VALUE\n"
    "       tavlo settings set SERVER PASSWORD < FILE\n"
    "       tavlo settings unset SECTION KEY\n"
    "\n"
    "get prints a setting's value: the user's own (an empty one included), else the\n"
    "system-wide default ($XDG_CONFIG_DIRS/tavlo/NAME.ini), else nothing. set saves a\n"
    "value exactly as given; a value equal to the system-wide default is not the\n"
    "user's own and follows the default. unset drops the user's own value, so the\n"
    "default applies again. The password is read from the first line of standard\n"
    "input, never from the command line, and is printed only with --show.\n"
    "\n"
    "Settings (section and key in any case):\n"
    "  SERVER NAME         the database server: host, host,port, host\\instance, or\n"
    "                      sqlite:FILE for a SQLite file\n"
    "  SERVER USERID       the login user id\n"
    "  SERVER PASSWORD     the login password, stored encrypted\n"
    "  DATABASE DBNAME     the database on the server\n"
    "  DIRSET POPATH       the folder of the sheet files\n"
    "  DIRSET PDFCOPY      1: keep each sheet's PDF beside it\n"
    "  PRINTER Defprinter  the printer (a CUPS queue); empty: sheets are saved, not\n"
    "                      printed\n"
    "  HISTORY SharedFolder\n"
    "                      the office's shared history folder; empty: none\n"
    "  PRINT HoldWaitSeconds\n"
    "                      seconds print --done waits for a PO another run holds\n"
    "                      (default 30)\n"
    "  PRINT Offices       the most offices a big batch makes sheets in at once;\n"
    "                      empty or 0: as the machine allows\n"
    "\n"
    "  --show         print the password too\n"
    "  --show-origin  print where the value comes from before it, and a tab:\n"
    "                 user:FILE, system:FILE or default\n"
    "  -h, --help     show this help and exit\n",
    "使い方: tavlo settings get SECTION KEY [--show] [--show-origin]\n"
    "        tavlo settings set SECTION KEY VALUE\n"
    "        tavlo settings set SERVER PASSWORD < FILE\n"
    "        tavlo settings unset SECTION KEY\n"
    "\n"
    "get は設定の値を表示します（利用者の値（空の値も含む）、なければシステム全体の\n"
    "既定値（$XDG_CONFIG_DIRS/tavlo/NAME.ini）、どちらもなければ空）。set は値を\n"
    "指定のとおりに保存します。システム全体の既定値と同じ値は利用者の値とせず、\n"
    "既定値に従います。unset は利用者の値を取り消し、既定値に戻します。パスワードは\n"
    "標準入力の1行目から読み、コマンドラインからは受け付けません。表示するのは\n"
    "--show のときだけです。\n"
    "\n"
    "設定（セクション名とキー名の大文字・小文字は問いません）:\n"
    "  SERVER NAME         データベースサーバ（host、host,port、host\\instance、\n"
    "                      SQLite のファイルなら sqlite:FILE）\n"
    "  SERVER USERID       ログインのユーザーID\n"
    "  SERVER PASSWORD     ログインのパスワード（暗号化して保存します）\n"
    "  DATABASE DBNAME     サーバ上のデータベース\n"
    "  DIRSET POPATH       シートファイルのフォルダ\n"
    "  DIRSET PDFCOPY      1: 各シートのPDFをシートの隣に残します\n"
    "  PRINTER Defprinter  プリンター（CUPS のキュー）。空ならシートを保存するだけで\n"
    "                      印刷しません\n"
    "  HISTORY SharedFolder\n"
    "                      事務所で共有する印刷履歴のフォルダ。空なら共有しません\n"
    "  PRINT HoldWaitSeconds\n"
    "                      print --done が、他の実行が押さえているPOを待つ秒数\n"
    "                      （既定は 30）\n"
    "  PRINT Offices       大きな一括印刷で同時に使うオフィスの上限。空か 0 なら\n"
    "                      マシンに合わせます\n"
    "\n"
    "  --show         パスワードも表示します\n"
    "  --show-origin  値の出どころを値の前にタブで区切って表示します:\n"
    "                 user:FILE、system:FILE または default\n"
    "  -h, --help     この使い方を表示して終了します\n",
};
constexpr CommandLineText kNoCommand{
    "a command is missing: get, set or unset",
    "コマンド（get、set、unset のいずれか）を指定してください。",
};
constexpr CommandLineText kUnknownCommand{
    "'%1' is not a settings command (get, set or unset)",
    "「%1」は settings のコマンドではありません（get、set、unset のいずれか）。",
};
constexpr CommandLineText kGetArguments{
    "get takes a section and a key",
    "get にはセクション名とキー名を指定してください。",
};
constexpr CommandLineText kUnsetArguments{
    "unset takes a section and a key",
    "unset にはセクション名とキー名を指定してください。",
};
constexpr CommandLineText kSetArguments{
    "set takes a section, a key and a value",
    "set にはセクション名、キー名と値を指定してください。",
};
constexpr CommandLineText kPasswordNotShown{
    "the password is not shown; add --show to show it",
    "パスワードは表示しません。表示するには --show を付けてください。",
};
// The value is not repeated: it may be the password itself.
constexpr CommandLineText kPasswordOnCommandLine{
    "the password is not taken from the command line; pass it on standard input, one "
    "line (e.g. printf '%s' \"$PW\" | tavlo settings set SERVER PASSWORD)",
    "パスワードはコマンドラインでは受け付けません。標準入力から1行で渡してください"
    "（例: printf '%s' \"$PW\" | tavlo settings set SERVER PASSWORD）。",
};
constexpr CommandLineText kNoPasswordOnInput{
    "there is no password on standard input",
    "標準入力にパスワードがありません。",
};
constexpr CommandLineText kPasswordPrompt{"Password: ", "パスワード: "};
// %1 is the store's error number and %2 its description.
constexpr CommandLineText kStoreFailure{"Error %1: %2", "エラー %1: %2"};

// A section and key that are not known give false, so they go down the ordinary path and the store
// call deals with them.
bool isPassword(const QString& section, const QString& key) {
    const std::optional<SettingKey> known = FindSettingKey(section, key);
    return known && SettingInfo(*known).isPassword;
}

// For the fixed texts. A message with a word of the user's in it is built by the caller and goes
// to CommandLineUsageError directly.
int usageError(QTextStream& err, const CommandLineText& problem) {
    return CommandLineUsageError(err, kCommand, problem.text());
}

int storeFailed(QTextStream& err, const Error& error) {
    // The description goes in last, so a "%1" or "%2" inside it is not taken for a place marker.
    err << kStoreFailure.text().arg(error.number).arg(error.description) << '\n';
    err.flush();
    return kCommandLineFailedExit;
}

bool isTerminal(QTextStream& stream) {
    // A stream over a string has no QFile behind it and a file that is not open has the handle -1;
    // both count as no terminal.
    auto* file = qobject_cast<QFile*>(stream.device());
    return file && file->handle() >= 0 && ::isatty(file->handle());
}

// Typing a password at a terminal must not show it; when stdin is a terminal the echo
// is switched off for the one line.
class TerminalEchoOff {
public:
    explicit TerminalEchoOff(QTextStream& in) {
        auto* file = qobject_cast<QFile*>(in.device());
        // With a pipe, a file or a string as input there is no echo to switch off: m_fd stays -1,
        // and active() and the destructor go by that.
        if (!file || file->handle() < 0 || !::isatty(file->handle()))
            return;
        m_fd = file->handle();
        // If the present modes cannot be read there is nothing to put back, so m_fd returns to -1;
        // otherwise the destructor would set the terminal to the zeroed m_saved.
        if (::tcgetattr(m_fd, &m_saved) != 0) {
            m_fd = -1;
            return;
        }
        termios quiet = m_saved;
        // Just the echo bit is cleared, so the terminal still hands over whole lines and backspace
        // works. TCSAFLUSH also throws away what was typed but not yet read, which is why the
        // prompt comes after this object is made.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(m_fd, TCSAFLUSH, &quiet);
    }
    // Puts the saved modes back on every way out of the block, the return for missing input
    // included.
    ~TerminalEchoOff() {
        if (m_fd >= 0)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    // A copy would put the modes back a second time, at the end of its own life.
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;
    bool active() const { return m_fd >= 0; }

private:
    // -1 as long as there are no saved modes to restore. The descriptor belongs to the stream's
    // file and is not closed here.
    int m_fd = -1;
    termios m_saved{};
};

// Where a value comes from, as --show-origin prints it (like git config's).
QString originText(const SettingInForce& value) {
    // The file is named only for a value that was read from one; a default has none and is the
    // bare word.
    switch (value.origin) {
    case SettingOrigin::User:
        return QStringLiteral("user:") + value.file;
    case SettingOrigin::System:
        return QStringLiteral("system:") + value.file;
    case SettingOrigin::Default:
        break;
    }
    return QStringLiteral("default");
}

int runGet(QStringList args, QTextStream& out, QTextStream& err) {
    // Both flags are taken out wherever they stand, which is why args is a copy. What is left must
    // be just the section and the key, so a mistyped flag shows up as a wrong count.
    const bool show = args.removeAll(kShow) > 0;
    const bool showOrigin = args.removeAll(kShowOrigin) > 0;
    if (args.size() != 2)
        return usageError(err, kGetArguments);
    const QString& section = args[0];
    const QString& key = args[1];
    // Asked before the store is read, so a refused password is never fetched. With --show on any
    // other setting, the flag changes nothing.
    if (isPassword(section, key) && !show) {
        return usageError(err, kPasswordNotShown);
    }
    Result<SettingInForce> value = ReadSettingInForce(section, key);
    if (!value)
        return storeFailed(err, value.error());
    // A terminal shows the value with its control characters escaped, as `ls` does
    // with names; a pipe gets it as stored.
    const bool terminal = isTerminal(out);
    if (showOrigin) {
        const QString origin = originText(*value);
        out << (terminal ? Displayed(origin) : origin) << '\t';
    }
    // The line break is written for an empty value too, so an empty or unset setting prints one
    // empty line.
    out << (terminal ? Displayed(value->value) : value->value) << '\n';
    out.flush();
    return kCommandLineDoneExit;
}

int runUnset(const QStringList& args, QTextStream& err) {
    if (args.size() != 2)
        return usageError(err, kUnsetArguments);
    // Success prints nothing, here as in runSet; the exit status tells it.
    Status written = UnsetSetting(args[0], args[1]);
    if (!written)
        return storeFailed(err, written.error());
    return kCommandLineDoneExit;
}

int runSet(const QStringList& args, QTextStream& in, QTextStream& err) {
    // Tested before the number of words, so that a password given as a third word gets the message
    // about standard input and not the general one about arguments.
    if (args.size() >= 2 && isPassword(args[0], args[1])) {
        if (args.size() != 2)
            return usageError(err, kPasswordOnCommandLine);
        // Called before the password is read, while the process does not hold it yet.
        KeepSecretsOutOfCoreDumps();
        // Declared outside the block: the echo comes back as soon as the line is read, while the
        // password is still needed for the store.
        QString password;
        {
            TerminalEchoOff echoOff(in);
            if (echoOff.active()) {
                // Goes to the error output, and only at a terminal, so a piped password causes no
                // prompt in a log.
                err << kPasswordPrompt.text();
                err.flush();
            }
            // Tells no input from an empty line: input that ends at once is a wrong command line,
            // while an empty first line goes on as an empty password.
            if (in.atEnd())
                return usageError(err, kNoPasswordOnInput);
            password = in.readLine();
            // The Enter key was not echoed either, so the cursor is still behind the prompt.
            if (echoOff.active())
                err << '\n';
        }
        // Keeps the "\r" of a line written with Windows line ends out of the password. One at most
        // is cut: "abc\r" becomes "abc", and a password cannot itself end in "\r".
        if (password.endsWith(QLatin1Char('\r')))
            password.chop(1);
        Status written = WriteSetting(args[0], args[1], password);
        // Stands before the test of the result, so that the return on failure cannot skip it.
        WipeText(password);
        if (!written)
            return storeFailed(err, written.error());
        return kCommandLineDoneExit;
    }
    // The value must be one word, so one with spaces needs quotes in the shell. An empty word
    // counts: "" as the third word saves an empty value, which for the printer means that sheets
    // are only saved.
    if (args.size() != 3)
        return usageError(err, kSetArguments);
    Status written = WriteSetting(args[0], args[1], args[2]);
    if (!written)
        return storeFailed(err, written.error());
    return kCommandLineDoneExit;
}

} // namespace

int RunSettingsCommand(const QStringList& args, QTextStream& in, QTextStream& out,
                       QTextStream& err) {
    if (args.isEmpty())
        return usageError(err, kNoCommand);
    const QString& command = args.first();
    // Help as the second word is accepted just after a known command; "foo -h" is reported as an
    // unknown command.
    const bool getOrSet = command == QLatin1String("get") || command == QLatin1String("set") ||
                          command == QLatin1String("unset");
    // Help as the first word only: a value to be saved may well read "-h".
    if (IsHelpOption(command) || (getOrSet && args.size() > 1 && IsHelpOption(args[1])))
        return CommandLineHelp(out, kHelp);
    // The three functions count their words without the command: "set SECTION KEY VALUE" reaches
    // runSet as three.
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("get"))
        return runGet(rest, out, err);
    if (command == QLatin1String("set"))
        return runSet(rest, in, err);
    if (command == QLatin1String("unset"))
        return runUnset(rest, err);
    return CommandLineUsageError(err, kCommand, kUnknownCommand.text().arg(Displayed(command)));
}
