#include "app/ToolPrinting.h"
#include "data/DemoDatabase.h"
#include "search/POSearchFrm.h"
#include "sheet/HistoryCommand.h"
#include "sheet/PrintCommand.h"
#include "sheet/uno/SharedPrinting.h"
#include "shell/CommandLineText.h"
#include "shell/Common.h"
#include "shell/Log.h"
#include "shell/MessageText.h"
#include "shell/SettingsCommand.h"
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

bool hasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// The windows' accessibility bridge asks for the session bus. Without one configured
// the bus library would autolaunch a bus of its own for the display (dbus-launch and
// a dbus-daemon), which outlives the tool; with no bus there is nothing to reach
// anyway, so the address is set to one both bus libraries refuse at once.
void keepFromAutolaunchingABus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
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
constexpr CommandLineText kDemoHelp{
    "Usage: tavlo demo-db PATH\n"
    "\n"
    "Creates a SQLite database at PATH with demonstration POs (customers, POs of 0 to\n"
    "45 lines, some extracted); an existing file is not overwritten. The tool reads it\n"
    "after: tavlo settings set SERVER NAME sqlite:PATH\n"
    "\n"
    "  -h, --help   show this help and exit\n",
    "使い方: tavlo demo-db PATH\n"
    "\n"
    "デモ用のPO（得意先、0〜45行のPO、抽出済みのものも）を入れた SQLite の\n"
    "データベースを PATH に作成します。既にあるファイルは上書きしません。\n"
    "使うには: tavlo settings set SERVER NAME sqlite:PATH\n"
    "\n"
    "  -h, --help   この使い方を表示して終了します\n",
};
constexpr CommandLineText kUnknownCommand{"unknown command: %1", "不明なコマンドです: %1"};
constexpr CommandLineText kUnknownOption{"unknown option: %1", "不明なオプションです: %1"};
constexpr CommandLineText kDemoPath{"demo-db takes one PATH",
                                    "demo-db にはデータベースのファイルを一つ指定してください。"};
constexpr CommandLineText kDemoFailed{"Cannot create the demo database.",
                                      "デモデータベースを作成できません。"};
constexpr CommandLineText kNoDisplay{
    "There is no display. Start the tool on a desktop, or on a virtual display, e.g.\n"
    "  xvfb-run -a %1\n",
    "画面がありません。デスクトップで起動するか、例えば xvfb-run -a %1 のように\n"
    "仮想画面の上で起動してください。\n",
};

const QString kTool = QStringLiteral("tavlo");

int runDemoDb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString command = QStringLiteral("tavlo demo-db");
    QStringList paths;
    bool options = true;
    for (const QString& a : args) {
        if (options && IsHelpOption(a)) {
            out << kDemoHelp.text();
            return 0;
        }
        if (options && a == QLatin1String("--"))
            options = false;
        else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return CommandLineUsageError(err, command, kUnknownOption.text().arg(Displayed(a)));
        else
            paths << a;
    }
    if (paths.size() != 1)
        return CommandLineUsageError(err, command, kDemoPath.text());
    const Status s = DemoDatabase::create(paths.first());
    if (!s) {
        err << CommandLineFailure(kDemoFailed.text(), s.error()) << '\n';
        return 1;
    }
    return 0;
}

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
    if (IsHelpOption(command)) {
        out << kHelp.text();
        return 0;
    }
    if (command == QLatin1String("--version")) {
        out << kTool << ' ' << QStringLiteral(TAVLO_VERSION) << '\n';
        return 0;
    }
    if (command == QLatin1String("settings"))
        return RunSettingsCommand(args.mid(1), in, out, err);
    if (command == QLatin1String("print"))
        return RunPrintCommand(args.mid(1), out, err);
    if (command == QLatin1String("history"))
        return RunHistoryCommand(args.mid(1), out, err);
    if (command == QLatin1String("demo-db"))
        return runDemoDb(args.mid(1), out, err);
    if (command.startsWith(QLatin1Char('-')))
        return CommandLineUsageError(err, kTool, kUnknownOption.text().arg(Displayed(command)));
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
