#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "data/DemoDatabase.h"
#include "detail/POFrm.h"
#include "detail/ReprintWarning.h"
#include "search/ListFilterBar.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace {

// A colleague's print of PO-2026-0001, at 09:30 in Tokyo on 2026/12/10.
const QByteArray kColleaguesPrint =
    "{\"time\":\"2026-12-10T09:30:00+09:00\",\"user\":\"nobody\",\"host\":\"pc9\","
    "\"po\":\"PO-2026-0001\",\"file\":\"\",\"sha256\":null,\"printer\":\"Q\",\"job\":3,"
    "\"pdf\":null,\"marked\":false,\"result\":\"ok\",\"message\":\"\"}\n";

QString me() {
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

} // namespace

// The office's print record in the windows: the result list's last column, and the
// question before "印刷" and "PO印刷" print a PO that anyone printed before. Real files
// in a real shared history folder (a colleague's owned by another account, as root),
// the real windows on the offscreen platform, the real pass and database (the demo's)
// over a recording office, and the real history.
class ReprintWarningTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakePrinting> m_printing;
    std::unique_ptr<RecordingSeam> m_seam;
    QString m_shared;

    // The fake office and printer, and the tool's own history.
    PrintPass::Parts parts() {
        PrintPass::Parts p = m_printing->parts();
        p.record = [fake = p.record, history = PrintPass::standardParts(m_printing->office).record](
                       const PrintReport& r) {
            (void)fake(r);
            return history(r);
        };
        return p;
    }
    POListFrm& searched() {
        POListFrm& w = DefaultInstance<POListFrm>::show(WindowPrinting{parts(), {}});
        w.DataSearch(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"), QString(),
                     QString());
        return w;
    }
    int rowOf(POListFrm& w, const QString& po) {
        for (int r = 0; r < w.rowStore()->rowCount(); ++r)
            if (w.rowStore()->text(r, RowStore::ColPONumber) == po)
                return r;
        return -1;
    }
    QString lastPrintShown(POListFrm& w, const QString& po) {
        return w.rowStore()->index(rowOf(w, po), RowStore::ColLastPrint).data().toString();
    }
    void tick(POListFrm& w, const QString& po, bool done) {
        w.rowStore()->setTicked(rowOf(w, po), RowStore::ColPrint, true);
        w.rowStore()->setTicked(rowOf(w, po), RowStore::ColDone, done);
    }
    static QString flag(const QString& po) { return extractionFlag(po).toString(); }
    QStringList questions() const { return m_seam->texts({QStringLiteral("question")}); }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Tokyo");
        ::tzset();
    }
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-reprint"));
        const QString demo = m_env->dir() + QStringLiteral("/demo.db");
        QVERIFY(DemoDatabase::create(demo));
        m_env->setServer(QStringLiteral("sqlite:") + demo);
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_printing->printer = QStringLiteral("Q");
        m_seam = std::make_unique<RecordingSeam>();
        m_shared = m_env->dir() + QStringLiteral("/office-history");
        QVERIFY(QDir().mkpath(m_shared));
        QFile::setPermissions(m_shared, QFileDevice::Permissions(0x7777));
        QVERIFY(WriteSetting(SettingKey::HistoryFolder, m_shared));
        const passwd* other = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (!other)
            QSKIP("a colleague's record needs root and the account nobody");
        const QString theirs = m_shared + QStringLiteral("/nobody@pc9.jsonl");
        QFile f(theirs);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(kColleaguesPrint) > 0);
        f.close();
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), other->pw_uid, other->pw_gid) == 0);
    }
    void cleanup() {
        DefaultInstance<POFrm>::unload();
        DefaultInstance<InProcessFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        m_printing.reset();
        m_seam.reset();
        m_env.reset();
    }

    // The last column, "最終印刷", shows each PO's last print, the colleague's
    // included; a PO never printed shows nothing.
    void theListShowsEachPOsLastPrint() {
        // A print of the user's own history by a long login name.
        const QString own = m_env->dir() + QStringLiteral("/state/tavlo");
        QVERIFY(QDir().mkpath(own));
        QFile mine(own + QStringLiteral("/history.jsonl"));
        QVERIFY(mine.open(QIODevice::WriteOnly) &&
                mine.write(QByteArray(kColleaguesPrint)
                               .replace("nobody", "yamada-taro-overseas-production")
                               .replace("0001", "0006")) > 0);
        mine.close();
        QVERIFY(mine.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.rowStore()->headerData(RowStore::ColLastPrint, Qt::Horizontal).toString(),
                 QStringLiteral("最終印刷"));
        QCOMPARE(lastPrintShown(w, QStringLiteral("PO-2026-0001")),
                 QStringLiteral("2026/12/10 09:30 nobody"));
        QCOMPARE(lastPrintShown(w, QStringLiteral("PO-2026-0003")), QString());
        // Wide enough for what it shows.
        const QString shown = lastPrintShown(w, QStringLiteral("PO-2026-0006"));
        QCOMPARE(shown, QStringLiteral("2026/12/10 09:30 yamada-taro-overseas-production"));
        QVERIFY(w.grid()->columnWidth(RowStore::ColLastPrint) >
                w.grid()->fontMetrics().horizontalAdvance(shown));
        QVERIFY(!(w.rowStore()->flags(w.rowStore()->index(0, RowStore::ColLastPrint)) &
                  Qt::ItemIsEditable));
    }

    // The status column from the same reading: a PO marked extracted is 抽出済, one
    // printed by anyone 印刷済 with when, who, which desktop and which printer, the rest
    // 未印刷; 「未印刷のみ」 shows just those.
    void theStatusColumnReadsTheOfficesRecord() {
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        RowStore* store = w.rowStore();
        const int colleagues = rowOf(w, QStringLiteral("PO-2026-0001"));
        QVERIFY(colleagues >= 0 && !store->isExtracted(colleagues));
        const QModelIndex status = store->index(colleagues, RowStore::ColStatus);
        QCOMPARE(status.data().toString(), QStringLiteral("印刷済"));
        QCOMPARE(
            status.data(Qt::ToolTipRole).toString(),
            QStringLiteral("印刷済（最後の印刷: 2026/12/10 09:30 nobody（pc9）、プリンタ Q）"));
        QStringList unprinted;
        int extracted = 0;
        for (int r = 0; r < store->rowCount(); ++r) {
            const QString shown = store->index(r, RowStore::ColStatus).data().toString();
            if (store->isExtracted(r)) {
                ++extracted;
                QCOMPARE(shown, QStringLiteral("抽出済"));
            } else if (r != colleagues) {
                QCOMPARE(shown, QStringLiteral("未印刷"));
                unprinted << store->text(r, RowStore::ColPONumber);
            }
        }
        QVERIFY(extracted > 0 && !unprinted.isEmpty());
        QVERIFY(!(store->flags(status) & Qt::ItemIsEditable));

        w.filterBar()->unprintedOnly()->click();
        QStringList shown;
        for (int r = 0; r < store->rowCount(); ++r)
            shown << store->text(r, RowStore::ColPONumber);
        QCOMPARE(shown, unprinted);
        // A print of one of them moves it out of the filtered list, and the POs
        // filtered out keep their status.
        tick(w, unprinted.first(), false);
        w.findChild<QPushButton*>(QStringLiteral("CmdPrint"))->click();
        QCOMPARE(rowOf(w, unprinted.first()), -1);
        QCOMPARE(store->rowCount(), unprinted.size() - 1);
        w.filterBar()->unprintedOnly()->click();
        const int mine = rowOf(w, unprinted.first());
        QCOMPARE(store->index(mine, RowStore::ColStatus).data().toString(),
                 QStringLiteral("印刷済"));
        QVERIFY(store->index(mine, RowStore::ColStatus)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("、プリンタ Q）")));
    }

    // "印刷" over a PO printed before asks first, naming when, by whom and where:
    // "いいえ" prints and marks nothing, "はい" goes on, and the column then shows the
    // clerk's own print. POs nobody printed are printed without a question.
    void theListAsksBeforePrintingAgain_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("いいえ") << false;
        QTest::newRow("はい") << true;
    }
    void theListAsksBeforePrintingAgain() {
        QFETCH(bool, answer);
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        tick(w, QStringLiteral("PO-2026-0001"), true);
        tick(w, QStringLiteral("PO-2026-0003"), true);
        m_seam->askAnswers = {answer};
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CmdPrint")), Qt::LeftButton);
        QVERIFY2(questions().size() == 1, qPrintable(m_seam->lines().join(QLatin1Char('\n'))));
        const QString q = questions().first();
        QVERIFY2(q.contains(QStringLiteral(
                     "PO番号「PO-2026-0001」: 2026/12/10 09:30 に nobody（pc9）が印刷")),
                 qPrintable(q));
        QVERIFY2(!q.contains(QStringLiteral("PO-2026-0003")), qPrintable(q));
        QVERIFY(q.endsWith(QStringLiteral("もう一度印刷しますか？")));
        if (!answer) {
            QCOMPARE(m_printing->savedPOs(), QStringList());
            QCOMPARE(flag(QStringLiteral("PO-2026-0001")), QStringLiteral("0"));
            QCOMPARE(m_seam->ofKind(QStringLiteral("summary")).size(), 0);
            return;
        }
        QCOMPARE(m_printing->savedPOs(),
                 QStringList({QStringLiteral("PO-2026-0001"), QStringLiteral("PO-2026-0003")}));
        QCOMPARE(flag(QStringLiteral("PO-2026-0001")), QStringLiteral("1"));
        QVERIFY(
            lastPrintShown(w, QStringLiteral("PO-2026-0003")).endsWith(QLatin1Char(' ') + me()));
        // The next print of PO-2026-0003 is a re-print: its own print is named.
        m_seam->boxes.clear();
        m_seam->askAnswers = {false};
        tick(w, QStringLiteral("PO-2026-0003"), false);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CmdPrint")), Qt::LeftButton);
        QCOMPARE(questions().size(), 1);
        QVERIFY2(questions().first().contains(QStringLiteral("」: ")) &&
                     questions().first().contains(me()),
                 qPrintable(questions().first()));
    }

    void theListPrintsWhatNobodyPrintedWithoutAsking() {
        POListFrm& w = searched();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        tick(w, QStringLiteral("PO-2026-0003"), false);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CmdPrint")), Qt::LeftButton);
        QCOMPARE(questions(), QStringList());
        QCOMPARE(m_printing->savedPOs(), QStringList{QStringLiteral("PO-2026-0003")});
    }

    // "PO印刷" in the detail window asks the same; "いいえ" keeps the window open with
    // nothing printed.
    void theDetailWindowAsksBeforePrintingAgain() {
        POFrm& w = DefaultInstance<POFrm>::show(parts());
        w.GetPOContents(QStringLiteral("PO-2026-0001"));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        m_seam->askAnswers = {false, true};
        auto* print = w.findChild<QPushButton*>(QStringLiteral("CmdPrint"));
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(questions().size(), 1);
        QVERIFY2(questions().first().startsWith(QStringLiteral("このPOは以前に印刷されています。")),
                 qPrintable(questions().first()));
        QVERIFY(questions().first().contains(QStringLiteral("nobody（pc9）")));
        QCOMPARE(m_printing->savedPOs(), QStringList());
        QVERIFY(DefaultInstance<POFrm>::isLoaded());
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(questions().size(), 2);
        QCOMPARE(m_printing->savedPOs(), QStringList{QStringLiteral("PO-2026-0001")});
    }

    // The real question box: titled "Tavlo", "いいえ" its default, so that Enter or
    // Escape prints nothing; only "はい" answers yes.
    void theRealBoxDefaultsToNo_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter") << "enter" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("はい") << "yes" << true;
    }
    void theRealBoxDefaultsToNo() {
        QFETCH(QString, press);
        QFETCH(bool, answer);
        m_seam.reset();
        QString title, defaultCaption;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (press == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (press == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("はい"))
                        b->click();
        });
        QCOMPARE(Messages().ask(nullptr, QStringLiteral("もう一度印刷しますか？")), answer);
        QCOMPARE(title, QStringLiteral("Tavlo"));
        QCOMPARE(defaultCaption, QStringLiteral("いいえ"));
    }

    // Many POs printed before: ten named, the rest counted.
    void aLongListNamesTenAndCountsTheRest() {
        QStringList pos;
        QHash<QString, MergedHistory::LastPrint> last;
        for (int i = 0; i < 13; ++i) {
            pos << QStringLiteral("P%1").arg(i);
            last.insert(pos.last(), {1765326600, QStringLiteral("u"), QStringLiteral("h"), {}});
        }
        const QString q = ReprintWarning::question(pos, last);
        QVERIFY(q.startsWith(QStringLiteral("次の 13 件のPOは以前に印刷されています。")));
        QCOMPARE(q.count(QStringLiteral("」: ")), 10);
        QVERIFY(q.contains(QStringLiteral("ほか 3 件")));
        QCOMPARE(ReprintWarning::question({QStringLiteral("P99")}, last), QString());
    }
};

QTEST_MAIN(ReprintWarningTest)
#include "tst_ReprintWarning.moc"
