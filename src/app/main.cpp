#include "Common.h"
#include "DefaultInstance.h"
#include "DemoDatabase.h"
#include "MainForm.h"
#include "MessageText.h"
#include "POSearchFrm.h"
#include "PrintCommand.h"
#include "PropertyFrm.h"
#include "SettingsCommand.h"
#include "UiFont.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool hasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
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
        return RunPrintCommand(args.mid(1), err);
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
        << "  tavlo print [--done] PO番号...\n"
        << "  tavlo demo-db PATH\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The name as started: a copy or link under another name has settings of its own.
    const QString argv0 = QString::fromLocal8Bit(argc > 0 ? argv[0] : "tavlo");
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        InitGlobals(argv0);
        return runCommand(app.arguments().mid(1));
    }
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "画面がありません。デスクトップで起動するか、例えば xvfb-run -a %s "
                     "のように仮想画面の上で起動してください。\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    InitGlobals(argv0);
    InstallUiFont();
    MainForm::setSearchOpener([] { DefaultInstance<POSearchFrm>::show(); });
    MainForm::setPropertyOpener([] { DefaultInstance<PropertyFrm>::show(); });
    DefaultInstance<MainForm>::show();
    return app.exec();
}
