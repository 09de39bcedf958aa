// Every window opens inside the screen's available area, its frame included, with
// every button whole in view; where the screen leaves room it keeps its designed size.
// Run on the screens clerks have, each a run of its own:
//
//   tst_WindowsFitTheScreen [--screen WxH] [--scale S] [test options]
//
// --screen makes the offscreen platform's screen that size (under X the display's own
// screen counts, as under Xvfb with openbox); --scale is QT_SCALE_FACTOR.

#include "WindowTestFixture.h"
#include "detail/POFrm.h"
#include "detail/PreviewFrm.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/PropertyFrm.h"
#include "shell/ui/ScreenFit.h"
#include "shell/ui/Twips.h"

#include <QApplication>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A PDF of the given A4 pages, each numbered, as the preview is given one.
void writePdf(const QString& path, int pages) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&pdf);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            pdf.newPage();
        p.drawText(QRect(0, 0, pdf.width(), pdf.height() / 4), Qt::AlignCenter,
                   QString::number(i + 1));
    }
}

} // namespace

class WindowsFitTheScreenTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fx;
    QTemporaryDir m_dir;

    // The window as the tool opens it, and its size before it was fitted.
    struct Opened {
        QWidget* window;
        QSize designed;
    };

    Opened open(const QString& which) {
        const WindowPrinting printing = m_fx.windowPrinting();
        if (which == u("startup window")) {
            QWidget& w = DefaultInstance<MainForm>::get(MainForm::Openers{});
            const QSize designed = w.size();
            return {&DefaultInstance<MainForm>::show(MainForm::Openers{}), designed};
        }
        if (which == u("settings dialog")) {
            QWidget& w = DefaultInstance<PropertyFrm>::get();
            const QSize designed = w.size();
            return {&DefaultInstance<PropertyFrm>::show(), designed};
        }
        if (which == u("search dialog")) {
            QWidget& w = DefaultInstance<POSearchFrm>::get(printing);
            const QSize designed = w.size();
            return {&DefaultInstance<POSearchFrm>::show(printing), designed};
        }
        if (which == u("result list")) {
            QWidget& w = DefaultInstance<POListFrm>::get(printing);
            const QSize designed = w.size();
            POListFrm& list = DefaultInstance<POListFrm>::show(printing);
            list.DataSearch(u("C01"), u("銀座アパレル株式会社"), QString(), QString());
            return {&list, designed};
        }
        if (which == u("detail window")) {
            QWidget& w = DefaultInstance<POFrm>::get(printing.parts);
            const QSize designed = w.size();
            POFrm& detail = DefaultInstance<POFrm>::show(printing.parts);
            detail.GetPOContents(u("PO-0001"));
            return {&detail, designed};
        }
        auto* preview = new PreviewFrm;
        preview->setAttribute(Qt::WA_DeleteOnClose);
        const QSize designed(1000, 940);
        const QString pdf = m_dir.filePath(u("sheet.pdf"));
        writePdf(pdf, 6);
        preview->show();
        preview->ShowPdf(pdf, u("PO-0001"));
        return {preview, designed};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qInfo("screen %s available %s, scale %s",
              qPrintable(rectText(QGuiApplication::primaryScreen()->geometry())),
              qPrintable(rectText(QGuiApplication::primaryScreen()->availableGeometry())),
              qgetenv("QT_SCALE_FACTOR").constData());
    }
    void init() {
        m_fx.start(QStringLiteral("tavlo-test-fit"));
        QVariantMap h = CompleteHeader(
            u("PO-0001"), {{u("得意先CD"), u("C01")}, {u("得意先名"), u("銀座アパレル株式会社")}});
        for (int po = 1; po <= 40; ++po) {
            h.insert(u("PO番号"), u("PO-%1").arg(po, 4, 10, QLatin1Char('0')));
            m_fx.env->header(h);
        }
        // A 120-line PO, as clerks meet them.
        for (int line = 1; line <= 120; ++line)
            m_fx.env->line(u("PO-0001"), line,
                           {{u("商品CD"), u("A%1").arg(line)},
                            {u("品名1"), u("品名")},
                            {u("数量"), line},
                            {u("下代"), 1},
                            {u("上代"), 2}});
    }
    void cleanup() { m_fx.stop(); }

    void everyWindowOpensInsideTheScreenWithItsButtonsInView_data() {
        QTest::addColumn<QString>("which");
        for (const char* w : {"startup window", "settings dialog", "search dialog", "result list",
                              "detail window", "preview"})
            QTest::newRow(w) << u(w);
    }
    void everyWindowOpensInsideTheScreenWithItsButtonsInView() {
        QFETCH(QString, which);
        const Opened o = open(which);
        QWidget* w = o.window;
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Under a window manager the frame comes a moment after the window.
        QTest::qWait(QGuiApplication::platformName() == u("offscreen") ? 0 : 300);
        QCoreApplication::processEvents();
        const QRect area = w->screen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        QVERIFY2(area.contains(frame),
                 qPrintable(
                     u("frame %1 outside the available %2").arg(rectText(frame), rectText(area))));
        // Every button whole in view: not cut by the window's edge nor by a part that
        // scrolls.
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(w) || b->objectName().isEmpty())
                continue;
            QVERIFY2(
                b->visibleRegion().boundingRect() == b->rect(),
                qPrintable(u("%1 shows %2 of %3")
                               .arg(b->objectName(), rectText(b->visibleRegion().boundingRect()),
                                    rectText(b->rect()))));
        }
        // The design wherever the screen leaves room for it.
        const QMargins m = FrameMargins(w);
        const bool room = o.designed.width() + m.left() + m.right() <= area.width() &&
                          o.designed.height() + m.top() + m.bottom() <= area.height();
        if (room)
            QCOMPARE(w->size(), o.designed);
        if (which == u("detail window")) {
            // The lines scroll; when the screen is short they gave up height first.
            auto* grid = w->findChild<QTableView*>(u("TDBGrid1"));
            QVERIFY(grid->verticalScrollBar()->maximum() > 0);
            auto* body = w->findChild<QScrollArea*>(u("ScrBody"));
            QVERIFY(body);
            if (!room)
                QVERIFY(grid->height() < TwipsSize(8775, 3255).height() + Twips(300));
            QCOMPARE(body->verticalScrollBar()->maximum() > 0,
                     body->widget()->height() > body->viewport()->height());
        }
        if (which == u("preview") && !room) {
            auto* page = w->findChild<QScrollArea*>(u("ScrPage"));
            QVERIFY(page->height() > 0);
        }
    }
};

int main(int argc, char** argv) {
    // The screen to open the windows on, before the application starts.
    QStringList rest;
    QString screen;
    QByteArray scale;
    for (int i = 0; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--screen") && i + 1 < argc)
            screen = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--scale") && i + 1 < argc)
            scale = argv[++i];
        else
            rest << a;
    }
    QTemporaryDir config;
    if (!screen.isEmpty() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QStringList wh = screen.split(QLatin1Char('x'));
        const QString path = config.filePath(QStringLiteral("screen.json"));
        QFile f(path);
        if (wh.size() != 2 || !f.open(QIODevice::WriteOnly))
            qFatal("bad --screen %s", qPrintable(screen));
        f.write(QStringLiteral("{\"windowFrameMargins\": false, \"screens\": [{\"name\": "
                               "\"Screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                               "\"logicalDpi\": 96}]}")
                    .arg(wh[0], wh[1])
                    .toUtf8());
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
    if (!scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", scale);
    QApplication app(argc, argv);
    WindowsFitTheScreenTest test;
    return QTest::qExec(&test, rest);
}

#include "tst_WindowsFitTheScreen.moc"
