// A search of 100,000 POs into the result list, against the sqlite3 command line
// running the same SELECT to /dev/null. Prints both times and their ratio; exits 1
// when the list takes more than three times as long.
//
//   bench_DataSearch [count] [runs]     (QT_QPA_PLATFORM=offscreen without a display)

#include "Common.h"
#include "DemoDatabase.h"
#include "POListFrm.h"
#include "RowStore.h"
#include "Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

const QString kCode = QStringLiteral("B01");
const QString kName = QStringLiteral("ベンチ商事");

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    InitGlobals(QStringLiteral("tavlo-bench"));
    const QString db = dir.path() + QStringLiteral("/bench.db");

    QElapsedTimer t;
    t.start();
    Status s = DemoDatabase::createSchema(db);
    if (s)
        s = DemoDatabase::addSyntheticPOs(db, count, 0, kCode, kName);
    if (s)
        s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"),
                         QStringLiteral("sqlite:") + db);
    if (!s) {
        out << "setup failed: " << s.description() << "\n";
        return 2;
    }
    out << "database of " << count << " POs made in " << t.elapsed() << " ms\n";

    // The search with a date range (variant A) covering every PO.
    const QString from = QStringLiteral("2000/01/01");
    const QString to = QStringLiteral("2100/12/31");
    const QString sql =
        QStringLiteral("SELECT * FROM TBL_PO_H WHERE PO発行日 >= '2000-01-01' AND "
                       "PO発行日 <= '2100-12-31' AND 得意先CD = '%1' AND 得意先名 = '%2' AND "
                       "(伝票抽出 = 0 OR 伝票抽出 IS NULL) ORDER BY PO番号;")
            .arg(kCode, kName);

    std::vector<double> list, cli;
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        {
            POListFrm w;
            t.restart();
            w.DataSearch(kCode, kName, from, to);
            list.push_back(t.nsecsElapsed() / 1e6);
            rows = w.rowStore()->rowCount();
        }
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        p.start(QStringLiteral("sqlite3"), {db, sql});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            out << "sqlite3 failed: " << p.readAllStandardError() << "\n";
            return 2;
        }
        cli.push_back(t.nsecsElapsed() / 1e6);
    }
    if (rows != count) {
        out << "the list holds " << rows << " rows, expected " << count << "\n";
        return 2;
    }

    const double a = median(list);
    const double b = median(cli);
    out << "DataSearch into RowStore: " << QString::number(a, 'f', 1) << " ms (median of " << runs
        << ")\n";
    out << "sqlite3 same SELECT > /dev/null: " << QString::number(b, 'f', 1) << " ms\n";
    out << "ratio: " << QString::number(a / b, 'f', 2) << " (target <= 3)\n";
    return a <= 3 * b ? 0 : 1;
}
