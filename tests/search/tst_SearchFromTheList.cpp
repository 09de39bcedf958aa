// A new search from the result list: 「検索…」 opens the search dialog with the list's
// last customer and range filled in, F5 runs that search again, and the list opens
// beside the startup window rather than over it.

#include "WindowTestFixture.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

template <class T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(u(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace

class SearchFromTheListTest : public QObject {
    Q_OBJECT

    WindowTestFixture m_fx;

    void po(const char* number, const char* issued, const char* code = "C01",
            const char* name = "ABC") {
        m_fx.env->header({{u("PO番号"), u(number)},
                          {u("得意先CD"), u(code)},
                          {u("得意先名"), u(name)},
                          {u("PO発行日"), u(issued)},
                          {u("伝票抽出"), 0}});
    }

private slots:
    void init() {
        m_fx.start(QStringLiteral("tavlo-test-search-from-list"));
        po("P001", "2026-12-01");
        po("P002", "2026-12-10");
        po("Q001", "2026-12-05", "C02", "XYZ");
    }
    void cleanup() { m_fx.stop(); }

    // The dialog opened from the list shows the list's search: the customer as its
    // entry, the range ticked with its dates; 「検索」 then runs it into the same list.
    void searchOpensTheDialogWithTheLastSearch_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("with a range") << "2026/12/01"
                                      << "2026/12/05";
        QTest::newRow("without dates") << ""
                                       << "";
    }
    void searchOpensTheDialogWithTheLastSearch() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        POListFrm& list = DefaultInstance<POListFrm>::show(m_fx.windowPrinting());
        list.DataSearch(u("C01"), u("ABC"), from, to);
        QCOMPARE(list.rowStore()->rowCount(), from.isEmpty() ? 2 : 1);
        QVERIFY(!DefaultInstance<POSearchFrm>::isLoaded());
        QTest::mouseClick(child<QPushButton>(list, "CmdSearch"), Qt::LeftButton);
        POSearchFrm* search = DefaultInstance<POSearchFrm>::ifLoaded();
        QVERIFY(search && search->isVisible());
        auto* customer = child<QComboBox>(*search, "ComTKI");
        QCOMPARE(customer->currentText(), u("C01ABC"));
        QCOMPARE(customer->currentIndex() >= 0, true);
        QCOMPARE(child<QCheckBox>(*search, "ChkDate")->isChecked(), !from.isEmpty());
        if (!from.isEmpty()) {
            QCOMPARE(POSearchFrm::DateText(child<QDateEdit>(*search, "DTFDate")->date()), from);
            QCOMPARE(POSearchFrm::DateText(child<QDateEdit>(*search, "DTTDate")->date()), to);
        }
        // Another customer chosen there searches into the one list.
        customer->setEditText(u("C02XYZ"));
        QTest::mouseClick(child<QPushButton>(*search, "CmdOK"), Qt::LeftButton);
        QCOMPARE(DefaultInstance<POListFrm>::ifLoaded(), &list);
        QCOMPARE(list.rowStore()->text(0, RowStore::ColPONumber), u("Q001"));
        QCOMPARE(list.lastSearch().value(0), u("C02"));
    }

    // F5 runs the last search again: a PO written meanwhile shows; without a search
    // yet, it opens the dialog.
    void f5SearchesAgain() {
        POListFrm& list = DefaultInstance<POListFrm>::show(m_fx.windowPrinting());
        QVERIFY(QTest::qWaitForWindowActive(&list));
        QTest::keyClick(&list, Qt::Key_F5);
        QVERIFY(DefaultInstance<POSearchFrm>::isLoaded());
        DefaultInstance<POSearchFrm>::unload();
        list.DataSearch(u("C01"), u("ABC"), u("2026/12/01"), u("2026/12/31"));
        QCOMPARE(list.rowStore()->rowCount(), 2);
        po("P003", "2026-12-20");
        po("P004", "2027-01-02");
        list.activateWindow();
        QTest::keyClick(list.grid(), Qt::Key_F5);
        QCOMPARE(list.rowStore()->rowCount(), 3);
        QCOMPARE(list.rowStore()->text(2, RowStore::ColPONumber), u("P003"));
        QVERIFY(!DefaultInstance<POSearchFrm>::isLoaded());
    }

    // The list opens where the startup window stays in view.
    void theListOpensBesideTheStartupWindow() {
        MainForm& start = DefaultInstance<MainForm>::show(MainForm::Openers{});
        start.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        QVERIFY(QTest::qWaitForWindowExposed(&start));
        POSearchFrm& search = DefaultInstance<POSearchFrm>::show(m_fx.windowPrinting());
        child<QComboBox>(search, "ComTKI")->setEditText(u("C01ABC"));
        QTest::mouseClick(child<QPushButton>(search, "CmdOK"), Qt::LeftButton);
        POListFrm* list = DefaultInstance<POListFrm>::ifLoaded();
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(area.contains(list->frameGeometry()));
        const bool roomBeside =
            area.width() >= start.frameGeometry().width() + list->frameGeometry().width();
        if (roomBeside)
            QVERIFY2(!list->frameGeometry().intersects(start.frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2").arg(list->x()).arg(list->y())));
    }
};

// On a laptop's screen, 1366×768, where the list and the startup window fit side by
// side.
int main(int argc, char** argv) {
    QTemporaryDir config;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString path = config.filePath(QStringLiteral("screen.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write("{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"Screen\", \"x\": 0, "
                "\"y\": 0, \"width\": 1366, \"height\": 768, \"logicalDpi\": 96}]}");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
    QApplication app(argc, argv);
    SearchFromTheListTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_SearchFromTheList.moc"
