// One preview of every print-ticked PO, made by the real office: the sheets as they
// would print, one after another, each page named by its PO and its own page number;
// making it saves, prints, marks and records nothing. Its 「印刷」 is the list's:
// the batch with its marks.

#include "WindowTestFixture.h"
#include "app/ToolPrinting.h"
#include "detail/PreviewFrm.h"
#include "print/PrintHistory.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

class BatchPreviewTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fx;
    QString m_folder;

    QString flag(const QString& po) const {
        return m_fx.env->column(u("SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = ?"), {po})
            .join(QLatin1Char(','));
    }
    QStringList sheets() const {
        return QDir(m_folder).entryList({u("*.xls")}, QDir::Files, QDir::Name);
    }

private slots:
    void init() {
        m_fx.start(QStringLiteral("tavlo-test-batch-preview"));
        m_folder = m_fx.env->dir() + u("/sheets");
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteSetting(SettingKey::SheetFolder, m_folder));
        QVERIFY(WriteSetting(SettingKey::Printer, QString()));
        // P001 of two pages (25 lines), P002 and P003 of one.
        const int lines[] = {25, 3, 2};
        for (int p = 0; p < 3; ++p) {
            const QString po = QStringLiteral("P00%1").arg(p + 1);
            m_fx.env->header(CompleteHeader(
                po, {{u("得意先CD"), u("C01")}, {u("得意先名"), u("ABC")}, {u("伝票抽出"), 0}}));
            for (int n = 1; n <= lines[p]; ++n)
                m_fx.env->line(po, n,
                               {{u("商品CD"), u("A%1").arg(n)},
                                {u("品名1"), u("品")},
                                {u("数量"), 1},
                                {u("下代"), 100},
                                {u("上代"), 200}});
        }
    }
    void cleanup() { m_fx.stop(); }

    void thePreviewShowsEveryTickedPOAndItsPrintIsTheBatch() {
        POListFrm& list = WindowTestFixture::listOfABC(WindowPrinting{ToolPrinting().parts, {}});
        QCOMPARE(list.rowStore()->rowCount(), 3);
        // P001 and P003 to print, P003 to be marked too; P002 left out.
        list.rowStore()->setTicked(0, RowStore::ColPrint, true);
        list.rowStore()->setTicked(2, RowStore::ColPrint, true);
        list.rowStore()->setTicked(2, RowStore::ColDone, true);
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QTest::mouseClick(list.findChild<QPushButton*>(u("CmdPreview")), Qt::LeftButton);
        const auto failures = m_fx.seam->ofKind(u("failure"));
        QVERIFY2(failures.isEmpty(),
                 qPrintable(failures.isEmpty() ? QString() : RecordingSeam::shown(failures[0])));
        PreviewFrm* preview = list.preview();
        QVERIFY(preview && preview->isVisible());
        QCOMPARE(preview->batchPOs(), (QStringList{u("P001"), u("P003")}));
        // Two pages of two sheets, then one of two.
        QCOMPARE(preview->pageCount(), 6);
        QCOMPARE(preview->pageText(), u("P001（1/2 件）\u3000頁 1/2（発注書）"));
        preview->showPage(3);
        QCOMPARE(preview->pageText(), u("P001（1/2 件）\u3000頁 2/2（発注書(金額)）"));
        preview->showPage(4);
        QCOMPARE(preview->pageText(), u("P003（2/2 件）\u3000頁 1/1（発注書）"));
        QVERIFY(!preview->pageImage().isNull());
        QCOMPARE(preview->windowTitle(), u("プレビュー - 2 件のPO"));
        // Nothing saved, marked or recorded by the preview.
        QCOMPARE(sheets(), QStringList());
        QCOMPARE(flag(u("P003")), u("0"));
        QVERIFY(m_fx.seam->ofKind(u("summary")).isEmpty());

        // Ticks changed after it: its 「印刷」 prints nothing unseen, and says so.
        list.rowStore()->setTicked(1, RowStore::ColPrint, true);
        QTest::mouseClick(preview->findChild<QPushButton*>(u("CmdPrint")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!list.preview());
        QCOMPARE(sheets(), QStringList());
        QCOMPARE(m_fx.seam->ofKind(u("inform")).size(), 1);
        QVERIFY(m_fx.seam->ofKind(u("inform"))[0].text.contains(u("印刷していません")));
        list.rowStore()->setTicked(1, RowStore::ColPrint, false);

        // Its 「印刷」: the batch as the list's button runs it, marks included.
        QTest::mouseClick(list.findChild<QPushButton*>(u("CmdPreview")), Qt::LeftButton);
        preview = list.preview();
        QVERIFY(preview && preview->isVisible());
        QTest::mouseClick(preview->findChild<QPushButton*>(u("CmdPrint")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!list.preview());
        QCOMPARE(sheets(), (QStringList{u("P001.xls"), u("P003.xls")}));
        QCOMPARE(flag(u("P003")), u("1"));
        QCOMPARE(flag(u("P001")), u("0"));
        QCOMPARE(m_fx.seam->ofKind(u("summary")).size(), 1);

        // A new search closes a preview of the last one.
        list.rowStore()->setTicked(0, RowStore::ColPrint, true);
        QTest::mouseClick(list.findChild<QPushButton*>(u("CmdPreview")), Qt::LeftButton);
        QVERIFY(list.preview());
        list.DataSearch(u("C01"), u("ABC"), QString(), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!list.preview());
    }

    // With no print tick there is nothing to preview: said, and no office work.
    void withoutPrintTicksThereIsNothingToPreview() {
        POListFrm& list = m_fx.listOfABC();
        list.rowStore()->setTicked(1, RowStore::ColDone, true);
        QTest::mouseClick(list.findChild<QPushButton*>(u("CmdPreview")), Qt::LeftButton);
        const auto informs = m_fx.seam->ofKind(u("inform"));
        QCOMPARE(informs.size(), 1);
        QCOMPARE(informs[0].text, u("「印刷」にチェックの付いたPOがありません。"
                                    "プレビューするPOにチェックを付けてください。"));
        QVERIFY(!list.preview());
        QCOMPARE(m_fx.printing->office.opens, 0);
    }
};

QTEST_MAIN(BatchPreviewTest)
#include "tst_BatchPreview.moc"
