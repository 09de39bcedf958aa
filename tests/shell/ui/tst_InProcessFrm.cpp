#include "DefaultInstance.h"
#include "InProcessFrm.h"
#include "Twips.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QTest>

class InProcessFrmTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { DefaultInstance<InProcessFrm>::unload(); }

    void showsTheFixedTextWithAsciiFullStopAndEmptyTitle() {
        InProcessFrm& w = DefaultInstance<InProcessFrm>::show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* label = w.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("処理中、暫くお待ちください."));
        QVERIFY(label->text().endsWith(QLatin1Char('.')));
        VERIFY_TWIPS(label, 720, 120, 2295, 375);
        QCOMPARE(w.windowTitle(), QString());
        QVERIFY(!w.parentWidget());
        QVERIFY(!w.isModal());
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
    }

    void progressShowsCountTotalAndPONumber_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("po");
        QTest::addColumn<QString>("text");
        QTest::newRow("third of twelve") << 3 << 12 << "PO-0003"
                                         << "3 / 12\u3000PO-0003";
        QTest::newRow("large") << 99999 << 100000 << "P99999"
                               << "99999 / 100000\u3000P99999";
    }
    void progressShowsCountTotalAndPONumber() {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, po);
        QFETCH(QString, text);
        InProcessFrm& w = DefaultInstance<InProcessFrm>::show();
        w.setProgress(current, total, po);
        QCOMPARE(w.progressText(), text);
        VERIFY_NOTHING_CUT_OFF(&w);
        VERIFY_LAYOUT(&w);
    }

    void unloadingGivesAFreshWindowNextTime() {
        DefaultInstance<InProcessFrm>::show().setProgress(1, 2, QStringLiteral("A"));
        DefaultInstance<InProcessFrm>::unload();
        QVERIFY(!DefaultInstance<InProcessFrm>::isLoaded());
        QCOMPARE(DefaultInstance<InProcessFrm>::show().progressText(), QString());
    }
};

QTEST_MAIN(InProcessFrmTest)
#include "tst_InProcessFrm.moc"
