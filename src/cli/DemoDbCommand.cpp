#include "cli/DemoDbCommand.h"

#include "cli/CommandLineText.h"
#include "data/DemoDatabase.h"
#include "shell/MessageText.h"

namespace {

const QString kCommand = QStringLiteral("tavlo demo-db");

// The command's texts, English and Japanese.
constexpr CommandLineText kHelp{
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
constexpr CommandLineText kOnePath{"demo-db takes one PATH",
                                   "demo-db にはデータベースのファイルを一つ指定してください。"};
constexpr CommandLineText kFailed{"Cannot create the demo database.",
                                  "デモデータベースを作成できません。"};

} // namespace

int RunDemoDbCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList paths;
    bool options = true;
    for (const QString& a : args) {
        if (options && IsHelpOption(a))
            return CommandLineHelp(out, kHelp);
        if (options && a == QLatin1String("--"))
            options = false;
        else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return CommandLineUsageError(err, kCommand, CommandLineUnknownOption(Displayed(a)));
        else
            paths << a;
    }
    if (paths.size() != 1)
        return CommandLineUsageError(err, kCommand, kOnePath.text());
    const Status s = DemoDatabase::create(paths.first());
    if (!s) {
        err << CommandLineFailure(kFailed.text(), s.error()) << '\n';
        return kCommandLineFailedExit;
    }
    return kCommandLineDoneExit;
}
