// The result list's title says which search its rows (and their ticks) belong to:
// the customer, the date range when there is one, and how many POs it found.

#include "UiTestSupport.h"
#include "search/POListFrm.h"
#include "shell/ui/DefaultInstance.h"

#include <QTest>

#include <memory>

class ListTitleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<RecordingSeam> m_seam;

private slots:
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-list-title"));
        m_seam = std::make_unique<RecordingSeam>();
        // Seven POs, one a day from 2026-12-01 to 2026-12-07; the two-digit padding turns 3 into
        // "03".
        for (int i = 1; i <= 7; ++i)
            m_env->header(
                {{"PO番号", QStringLiteral("P%1").arg(i)},
                 {"得意先CD", "C001"},
                 {"得意先名", "銀座アパレル株式会社"},
                 {"PO発行日", QStringLiteral("2026-12-%1").arg(i, 2, 10, QLatin1Char('0'))},
                 {"伝票抽出", 0}});
    }
    // The window goes first, while the environment and the seam it was shown with still exist;
    // those two then go in reverse order of their making.
    void cleanup() {
        DefaultInstance<POListFrm>::unload();
        m_seam.reset();
        m_env.reset();
    }

    void theTitleNamesTheSearch_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("title");
        QTest::newRow("without dates")
            << QString() << QString() << QStringLiteral("PO一覧 — C001 銀座アパレル株式会社 — 7件");
        // Both ends of the range count: the 2nd, 3rd and 4th make three POs. The dates are given
        // with slashes although the rows store them with dashes.
        QTest::newRow("a date range")
            << QStringLiteral("2026/12/02") << QStringLiteral("2026/12/04")
            << QStringLiteral("PO一覧 — C001 銀座アパレル株式会社 — 2026/12/02〜2026/12/04 — 3件");
        // A search that succeeds with no rows still names itself and says 0件, unlike a failed one.
        QTest::newRow("nothing found")
            << QStringLiteral("2027/01/01") << QStringLiteral("2027/01/31")
            << QStringLiteral("PO一覧 — C001 銀座アパレル株式会社 — 2027/01/01〜2027/01/31 — 0件");
    }
    void theTitleNamesTheSearch() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, title);
        POListFrm& w = DefaultInstance<POListFrm>::show(WindowPrinting{});
        // A list not searched yet has the bare title, so what is compared below was put there by
        // DataSearch().
        QCOMPARE(w.windowTitle(), QStringLiteral("PO一覧"));
        w.DataSearch(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"), from, to);
        QCOMPARE(w.windowTitle(), title);
    }

    // A failed search leaves no title of an earlier one over its blank row.
    void aFailedSearchTakesTheTitleBack() {
        POListFrm& w = DefaultInstance<POListFrm>::show(WindowPrinting{});
        w.DataSearch(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"), QString(),
                     QString());
        // The first search has set a full title by now. Pointing the server at a missing database
        // makes the second one fail, and the title must fall back to the bare one.
        m_env->setServer(QStringLiteral("sqlite:") + m_env->dir() + QStringLiteral("/missing.db"));
        w.DataSearch(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"), QString(),
                     QString());
        QCOMPARE(w.windowTitle(), QStringLiteral("PO一覧"));
    }
};

QTEST_MAIN(ListTitleTest)
#include "tst_ListTitle.moc"
