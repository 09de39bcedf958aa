// The result list's "印刷": the pass over the ticked rows under the busy window, the
// one message that says what it did, a failing sheet, and presses that come while
// a pass of the list or of the detail window runs.

#include "POListFrmFixture.h"
#include "detail/POFrm.h"
#include "detail/PrintInWindow.h"
#include "shell/Settings.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

class POListFrmBatchTest : public QObject, private POListFrmFixture {
    Q_OBJECT

private slots:
    void init() { start(QStringLiteral("tavlo-test-polistfrm-batch")); }
    void cleanup() { stop(); }

    // Nothing to do is said instead of a busy window flashing up and going.
    void printWithNothingTickedSaysSoAndDoesNothing() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QString(), QString());
        bool busyShown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout,
                         [&] { busyShown |= DefaultInstance<InProcessFrm>::isLoaded(); });
        poll.start(0);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        poll.stop();
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, kNothingTicked);
        QVERIFY(!busyShown);
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QVERIFY(w.isEnabled());
        QCOMPARE(flag("P002"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
    }

    void doneTicksMarkWithoutSheetsAndTheRowsShowThemExtracted() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        // One message: two marked, no sheet, so no folder to open.
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(!seam.boxes[0].failed);
        QVERIFY2(seam.boxes[0].text.contains(QStringLiteral("抽出済みにしたPO: 2 件")),
                 qPrintable(seam.boxes[0].text));
        QCOMPARE(seam.boxes[0].folder, QString());
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(flag("P001"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("1"));
        QCOMPARE(flag("Q001"), QStringLiteral("0"));
        QCOMPARE(numbers(w), (QStringList{"P001", "P003"}));
        for (int r = 0; r < 2; ++r) {
            QVERIFY(!w.rowStore()->isTicked(r, RowStore::ColDone));
            QVERIFY(w.rowStore()->isExtracted(r));
        }
        QVERIFY(w.isEnabled());
        QCOMPARE(gConnected, qint16(0));
    }

    // While the batch runs the busy window says where it is; afterwards one message
    // says what was done and where the sheets went, and its "フォルダを開く" opens
    // that folder.
    void theBatchShowsItsProgressAndThenWhatItDid() {
        StateSeam seam;
        seam.pressOpenFolder = true;
        m_fx.printing->printer = QStringLiteral("Office ON lpd://x");
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        for (int r = 0; r < 2; ++r)
            w.rowStore()->setTicked(r, RowStore::ColPrint, true);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QStringList progress;
        m_fx.printing->onReport = [&](const PrintReport&) {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            progress << (busy && busy->isVisible() ? busy->progressText() : QStringLiteral("-"));
        };
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(progress, (QStringList{QStringLiteral("1 / 2\u3000P001"),
                                        QStringLiteral("2 / 2\u3000P003")}));
        const QString folder = QFileInfo(m_fx.printing->folder()).absoluteFilePath();
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(!seam.boxes[0].failed);
        QCOMPARE(seam.boxes[0].text, QStringLiteral("2 件のPOを処理しました。\n"
                                                    "シートの保存: 2 件（保存先「%1」）\n"
                                                    "印刷: 2 件\n"
                                                    "抽出済みにしたPO: 1 件\n"
                                                    "明細のないPO（2 件、明細なしのシートを作成）"
                                                    ": P001、P003")
                                         .arg(folder));
        QCOMPARE(seam.boxes[0].folder, folder);
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(seam.busyLoaded, QVector<bool>{false});
        QCOMPARE(seam.openedFolders, QStringList{folder});
    }

    // With no printer set the sheets are only saved: the summary says so before
    // anything else, and how many of those POs were marked all the same.
    void theSummarySaysWhenNoPrinterGotTheSheets() {
        StateSeam seam;
        POListFrm& w = list();
        searchABC(w, true);
        for (int r = 0; r < 2; ++r)
            w.rowStore()->setTicked(r, RowStore::ColPrint, true);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(seam.boxes.size(), 1);
        QVERIFY2(seam.boxes[0].text.startsWith(
                     QStringLiteral("2 件のPOを処理しました。\n"
                                    "プリンターが設定されていないため、2 件のPOは保存しただけで、"
                                    "印刷していません（そのうち 1 件は抽出済みにしました）。\n")),
                 qPrintable(seam.boxes[0].text));
        QVERIFY2(seam.boxes[0].text.contains(QStringLiteral("印刷: 0 件")),
                 qPrintable(seam.boxes[0].text));
        QCOMPARE(flag(QStringLiteral("P003")), QStringLiteral("1"));
    }

    // While the list's pass runs, the run under way is the list's and no other
    // window's (what a window asks before it lets itself be closed); it is released
    // before the list says what the pass did.
    void theRunUnderWayIsTheListsWhileItsPassRuns() {
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColPrint, true);
        POFrm& detail = DefaultInstance<POFrm>::get(m_fx.printing->parts());
        QVector<bool> listRuns, detailRuns;
        m_fx.printing->onReport = [&](const PrintReport&) {
            listRuns << PrintInWindow::runsIn(&w);
            detailRuns << PrintInWindow::runsIn(&detail);
        };
        QVERIFY(!PrintInWindow::runsIn(&w));
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(listRuns, QVector<bool>{true});
        QCOMPARE(detailRuns, QVector<bool>{false});
        QCOMPARE(seam.ofKind("summary").size(), 1);
        QCOMPARE(seam.runUnderWay, QVector<bool>{false});
        QVERIFY(!PrintInWindow::runsIn(&w));
    }

    void aFailingSheetNamesThePOAndStopsWithTheEarlierOnesMarked() {
        // The settings as stored, where no sheet folder is configured: no sheet can
        // be made.
        StateSeam seam;
        PrintPass::Parts parts = m_fx.printing->parts();
        parts.readSettings = &PrintSettings::read;
        POListFrm& w = DefaultInstance<POListFrm>::show(WindowPrinting{parts, {}});
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);  // P001: marked only
        w.rowStore()->setTicked(1, RowStore::ColPrint, true); // P003: sheet fails
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);

        // One message: what was done, the failure with its number, what is left.
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(seam.boxes[0].failed);
        const QString& text = seam.boxes[0].text;
        QVERIFY2(text.contains(QStringLiteral("PO番号「P003」のシートを作成できませんでした。")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("エラー番号: %1").arg(ErrorCode::SheetFolder)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("抽出済みにしたPO: 1 件")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("印刷・抽出を終えていないPO（1 件）: P003")),
                 qPrintable(text));
        QCOMPARE(flag("P001"), QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("0"));
        // When the box came up the busy window was gone, the list usable, the
        // connection closed.
        QCOMPARE(seam.busyLoaded, QVector<bool>{false});
        QCOMPARE(seam.listEnabled, QVector<bool>{true});
        QCOMPARE(seam.connected, QVector<qint16>{0});
    }

    void theBlankRowIsSkippedEvenWhenTicked() {
        StateSeam seam;
        POListFrm& w = list();
        w.rowStore()->setTicked(0, RowStore::ColPrint, true);
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].text, kNothingTicked);
        QVERIFY(w.isEnabled());
    }

    void anEditStillOpenCountsWhenPrintIsPressed() {
        StateSeam seam;
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        const QModelIndex cell = w.rowStore()->index(0, RowStore::ColContract);
        w.grid()->setCurrentIndex(cell);
        w.grid()->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(w.grid()->indexWidget(cell));
        QVERIFY(editor);
        editor->setText(QStringLiteral("K-77"));
        QMetaObject::invokeMethod(child<QPushButton>(w, "CmdPrint"), &QPushButton::click);
        QCOMPARE(seam.ofKind("summary").size(), 1);
        QVERIFY(!seam.boxes[0].failed);
        QCOMPARE(w.rowStore()->text(0, RowStore::ColContract), QStringLiteral("K-77"));
        QCOMPARE(flag("P001"), QStringLiteral("1"));
    }

    // A second press while the pass runs (clicked or keyed, given while the pass
    // pumps events or while its last sheet is being finished) is dropped: one pass,
    // each sheet made once, each PO marked once.
    void aSecondPressDuringABatchIsDropped_data() {
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("sheets");
        QTest::newRow("click during a marking pass") << false << false;
        QTest::newRow("space key during a marking pass") << true << false;
        QTest::newRow("click while the last sheet is finished") << false << true;
        QTest::newRow("space key while the last sheet is finished") << true << true;
    }
    void aSecondPressDuringABatchIsDropped() {
        QFETCH(bool, key);
        QFETCH(bool, sheets);
        logMarks();
        StateSeam seam;
        POListFrm& w = list();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        auto* print = child<QPushButton>(w, "CmdPrint");
        m_fx.printing->onReport = [&](const PrintReport& r) {
            // The last work on the last PO keeps the thread; the press waits in the
            // queue until the pass is over.
            if (r.poNumber == QStringLiteral("P003") && sheets)
                queuePress(print, key);
        };
        for (int r = 0; r < 2; ++r) {
            w.rowStore()->setTicked(r, RowStore::ColPrint, sheets);
            w.rowStore()->setTicked(r, RowStore::ColDone, true);
        }
        // Without sheets: the press arrives while the pass shows its last PO.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            InProcessFrm* busy = DefaultInstance<InProcessFrm>::ifLoaded();
            if (busy && busy->progressText().startsWith(QStringLiteral("2 / 2"))) {
                poll.stop();
                queuePress(print, key);
            }
        });
        if (!sheets)
            poll.start(0);
        if (key) {
            print->setFocus();
            QTest::keyClick(print, Qt::Key_Space);
        } else {
            QTest::mouseClick(print, Qt::LeftButton);
        }
        QTest::qWait(50);
        // One pass, so one message.
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QCOMPARE(m_fx.printing->savedPOs(), sheets ? (QStringList{"P001", "P003"}) : QStringList());
        QCOMPARE(marks(), (QStringList{"P001", "P003"}));
        QVERIFY(w.isEnabled());
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
    }

    // "PO印刷" of the detail window, pressed while the list's pass runs (the pass
    // delivers it from its event pump), is refused with a message and does nothing.
    void aDetailPrintDuringABatchIsRefused() {
        logMarks();
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        // The detail window the row's button shows prints through what the list
        // was handed.
        clickButton(w, 0);
        POFrm* detail = DefaultInstance<POFrm>::ifLoaded();
        QVERIFY(detail);
        w.rowStore()->setTicked(1, RowStore::ColDone, true);
        bool busyWhenPressed = false, listDisabledWhenPressed = false;
        QTimer::singleShot(0, detail, [&] {
            busyWhenPressed = DefaultInstance<InProcessFrm>::isLoaded();
            listDisabledWhenPressed = !w.isEnabled();
            QTest::mouseClick(child<QPushButton>(*detail, "CmdPrint"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(busyWhenPressed);
        QVERIFY(listDisabledWhenPressed);
        // The refusal, then the pass's own message.
        QCOMPARE(seam.boxes.size(), 2);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, SheetRun::busyText());
        QCOMPARE(seam.boxes[1].kind, QStringLiteral("summary"));
        // Only the list's own PO reached the recorder.
        QCOMPARE(m_fx.printing->recordedPOs(), QStringList{"P003"});
        QCOMPARE(DefaultInstance<POFrm>::ifLoaded(), detail);
        QVERIFY(detail->isEnabled());
        // The pass itself went on and did its work once.
        QCOMPARE(marks(), QStringList{"P003"});
        QVERIFY(w.isEnabled());
    }

    // The other way round: the list's print pressed while the detail window prints.
    void aBatchDuringADetailPrintIsRefused() {
        logMarks();
        StateSeam seam;
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        w.rowStore()->setTicked(0, RowStore::ColDone, true);
        bool listEnabled = false;
        m_fx.printing->onReport = [&](const PrintReport&) {
            listEnabled = w.isEnabled();
            QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        };
        // A PO the entry checks let through, shown in the detail window.
        m_fx.env->header({{"PO番号", "X1"},         {"得意先CD", "C"},        {"得意先名", "N"},
                          {"発注元担当者CD", "T"},  {"発注元担当者名", "T"},  {"納品先名", "D"},
                          {"納品先名中文", "D"},    {"納品先住所1", "A"},     {"納品先住所2", "A"},
                          {"納品先住所1中文", "A"}, {"納品先住所2中文", "A"}, {"請求先CD", "B"},
                          {"請求先名", "B"},        {"納品形態", 1},          {"出荷方法", 1},
                          {"運賃請求", 0},          {"運賃形態", 1},          {"建値区分", 1},
                          {"通貨区分", "JPY"},      {"販売形態", 1},          {"商品集積地", 1},
                          {"決済経路1", "K"},       {"決済経路2", "K"},       {"決済経路3", "K"},
                          {"決済経路4", "K"},       {"決済経路5", "K"},       {"ロス率", 1},
                          {"ロス請求の有無", 0},    {"伝票抽出", 0}});
        m_fx.env->line(QStringLiteral("X1"), 1,
                       {{"商品CD", "P"}, {"品名1", "N"}, {"数量", 1}, {"下代", 1}, {"上代", 1}});
        DefaultInstance<POFrm>::show(m_fx.printing->parts()).GetPOContents(QStringLiteral("X1"));
        seam.boxes.clear();
        QTest::mouseClick(
            child<QPushButton>(DefaultInstance<POFrm>::get(m_fx.printing->parts()), "CmdPrint"),
            Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY2(m_fx.printing->savedPOs() == QStringList{"X1"},
                 qPrintable(seam.boxes.isEmpty() ? QString() : seam.boxes[0].text));
        QVERIFY(listEnabled);
        // The refusal, then what the detail window printed.
        QCOMPARE(seam.boxes.size(), 2);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(seam.boxes[0].text, SheetRun::busyText());
        QCOMPARE(seam.boxes[1].kind, QStringLiteral("summary"));
        QCOMPARE(marks(), QStringList{});
        QVERIFY(w.isEnabled());
    }
    // A PO another desktop holds for the whole wait is left alone, printed and
    // marked by neither; the batch goes on, and its message names the PO and warns.
    void aPOHeldByAnotherDesktopIsNamedAndTheSummaryWarns() {
        StateSeam seam;
        m_fx.printing->printer = QStringLiteral("Office ON lpd://x");
        QVERIFY(WriteSetting(SettingKey::HoldWait, QStringLiteral("1")));
        POListFrm& w = list();
        w.DataSearch(QStringLiteral("C01"), QStringLiteral("ABC"), QStringLiteral("2026/12/01"),
                     QStringLiteral("2026/12/31"));
        for (int r = 0; r < 2; ++r) {
            w.rowStore()->setTicked(r, RowStore::ColPrint, true);
            w.rowStore()->setTicked(r, RowStore::ColDone, true);
        }
        OtherRun other(*m_fx.env);
        QVERIFY(other.takesTheDatabase());
        m_fx.printing->onReport = [&](const PrintReport&) { other.letsGo(); };
        QTest::mouseClick(child<QPushButton>(w, "CmdPrint"), Qt::LeftButton);
        QVERIFY(WriteSetting(SettingKey::HoldWait, QString()));
        QCOMPARE(seam.boxes.size(), 1);
        QCOMPARE(seam.boxes[0].kind, QStringLiteral("summary"));
        QVERIFY(seam.boxes[0].failed);
        QVERIFY2(seam.boxes[0].text.contains(
                     QStringLiteral("他の端末で印刷中のため、1 秒待って飛ばしたPO（印刷も抽出も"
                                    "していません）: 1 件（P001）")),
                 qPrintable(seam.boxes[0].text));
        QCOMPARE(m_fx.printing->savedPOs(), QStringList{"P003"});
        QVERIFY(flag("P001") != QStringLiteral("1"));
        QCOMPARE(flag("P003"), QStringLiteral("1"));
        QVERIFY(w.isEnabled());
    }
};

QTEST_MAIN(POListFrmBatchTest)
#include "tst_POListFrmBatch.moc"
