#include "app/ToolPrinting.h"
#include "cli/CommandLineText.h"
#include "cli/DemoDbCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/PrintCommand.h"
#include "cli/SettingsCommand.h"
#include "search/POSearchFrm.h"
#include "sheet/uno/OfficeWorkFolder.h"
#include "app/SharedPrinting.h"
#include "shell/Common.h"
#include "shell/Log.h"
#include "shell/MessageText.h"
#include "shell/ScratchFolder.h"
#include "shell/TerminationSignals.h"
#include "shell/ui/AppIdentity.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/PropertyFrm.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Tests whether the variables exist, not whether a display answers, and a variable set to empty
// text counts too. QT_QPA_PLATFORM is accepted because it can name a platform that needs no
// display, such as offscreen.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// The windows' accessibility bridge asks for the session bus. Without one configured
// the bus library would autolaunch a bus of its own for the display (dbus-launch and
// a dbus-daemon), which outlives the tool; with no bus there is nothing to reach
// anyway, so the address is set to one both bus libraries refuse at once.
void keepFromAutolaunchingABus() {
    // An address already given is kept; one set to empty text is treated like none.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A bus socket in the runtime directory is found without the variable, so setting a refused
    // address here would cut off a bus that works.
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

// What runs of this user that were killed left in the temporary folder: no clean
// ending leaves anything there, and nothing but the tool knows these folders.
void removeLeftoversOfKilledRuns() {
    for (const auto kind : {ScratchFolder::Kind::Settings, ScratchFolder::Kind::Sheet,
                            ScratchFolder::Kind::Pdf, ScratchFolder::Kind::Preview})
        ScratchFolder::removeLeftovers(kind);
    OfficeWorkFolder::removeLeftovers();
}

// The tool's own texts on the command line, English and Japanese; each command keeps
// its own with its code.
constexpr CommandLineText kHelp{
    "Usage: tavlo [COMMAND [ARGUMENTS...]]\n"
    "\n"
    "Without a command, opens the windows (on a desktop or a virtual display). With\n"
    "one, runs it without a window:\n"
    "\n"
    "  settings get SECTION KEY [--show]    print a setting (the password only with\n"
    "                                       --show)\n"
    "  settings set SECTION KEY VALUE       save a setting (SERVER PASSWORD: read from\n"
    "                                       the standard input)\n"
    "  settings unset SECTION KEY           drop a setting of one's own: the default\n"
    "                                       applies again\n"
    "  print [--done] [--pdf OUT.pdf] PO... make the POs' sheets and print them\n"
    "  print --customer CODE [--dry-run]... the same for the POs of a customer not yet\n"
    "                                       extracted\n"
    "  history [PO...] [--since DATE] [--json]\n"
    "                                       show the print history\n"
    "  demo-db PATH                         create a demo SQLite database\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "'tavlo COMMAND --help' shows a command's options; 'man tavlo' tells everything.\n",
    "使い方: tavlo [コマンド [引数...]]\n"
    "\n"
    "コマンドなしでは画面を開きます（デスクトップか仮想画面の上で）。コマンドが\n"
    "あれば、画面なしでそのコマンドを実行します:\n"
    "\n"
    "  settings get SECTION KEY [--show]    設定を表示します（パスワードは --show の\n"
    "                                       ときだけ）\n"
    "  settings set SECTION KEY VALUE       設定を保存します（SERVER PASSWORD は標準\n"
    "                                       入力から読みます）\n"
    "  settings unset SECTION KEY           利用者の設定を取り消し、既定値に戻します\n"
    "  print [--done] [--pdf OUT.pdf] PO番号...\n"
    "                                       POのシートを作成して印刷します\n"
    "  print --customer CODE [--dry-run]... 得意先の、まだ抽出済みでないPOを同じように\n"
    "                                       印刷します\n"
    "  history [PO番号...] [--since DATE] [--json]\n"
    "                                       印刷履歴を表示します\n"
    "  demo-db PATH                         デモ用の SQLite データベースを作成します\n"
    "\n"
    "  -h, --help     この使い方を表示して終了します\n"
    "  --version      バージョンを表示して終了します\n"
    "\n"
    "各コマンドのオプションは「tavlo コマンド --help」で、すべては「man tavlo」で\n"
    "見られます。\n",
};
constexpr CommandLineText kUnknownCommand{"unknown command: %1", "不明なコマンドです: %1"};
constexpr CommandLineText kNoDisplay{
    "There is no display. Start the tool on a desktop, or on a virtual display, e.g.\n"
    "  xvfb-run -a %1\n",
    "画面がありません。デスクトップで起動するか、例えば xvfb-run -a %1 のように\n"
    "仮想画面の上で起動してください。\n",
};

// Fixed for the version line and the usage errors, even when the tool was started through a link
// of another name; the no-display text shows the started name instead.
const QString kTool = QStringLiteral("tavlo");

int runCommand(const QStringList& args) {
    QTextStream in(stdin);
    QTextStream out(stdout);
    // Whatever reaches the error output, a value from the database or the settings
    // included, reaches the terminal without its control characters.
    QFile stderrFile;
    stderrFile.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    DisplayedWriter errWriter(&stderrFile);
    QTextStream err(&errWriter);
    const QString command = args.value(0);
    if (IsHelpOption(command))
        return CommandLineHelp(out, kHelp);
    if (command == QLatin1String("--version")) {
        out << kTool << ' ' << QStringLiteral(TAVLO_VERSION) << '\n';
        return kCommandLineDoneExit;
    }
    if (command == QLatin1String("settings"))
        return RunSettingsCommand(args.mid(1), in, out, err);
    if (command == QLatin1String("print"))
        return RunPrintCommand(args.mid(1), out, err);
    if (command == QLatin1String("history"))
        return RunHistoryCommand(args.mid(1), out, err);
    if (command == QLatin1String("demo-db"))
        return RunDemoDbCommand(args.mid(1), out, err);
    if (command.startsWith(QLatin1Char('-')))
        return CommandLineUsageError(err, kTool, CommandLineUnknownOption(Displayed(command)));
    return CommandLineUsageError(err, kTool, kUnknownCommand.text().arg(Displayed(command)));
}

} // namespace

