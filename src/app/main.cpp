#include "AppIdentity.h"
#include "Common.h"
#include "DefaultInstance.h"
#include "DemoDatabase.h"
#include "HistoryCommand.h"
#include "MainForm.h"
#include "MessageText.h"
#include "POSearchFrm.h"
#include "PrintCommand.h"
#include "PropertyFrm.h"
#include "SettingsCommand.h"
#include "SharedPrinting.h"
#include "TerminationSignals.h"
#include "UiFont.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstring>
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
    if (command == QStringLiteral("settings")) {
        return RunSettingsCommand(args.mid(1), in, out, err);
    }
    if (command == QStringLiteral("print")) {
        return RunPrintCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("history")) {
        return RunHistoryCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("demo-db")) {
        if (args.size() != 2) {
            err << "使い方: tavlo demo-db PATH\n";
            return 2;
        }
        const Status s = DemoDatabase::create(args.at(1));
        if (!s) {
            err << "デモデータベースを作成できません。\nエラー番号: " << s.number() << "\n"
                << s.description() << "\n";
            return 1;
        }
        return 0;
    }
    err << "使い方:\n"
        << "  tavlo                              画面を開きます\n"
        << "  tavlo settings get SECTION KEY [--show]\n"
        << "  tavlo settings set SECTION KEY VALUE   (SERVER PASSWORD は標準入力から)\n"
        << "  " << PrintCommandSynopsis().replace(QLatin1Char('\n'), QStringLiteral("\n  ")) << "\n"
        << "  tavlo history [PO番号...] [--since YYYY/MM/DD] [--json]\n"
        << "  tavlo demo-db PATH\n";
    return 2;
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
        std::fprintf(stderr,
                     "画面がありません。デスクトップで起動するか、例えば xvfb-run -a %s "
                     "のように仮想画面の上で起動してください。\n",
                     argv[0]);
        return 2;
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
        MainForm::setSearchOpener([] { DefaultInstance<POSearchFrm>::show(); });
        MainForm::setPropertyOpener([] { DefaultInstance<PropertyFrm>::show(); });
        DefaultInstance<MainForm>::show();
        code = app.exec();
    }
    // The application object is gone, and with it the office and its work folder.
    TerminationSignals::endByReceivedSignal();
    return code;
}
