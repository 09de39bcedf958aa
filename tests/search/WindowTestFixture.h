#pragma once

#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "detail/POFrm.h"
#include "detail/PreviewFrm.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/PropertyFrm.h"

#include <QApplication>

#include <memory>

// What the window tests of the search and list run over: a database of their own,
// printing through a fake office, the boxes answered and recorded; and, at the end,
// every window of the tool gone.
struct WindowTestFixture {
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<FakePrinting> printing;
    std::unique_ptr<RecordingSeam> seam;
    // How often a window started the office it was handed.
    int prestarts = 0;

    void start(const QString& name) {
        env = std::make_unique<TestEnv>(name);
        printing = std::make_unique<FakePrinting>(env->dir());
        seam = std::make_unique<RecordingSeam>();
        prestarts = 0;
    }
    void stop() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<PreviewFrm*>(w))
                delete preview;
        DefaultInstance<POFrm>::unload();
        DefaultInstance<InProcessFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        DefaultInstance<POSearchFrm>::unload();
        DefaultInstance<PropertyFrm>::unload();
        DefaultInstance<MainForm>::unload();
        printing.reset();
        seam.reset();
        env.reset();
    }
    // What the windows print through: the fake, and an office start that is counted.
    WindowPrinting windowPrinting() {
        return WindowPrinting{printing->parts(), [this] { ++prestarts; }};
    }
    // 伝票抽出 of the PO's header rows, comma-separated; empty without one.
    QString flag(const QString& po) const {
        return env->column(QStringLiteral("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), {po})
            .join(QLatin1Char(','));
    }
    // Complete POs of customer C01 ABC with three lines each, so that the sheet
    // generation pumps events after each line.
    void completePOs(const QStringList& poNumbers) const {
        for (const QString& po : poNumbers) {
            env->header(CompleteHeader(po, {{QStringLiteral("得意先CD"), QStringLiteral("C01")},
                                            {QStringLiteral("得意先名"), QStringLiteral("ABC")}}));
            for (int line = 1; line <= 3; ++line)
                env->line(po, line,
                          {{QStringLiteral("商品CD"), QStringLiteral("A%1").arg(line)},
                           {QStringLiteral("品名1"), QStringLiteral("品")},
                           {QStringLiteral("数量"), 1},
                           {QStringLiteral("下代"), 1},
                           {QStringLiteral("上代"), 1}});
        }
    }
    // The result list shown with every PO of customer C01 ABC, printing through the
    // fake or through what is given.
    POListFrm& listOfABC() { return listOfABC(windowPrinting()); }
    static POListFrm& listOfABC(const WindowPrinting& through) {
        POListFrm& w = DefaultInstance<POListFrm>::show(through);
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        return w;
    }
};
