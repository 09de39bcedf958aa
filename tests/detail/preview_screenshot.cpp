// Writes PNGs of the preview over a real PO sheet: the demo database's PO, made as the
// detail window's preview makes it, with the built template and the real office. Not
// a test: a person looks at the PNGs.
//
//   tavlo_preview_screenshot OUTDIR DEMO.db PO

#include "detail/PreviewFrm.h"
#include "print/PrintPass.h"
#include "app/SharedPrinting.h"
#include "sheet/uno/WarmOffice.h"
#include "shell/Common.h"
#include "shell/Settings.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// QTest::qWait keeps the event loop running for 300 ms, so pending resizes and paints are done
// before the window is grabbed. The result is that of save(): false when the PNG cannot be written
// at path.
bool shoot(QWidget& w, const QString& path) {
    QTest::qWait(300);
    return w.grab().save(path);
}

} // namespace

int main(int argc, char** argv) {
    // A throwaway home for what the run stores. The variables are set before QApplication and
    // InitGlobals so that the settings written below land in it and not in the user's own; being
    // declared first, it is deleted last.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        err << "usage: tavlo_preview_screenshot OUTDIR DEMO.db PO\n";
        return 2;
    }
    const QString out = args.at(1);
    const QString po = args.at(3);
    QDir().mkpath(out);
    InitGlobals(QStringLiteral("tavlo-preview-screenshot"));
    InstallUiFont();
    const QString settings[][3] = {
        {QStringLiteral("SERVER"), QStringLiteral("NAME"),
         QStringLiteral("sqlite:") + QFileInfo(args.at(2)).absoluteFilePath()},
        {QStringLiteral("DIRSET"), QStringLiteral("POPATH"), home.path()},
        {QStringLiteral("PRINTER"), QStringLiteral("Defprinter"),
         QStringLiteral("TavloPDF ON cups-pdf:/")},
    };
    for (const auto& [section, key, value] : settings) {
        if (const Status s = WriteSetting(section, key, value); !s) {
            err << "cannot store " << section << "/" << key << ": " << s.description() << '\n';
            return 1;
        }
    }
    const QString pdf = home.path() + QStringLiteral("/preview.pdf");
    PrintPass::Parts parts = SharedPrintParts();
    // The init-capture copies the old readSettings before the new lambda replaces it, so base()
    // does not call itself. Only templatePath is changed, and a failed read is passed on as it is.
    parts.readSettings = [base = parts.readSettings]() {
        auto settings = base();
        if (settings)
            settings.value().templatePath = QStringLiteral(TAVLO_TEMPLATE);
        return settings;
    };
    const Status made = PrintPass(parts).preview(po, pdf);
    // Shut down before the result is looked at, so the office ends on the failing path too.
    SharedOffice().shutdown();
    if (!made || !QFileInfo::exists(pdf)) {
        err << "the sheet was not made: " << made.description() << '\n';
        return 1;
    }

    PreviewFrm w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.ShowPdf(pdf, po))
        return 1;
    bool ok = shoot(w, out + QStringLiteral("/PreviewFrm.png"));
    // The whole screen, with the window manager's frame and title.
    ok = QGuiApplication::primaryScreen()->grabWindow(0).save(
             out + QStringLiteral("/PreviewFrm-screen.png")) &&
         ok;
    w.zoomIn();
    w.zoomIn();
    // The shot stands before && ok, so it is taken even when an earlier one failed, and the exit
    // status still tells of that failure.
    ok = shoot(w, out + QStringLiteral("/PreviewFrm-zoomed.png")) && ok;
    w.fitWidth();
    w.nextPage();
    ok = shoot(w, out + QStringLiteral("/PreviewFrm-page2.png")) && ok;
    return ok ? 0 : 1;
}
