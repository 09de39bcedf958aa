#include "BatchPrint.h"
#include "FaultFixture.h"

#include <sys/statvfs.h>

using namespace OfficeTestSupport;

// The sheet folder failing between two POs of a batch: made read-only (a read-only
// bind mount: root ignores file modes), filled up, or moved away. The first PO stays
// printed and marked; the failing one gets a clear message, keeps its previous sheet
// file byte for byte and stays unmarked; no work file is left behind.
class FolderFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<WarmOffice> m_office;
    QString m_mount;

    static bool fillLeaving(const QString& folder, qint64 freeBytes) {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
            return false;
        const qint64 avail = qint64(st.f_bavail) * qint64(st.f_frsize);
        return avail > freeBytes &&
               FaultFixture::write(folder + "/filler", QByteArray(avail - freeBytes, 'f'));
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-folder-faults"));
        m_office = makeWarmOffice();
        m_mount = m_fx->dir() + "/mnt";
    }
    void cleanupTestCase() { verifyOfficeEnded(*m_office); }
    void init() {
        m_fx->db().exec("DELETE FROM TBL_PO_H");
        m_fx->db().exec("DELETE FROM TBL_PO_M");
        for (const char* po : {"F1", "F2", "F3"})
            m_fx->addPO(po, 45);
        QVERIFY(QDir().mkpath(m_mount));
    }
    void cleanup() {
        // Failing tests included: nothing stays mounted.
        while (FaultFixture::run("mountpoint", {"-q", m_mount}))
            if (!FaultFixture::run("umount", {m_mount}))
                FaultFixture::run("umount", {"-l", m_mount});
        verifyNothingLeftOpen(*m_office);
    }

    void folderFailingMidBatchKeepsTheOldSheet_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<qint64>("code");
        QTest::newRow("read-only bind mount") << "ro" << ErrorCode::SheetFolder;
        QTest::newRow("full after the template copy") << "full" << ErrorCode::SheetFile;
        QTest::newRow("moved away") << "moved" << ErrorCode::SheetFolder;
    }
    void folderFailingMidBatchKeepsTheOldSheet() {
        QFETCH(QString, fault);
        QFETCH(qint64, code);
        const QString real = m_fx->dir() + "/real-" + fault;
        QVERIFY(QDir().mkpath(real));
        QString out;
        if (fault == "ro")
            QVERIFY2(FaultFixture::run("mount", {"--bind", real, m_mount}, &out), qPrintable(out));
        if (fault == "full")
            QVERIFY2(FaultFixture::run("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", m_mount},
                                       &out),
                     qPrintable(out));
        const QString folder = fault == "moved" ? real : m_mount;
        m_fx->setFolder(folder);
        QVERIFY(FaultFixture::write(m_fx->sheetPath("F2"), "F2 OLD SHEET"));
        const QString moved = real + ".moved";

        bool faulted = false;
        const auto failure =
            BatchPrint([&](const QString& po) {
                SheetGenerator g(*m_office);
                return g.generate(po);
            })
                .run({{"F1", true, true}, {"F2", true, true}, {"F3", true, true}},
                     [&](int current, int, const QString&) {
                         if (current != 2)
                             return;
                         if (fault == "ro")
                             faulted = FaultFixture::run("mount",
                                                         {"-o", "remount,bind,ro", m_mount}, &out);
                         if (fault == "full") // room for the template copy, not for the workbook
                             faulted = fillLeaving(m_mount, 40 * 1024);
                         if (fault == "moved")
                             faulted = QDir().rename(real, moved);
                     });
        QVERIFY2(faulted, qPrintable(out));
        const QString after = fault == "moved" ? moved : folder;
        QStringList expected{"F1.xls", "F2.xls"};
        if (fault == "full")
            expected.append("filler");
        QCOMPARE(FaultFixture::entries(after), expected);
        QCOMPARE(FaultFixture::read(after + "/F2.xls"), QByteArray("F2 OLD SHEET"));
        QVERIFY(failure);
        QCOMPARE(failure->poNumber, QStringLiteral("F2"));
        QCOMPARE(failure->error().number, code);
        if (fault == "full")
            QVERIFY2(failure->error().description.contains("空き容量"),
                     qPrintable(failure->error().description));
        QVERIFY2(failure->error().description.contains(folder),
                 qPrintable(failure->error().description));
        QCOMPARE(FaultFixture::flag("F1"), QStringLiteral("1"));
        QCOMPARE(FaultFixture::flag("F2"), QStringLiteral("0"));
        QCOMPARE(FaultFixture::flag("F3"), QStringLiteral("0"));
        const QString problem = sheetProblem(*m_office, after + "/F1.xls", "F1", 3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(FolderFaultsTest)
#include "tst_FolderFaults.moc"
