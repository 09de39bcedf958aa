// Writes a PNG of every window of the tool, filled from a demo database, for
// scripts/screenshots. Not a test: it checks nothing, a person looks at the PNGs.
//
//   tavlo_screenshots OUTDIR DEMO.db

#include "Common.h"
#include "DefaultInstance.h"
#include "InProcessFrm.h"
#include "MainForm.h"
#include "POFrm.h"
#include "POListFrm.h"
#include "POSearchFrm.h"
#include "PropertyFrm.h"
#include "RowStore.h"
#include "Settings.h"
#include "UiFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

bool shoot(QWidget& w, const QString& dir, const QString& name) {
    w.show();
    w.raise();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QTest::qWait(150);
    return w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: tavlo_screenshots OUTDIR DEMO.db\n";
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    InitGlobals(QStringLiteral("tavlo-screenshots"));
    InstallUiFont();
    WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"),
                 QStringLiteral("sqlite:") + QFileInfo(args.at(2)).absoluteFilePath());
    WriteSetting(QStringLiteral("DIRSET"), QStringLiteral("POPATH"), home.path());

    bool ok = shoot(DefaultInstance<MainForm>::get(), out, QStringLiteral("MainForm"));
    ok = shoot(DefaultInstance<PropertyFrm>::get(), out, QStringLiteral("PropertyFrm")) && ok;

    POSearchFrm& search = DefaultInstance<POSearchFrm>::get();
    auto* com = search.findChild<QComboBox*>(QStringLiteral("ComTKI"));
    if (com && com->count() > 0)
        com->setCurrentIndex(0);
    if (auto* chk = search.findChild<QCheckBox*>(QStringLiteral("ChkDate")))
        chk->click();
    ok = shoot(search, out, QStringLiteral("POSearchFrm")) && ok;

    // The search as the dialog hands it over.
    if (auto* cmd = search.findChild<QWidget*>(QStringLiteral("CmdOK")))
        QTest::mouseClick(cmd, Qt::LeftButton);
    QTest::qWait(50);
    POListFrm& list = DefaultInstance<POListFrm>::get();
    if (list.rowStore()->rowCount() > 1) {
        list.rowStore()->setTicked(0, RowStore::ColPrint, true);
        list.rowStore()->setTicked(1, RowStore::ColDone, true);
    }
    ok = shoot(list, out, QStringLiteral("POListFrm")) && ok;

    POFrm& detail = DefaultInstance<POFrm>::get();
    detail.GetPOContents(list.rowStore()->text(0, RowStore::ColPONumber));
    ok = shoot(detail, out, QStringLiteral("POFrm")) && ok;

    InProcessFrm& busy = DefaultInstance<InProcessFrm>::get();
    busy.setProgress(3, 12, list.rowStore()->text(0, RowStore::ColPONumber));
    ok = shoot(busy, out, QStringLiteral("InProcessFrm")) && ok;

    if (!ok)
        err << "some window could not be saved\n";
    return ok ? 0 : 1;
}
