// Printing from the detail window: "PO印刷" under the busy window, a real sheet
// from the built template, "フォルダを開く", and "プレビュー" with the real office.

#include "POFrmTestFixture.h"
#include "app/ToolPrinting.h"
#include "data/DemoDatabase.h"
#include "detail/PreviewFrm.h"
#include "shell/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

class tst_POFrmPrint : public QObject, private POFrmTestFixture {
    Q_OBJECT

    // The window printing with the real sheet generation, office and settings.
    POFrm& toolWindow() { return DefaultInstance<POFrm>::show(ToolPrinting().parts); }

private slots:
    void initTestCase() { start(QStringLiteral("tst_POFrmPrint")); }
    void init() { reset(); }
    void cleanup() { closeWindows(); }
    void cleanupTestCase() { stop(); }

    void printRunsUnderTheBusyWindowThenClosesBoth() {
        const QString po = completePO();
        window().GetPOContents(po);
        bool busyShown = false;
        bool detailDisabled = false;
        m_printing->onReport = [&](const PrintReport&) {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            busyShown = busy && busy->isVisible() && !busy->parentWidget();
            detailDisabled = !loaded().isEnabled();
        };
        clickAndSettle("CmdPrint");
        QCOMPARE(m_printing->savedPOs(), QStringList{po});
        QVERIFY(busyShown);
        QVERIFY(detailDisabled);
        QVERIFY(m_seam.failures.isEmpty());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    void printWritesTheSheetFileAndLeavesTheFlag() {
        // The real sheet generation with the real office; no printer, so only the file.
        const QString templ =
            QCoreApplication::applicationDirPath() + QStringLiteral("/XLSDEF/MST_PO.xls");
        if (!QFileInfo::exists(templ)) {
            QSKIP("the sheet template is not built beside the test");
        }
        const QString folder = m_db->dir() + QStringLiteral("/sheets");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteSetting(u("DIRSET"), u("POPATH"), folder));
        QVERIFY(WriteSetting(u("PRINTER"), u("Defprinter"), QString()));
        const QString po = completePO(2);
        toolWindow().GetPOContents(po);
        clickAndSettle("CmdPrint");
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + po + QStringLiteral(".xls")));
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
        // Printing from this window never marks the PO as extracted.
        Connection c;
        c.setProvider(gProvider);
        c.setProperty(u("Data Source"), u("sqlite:") + m_db->dbPath());
        QVERIFY(c.open());
        Recordset rs;
        QVERIFY(rs.open(u("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), c, {po}));
        QVERIFY(!rs.eof());
        QCOMPARE(rs.field(u("伝票抽出"))->toInt(), 0);
        rs.close();
        c.close();
    }

    // "フォルダを開く" hands the sheet folder to the desktop's file manager; a folder
    // that is not set or not there is said instead.
    void openFolderShowsTheSheetFolder() {
        const QString folder = m_db->dir() + QStringLiteral("/open-me");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteSetting(SettingKey::SheetFolder, folder));
        window().GetPOContents(completePO());
        clickAndSettle("CmdOpenFolder");
        QCOMPARE(m_seam.opened, QStringList{QFileInfo(folder).absoluteFilePath()});
        QVERIFY(m_seam.informs.isEmpty());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());

        QVERIFY(WriteSetting(SettingKey::SheetFolder, folder + QStringLiteral("/gone")));
        clickAndSettle("CmdOpenFolder");
        QCOMPARE(m_seam.opened.size(), 1);
        QCOMPARE(m_seam.informs.size(), 1);
        QVERIFY2(m_seam.informs[0].contains(QStringLiteral("がありません")),
                 qPrintable(m_seam.informs[0]));
        QVERIFY(WriteSetting(SettingKey::SheetFolder, QString()));
        clickAndSettle("CmdOpenFolder");
        QCOMPARE(m_seam.informs.size(), 2);
        QVERIFY2(m_seam.informs[1].contains(QStringLiteral("設定されていません")),
                 qPrintable(m_seam.informs[1]));
    }

    // "プレビュー" over a demo PO, with the real office: its pages drawn in the
    // preview, and nothing else done — no file in the sheet folder, no mark, no
    // history line. Its "印刷" is "PO印刷": one print, one history line, the windows
    // closed.
    void previewShowsThePagesAndSavesNothingUntilItsPrint() {
        const QString templ =
            QCoreApplication::applicationDirPath() + QStringLiteral("/XLSDEF/MST_PO.xls");
        if (!QFileInfo::exists(templ)) {
            QSKIP("the sheet template is not built beside the test");
        }
        const QString demo = m_db->dir() + QStringLiteral("/demo.db");
        QFile::remove(demo);
        QVERIFY(DemoDatabase::create(demo));
        m_db->setServer(u("sqlite:") + demo);
        const QString folder = m_db->dir() + QStringLiteral("/preview-sheets");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteSetting(SettingKey::SheetFolder, folder));
        QVERIFY(WriteSetting(SettingKey::Printer, u("TavloPDF ON cups-pdf:/")));
        const QString history = m_db->dir() + QStringLiteral("/state/tavlo/history.jsonl");
        QFile::remove(history);
        const auto dbBytes = [&] {
            QFile f(demo);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = dbBytes();
        int prints = 0;
        PrintPass::Parts parts = ToolPrinting().parts;
        parts.printPdf = [&](const QString&, const QString& pdf, const QString&) -> Result<int> {
            ++prints;
            return QFileInfo(pdf).isFile() ? Result<int>(prints) : Error{1, u("no PDF")};
        };
        const QString po = u("PO-2026-0002");

        POFrm& w = DefaultInstance<POFrm>::show(parts);
        w.GetPOContents(po);
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        clickAndSettle("CmdPreview");
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        PreviewFrm* preview = w.preview();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!preview->parentWidget());
        QVERIFY(w.isEnabled());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        // Its 21 lines on two pages, each a pair of sheets.
        QCOMPARE(preview->pageCount(), 4);
        // Named as the sheet numbers its pages, "頁 1/2", with the sheet of the pair.
        auto* pageName = preview->findChild<QLabel*>(u("LabPage"));
        QCOMPARE(pageName->text(), u("頁 1/2（発注書）"));
        QStringList names;
        for (int i = 1; i < 4; ++i) {
            preview->nextPage();
            names << pageName->text();
        }
        QCOMPARE(names, (QStringList{u("頁 1/2（発注書(金額)）"), u("頁 2/2（発注書）"),
                                     u("頁 2/2（発注書(金額)）")}));
        preview->showPage(0);
        QVERIFY(!preview->pageImage().isNull());
        QVERIFY(preview->windowTitle().contains(po));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(prints, 0);
        QVERIFY(!QFile::exists(history));
        QCOMPARE(dbBytes(), before);

        // A second look reuses the one preview.
        clickAndSettle("CmdPreview");
        QCOMPARE(w.preview(), preview);

        preview->findChild<QPushButton*>(u("CmdPrint"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY2(m_seam.failures.isEmpty(), qPrintable(m_seam.failures.join(u("\n"))));
        // The preview's print says what it did, as "PO印刷" does.
        QCOMPARE(
            m_seam.informs,
            QStringList{u("PO番号「%1」のシートを「%2」に保存して印刷しました（印刷ジョブ 1）。")
                            .arg(po, QDir(folder).filePath(po + u(".xls")))});
        QCOMPARE(prints, 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{po + u(".xls")});
        QFile lines(history);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        QCOMPARE(lines.readAll().count('\n'), 1);
        QVERIFY(!DefaultInstance<POFrm>::isLoaded());
    }

    // A preview of a PO that is gone says why in a box, shows no window, saves nothing.
    void previewOfAPOThatIsGoneSaysSo() {
        const QString po = completePO();
        window().GetPOContents(po);
        m_db->exec(u("DELETE FROM TBL_PO_H WHERE PO番号 = ?"), {po});
        clickAndSettle("CmdPreview");
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY2(m_seam.failures[0].contains(QString::number(ErrorCode::PONotFound)),
                 qPrintable(m_seam.failures[0]));
        QVERIFY(!loaded().preview());
        QVERIFY(m_printing->reports.empty());
        QVERIFY(window().isEnabled());
    }

    void failedSheetIsReportedAndTheWindowKept() {
        // The real sheet generation, refused by an empty sheet folder setting.
        QVERIFY(WriteSetting(u("DIRSET"), u("POPATH"), QString()));
        const QString po = completePO();
        toolWindow().GetPOContents(po);
        clickAndSettle("CmdPrint");
        QCOMPARE(m_seam.failures.size(), 1);
        QVERIFY(m_seam.leads.first().contains(po));
        QVERIFY(m_seam.failures.first().contains(u("エラー番号")));
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        QVERIFY(window().isEnabled());
        QCOMPARE(child<QLabel>("LabPONum")->text(), po);
        QCOMPARE(gConnected, qint16(0));
    }
};

QTEST_MAIN(tst_POFrmPrint)
#include "tst_POFrmPrint.moc"
