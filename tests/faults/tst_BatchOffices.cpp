#include "CupsPdfOutput.h"
#include "FaultFixture.h"
#include "print/OfficePool.h"
#include "sheet/LinePages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>

#include <sys/resource.h>

using namespace OfficeTestSupport;

// The real `tavlo print --done` over a batch big enough for several offices, printed on
// the TavloPDF queue: the jobs reach CUPS in the batch's order, each PO's sheet holds
// that PO, every PO is marked once, the batch's offices ran below the tool and ended
// with it, and the temporary folder is left empty.
class BatchOfficesTest : public QObject {
    Q_OBJECT

public:
    explicit BatchOfficesTest(QString tool) : m_tool(std::move(tool)) {}

private:
    static constexpr const char* kQueue = "TavloPDF";
    static constexpr int kPOs = 18;
    QString m_tool;
    std::unique_ptr<FaultFixture> m_fx;
    QString m_tmp;
    QStringList m_pos;

    static std::map<int, QString> jobs() {
        QProcess p;
        p.start("lpstat", {"-W", "all", "-o", kQueue});
        p.waitForFinished(30000);
        std::map<int, QString> out;
        static const QRegularExpression line(QStringLiteral("^\\S+-(\\d+)\\s"));
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (const auto m = line.match(l); m.hasMatch())
                out[m.captured(1).toInt()] = l;
        return out;
    }
    // From 4 lines to 21 (two pages): no two sheets alike.
    static int linesOf(int index) { return 4 + index; }
    static int niceOf(qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return -100;
        const QByteArray line = f.readAll();
        // Field 19 of the line, counted after the command's closing parenthesis.
        return line.mid(line.lastIndexOf(')') + 2).split(' ').value(16).toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(m_tool).isExecutable(), "the tool's path is the first argument");
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo"));
        m_tmp = m_fx->dir() + "/tmp";
        QVERIFY(QDir().mkpath(m_tmp));
        for (int i = 1; i <= kPOs; ++i) {
            m_pos << QStringLiteral("BO%1").arg(i, 2, 10, QLatin1Char('0'));
            m_fx->addPO(m_pos.last(), linesOf(i - 1));
        }
        QVERIFY(WriteSetting(QStringLiteral("PRINTER"), QStringLiteral("Defprinter"), kQueue));
        QVERIFY(WriteSetting(QStringLiteral("PRINT"), QStringLiteral("Offices"), "3"));
    }
    void cleanupTestCase() {
        for (const QString& po : m_pos)
            for (const QString& f : CupsPdfOutput::files(po + ".xls"))
                QFile::remove(f);
    }

    void aBigBatchPrintsInItsOrderFromSeveralOffices() {
        const int before = jobs().empty() ? 0 : jobs().rbegin()->first;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", m_tmp);
        tool.setProcessEnvironment(env);
        tool.start(m_tool, QStringList{"print", "--done"} + m_pos);
        QVERIFY(tool.waitForStarted());
        // The offices seen while the batch runs, with the nice value each had.
        std::map<qint64, int> offices;
        while (tool.state() == QProcess::Running) {
            for (qint64 pid : processesNaming(QFile::encodeName(m_tmp)))
                if (commandLineOf(pid).contains("soffice"))
                    offices.emplace(pid, niceOf(pid));
            tool.waitForFinished(20);
        }
        const QString out = QString::fromUtf8(tool.readAllStandardOutput() +
                                              tool.readAllStandardError());
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.exitCode() == 0, qPrintable(out));

        // Three at most, as the setting says; fewer on a machine of fewer cores.
        const int expected = OfficePool::officesFor(kPOs, OfficePool::thisMachine(), 3);
        QVERIFY2(int(offices.size()) >= expected,
                 qPrintable(QStringLiteral("%1 of %2").arg(offices.size()).arg(expected)));
        errno = 0;
        const int own = getpriority(PRIO_PROCESS, 0);
        for (const auto& [pid, nice] : offices)
            QVERIFY2(nice >= std::min(own + 10, 19), qPrintable(QString::number(nice)));
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(QFile::encodeName(m_tmp)).isEmpty(), 10000);
        QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        QVERIFY(CupsPdfOutput::waitForQueue(kQueue, 120000));
        for (const QString& po : m_pos)
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
        // The ids CUPS gave the jobs, in the order it took them, against the POs the
        // tool's history names for each.
        QProcess history;
        history.setProcessEnvironment(env);
        history.start(m_tool, {"history", "--json"});
        QVERIFY(history.waitForFinished(30000));
        std::map<int, QString> byJob;
        for (const QByteArray& line : history.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("job").toInt() > before)
                byJob[o.value("job").toInt()] = o.value("po").toString();
        }
        QCOMPARE(int(byJob.size()), kPOs);
        // Other tests may print on the queue meanwhile: each of ours is one CUPS has.
        const std::map<int, QString> queued = jobs();
        QStringList inJobOrder;
        for (const auto& [job, po] : byJob) {
            QVERIFY2(queued.count(job), qPrintable(QString::number(job)));
            inJobOrder << po;
        }
        QCOMPARE(inJobOrder, m_pos);
        // Each sheet holds its own PO, whichever office made it.
        const std::unique_ptr<UnoOffice> checker = MakeUnoOffice();
        for (int i = 0; i < kPOs; ++i)
            QCOMPARE(sheetProblem(*checker, m_fx->folder() + "/" + m_pos[i] + ".xls", m_pos[i],
                                  pageCountFor(linesOf(i))),
                     QString());
        checker->shutdown();
    }
};

// The first argument is the tool; the rest go to the test framework.
int main(int argc, char** argv) {
    return RunWithTool<BatchOfficesTest>(argc, argv, __FILE__);
}
#include "tst_BatchOffices.moc"
