/*
 * Checks that POContents::read returns a PO's header and sorted lines, or else a failure that
 * names the step and comes without data. One TestDb serves all tests, so rows pile up and each
 * test uses PO numbers of its own. The failure test points the settings at other files, which is
 * why init sets them back before every test and data row.
 */
#include "TestDb.h"
#include "data/DemoDatabase.h"
#include "data/POContents.h"
#include "shell/Common.h"
#include "shell/Database.h"

#include <QTest>

#include <memory>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

class tst_POContents : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb> m_db;

    // A database of its own whose given table is gone, so that its query fails.
    QString withoutTable(const QString& table) {
        // The table's name is part of the file name, so the rows that drop different tables don't
        // share a file, and the common database keeps both tables. An empty result means that the
        // preparation failed, which the caller checks.
        const QString path = m_db->dir() + QStringLiteral("/without-%1.db").arg(table);
        if (!DemoDatabase::createSchema(path)) {
            return QString();
        }
        Connection c;
        // gProvider is a global, so the TestDb, which calls InitGlobals, has to exist before this
        // runs.
        c.setProvider(gProvider);
        c.setProperty(u("Data Source"), u("sqlite:") + path);
        if (!c.open() || !c.execute(u("DROP TABLE ") + table)) {
            return QString();
        }
        c.close();
        return u("sqlite:") + path;
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(QStringLiteral("tst_POContents")); }
    void init() { m_db->useSqlite(); }
    // read has to close the global connection on every path; one left open by a failed step shows
    // up here.
    void cleanup() { QCOMPARE(gConnected, qint16(0)); }

    void readsTheHeaderAndItsLinesInLineOrder() {
        m_db->header({{u("PO番号"), u("R1")}, {u("得意先CD"), u("K1")}});
        m_db->line(u("R1"), 2, {{u("商品CD"), u("B")}});
        m_db->line(u("R1"), 1, {{u("商品CD"), u("A")}});
        m_db->line(u("R2"), 1, {{u("商品CD"), u("other")}});
        const POContents po = POContents::read(u("R1"));
        QVERIFY(!po.failure);
        QVERIFY(po.header);
        QCOMPARE(po.header->text(u("得意先CD")), u("K1"));
        QCOMPARE(po.lines.size(), size_t(2));
        QCOMPARE(po.lines[0].text(u("商品CD")), u("A"));
        QCOMPARE(po.lines[1].text(u("商品CD")), u("B"));
    }

    void numberWithoutHeaderStillReadsItsLines() {
        m_db->line(u("L1"), 1, {{u("商品CD"), u("A")}});
        const POContents po = POContents::read(u("L1"));
        QVERIFY(!po.failure);
        QVERIFY(!po.header);
        QCOMPARE(po.lines.size(), size_t(1));
    }

    void failedReadNamesItsStepAndKeepsNothing_data() {
        QTest::addColumn<QString>("table"); // dropped; empty: no database at all
        QTest::addColumn<int>("step");
        QTest::newRow("no database") << QString() << int(POContents::Step::Connect);
        QTest::newRow("no header table") << u("TBL_PO_H") << int(POContents::Step::Header);
        // The header was read, but half a PO is not shown.
        QTest::newRow("no line table") << u("TBL_PO_M") << int(POContents::Step::Lines);
    }
    void failedReadNamesItsStepAndKeepsNothing() {
        QFETCH(QString, table);
        QFETCH(int, step);
        if (table.isEmpty()) {
            m_db->setServer(u("sqlite:") + m_db->dir() + u("/none.db"));
        } else {
            const QString source = withoutTable(table);
            QVERIFY(!source.isEmpty());
            m_db->setServer(source);
        }
        const POContents po = POContents::read(u("F1"));
        QVERIFY(po.failure);
        QCOMPARE(int(po.failure->step), step);
        QVERIFY(po.failure->error.number != 0);
        QVERIFY(!po.failure->error.description.isEmpty());
        QVERIFY(!po.header);
        QVERIFY(po.lines.empty());
    }
};

QTEST_GUILESS_MAIN(tst_POContents)
#include "tst_POContents.moc"