int main(int argc, char** argv) {
    // The name as started: a copy or link under another name has settings of its own.
    const QString argv0 = QString::fromLocal8Bit(argc > 0 ? argv[0] : "tavlo");
    if (argc > 1) {
        int code = 0;
        {
            QCoreApplication app(argc, argv);
            InitGlobals(argv0);
            QuietLogsForCommandLine();
            removeLeftoversOfKilledRuns();
            // Only the command that drives the office: the others end on a signal
            // as they always did (a password prompt stays interruptible).
            if (app.arguments().value(1) == QLatin1String("print"))
                TerminationSignals::install(false);
            code = runCommand(app.arguments().mid(1));
        }
        TerminationSignals::endByReceivedSignal();
        return code;
    }
    if (!hasDisplay()) {
        std::fputs(kNoDisplay.text().arg(Displayed(argv0)).toUtf8().constData(), stderr);
        return kCommandLineUsageExit;
    }
    keepFromAutolaunchingABus();
    int code = 0;
    {
        QApplication app(argc, argv);
        InitGlobals(argv0);
        removeLeftoversOfKilledRuns();
        TerminationSignals::install(true);
        InstallUiFont();
        InstallUiLanguage();
        InstallAppIdentity();
        // Every window gets what it works with from here: the search dialog the
        // printing, which it hands on to the result list and the detail window.
        const WindowPrinting printing = ToolPrinting();
        DefaultInstance<MainForm>::show(
            MainForm::Openers{[printing] { DefaultInstance<POSearchFrm>::show(printing); },
                              [] { DefaultInstance<PropertyFrm>::show(); }});
        code = app.exec();
    }
    // The application object is gone, and with it the office and its work folder.
    TerminationSignals::endByReceivedSignal();
    return code;
}
