#include "FaultFixture.h"
#include "app/ToolPrinting.h"
#include "detail/POFrm.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace OfficeTestSupport;

// Control codes stored in the database (in a quantity, a coded column, a PO number)
// reach the user only as U+XXXX: in the real message boxes of the result list and
// the detail window, and on the real executable's error output.
class ControlCharactersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;

    // The text of the next message box, answered with OK; empty when none came up.
    // Polled, never waited for: the print's event pump runs timers too.
    static QString nextBox(const std::function<void()>& action) {
        QString text;
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                seen = true;
                poll.stop();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start();
        action();
        if (!QTest::qWaitFor([&] { return seen; }, 30000))
            return {};
        return text;
    }

    // The raw character, in any form a terminal or a box would act on.
    static QString rawIn(const QString& text, const QByteArray& bytes, const QString& value) {
        for (const QChar c : value) {
            const ushort u = c.unicode();
            const bool steers = u < 0x20 || u == 0x2028 || u == 0x202e;
            if (steers && (text.contains(c) || bytes.contains(QString(c).toUtf8())))
                return QStringLiteral("U+%1 raw").arg(u, 4, 16, QLatin1Char('0'));
        }
        return {};
    }

private slots:
    void initTestCase() {
        // The tool reads the settings of its own name from this isolated store.
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo"));
    }
    void cleanupTestCase() {
        DefaultInstance<POFrm>::unload();
        DefaultInstance<POListFrm>::unload();
        SharedOffice().shutdown();
    }
    void init() { m_fx->clearPOs(); }

    void storedControlCodesAreShownEscaped_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("code");  // the control code stored
        QTest::addColumn<QString>("shown"); // as the messages must show it
        const QList<std::pair<const char*, std::pair<QString, QString>>> codes = {
            {"ESC sequence", {QStringLiteral("\x1b[2J\x1b[1;1HOK"), "U+001B[2JU+001B[1;1HOK"}},
            {"BEL", {QStringLiteral("\x07"), "U+0007"}},
            {"line separator", {QStringLiteral("\u2028OK"), "U+2028OK"}},
            {"bidi override", {QStringLiteral("\u202eKO"), "U+202EKO"}},
        };
        for (const char* where : {"quantity", "coded column", "PO number"})
            for (const auto& [name, code] : codes)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(where, name)))
                    << where << code.first << code.second;
    }
    void storedControlCodesAreShownEscaped() {
        QFETCH(QString, where);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        const QString bad = "1" + code + "2";
        QString po = QStringLiteral("CC1");
        QVariantMap header{{"得意先CD", "C9"}, {"得意先名", "客"}};
        if (where == "PO number") {
            po = "CC" + code + "1";
            // A PO number a file may carry (the bidi one) still fails, on its column.
            header["運賃請求"] = "x";
        }
        if (where == "coded column")
            header["運賃請求"] = bad;
        m_fx->addPO(po, 2, header);
        if (where == "quantity")
            m_fx->db().exec("UPDATE TBL_PO_M SET 数量 = ? WHERE PO行 = 2", {bad});

        // `tavlo print`, the real executable: its error output as the terminal gets it.
        QProcess tool;
        tool.start(QStringLiteral(TAVLO_TOOL), {"print", "--done", "--save-only", po});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        const QByteArray errBytes = tool.readAllStandardError();
        const QString err = QString::fromUtf8(errBytes);
        QVERIFY2(err.contains(shown), qPrintable(err));
        const QString rawErr = rawIn(err, errBytes, code);
        QVERIFY2(rawErr.isEmpty(), qPrintable(rawErr + ": " + err));

        // The result list's print: the real failure box.
        POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
        list.DataSearch("C9", "客", QString(), QString());
        QCOMPARE(list.rowStore()->text(0, RowStore::ColPONumber), po);
        list.rowStore()->setTicked(0, RowStore::ColPrint, true);
        list.rowStore()->setTicked(0, RowStore::ColDone, true);
        auto* print = list.findChild<QPushButton*>("CmdPrint");
        const QString box = nextBox([&] { print->click(); });
        QVERIFY2(box.contains(shown), qPrintable(box));
        // Refused as a file name, or on the column that holds no number.
        const bool unsafe = where == "PO number" && !code.startsWith(QChar(0x202e));
        QVERIFY2(box.contains(QString::number(unsafe ? ErrorCode::UnsafePONumber
                                                     : ErrorCode::CodeNotNumeric)),
                 qPrintable(box));
        const QString rawBox = rawIn(box, {}, code);
        QVERIFY2(rawBox.isEmpty(), qPrintable(rawBox + ": " + box));
        QCOMPARE(FaultFixture::flag(po), QStringLiteral("0"));

        // The detail window names a coded value it cannot turn into words.
        if (where == "coded column") {
            const QString loaded = nextBox(
                [&] { DefaultInstance<POFrm>::show(ToolPrinting().parts).GetPOContents(po); });
            QVERIFY2(loaded.contains(shown), qPrintable(loaded));
            const QString rawLoaded = rawIn(loaded, {}, code);
            QVERIFY2(rawLoaded.isEmpty(), qPrintable(rawLoaded + ": " + loaded));
            DefaultInstance<POFrm>::unload();
        }
    }
};

QTEST_MAIN(ControlCharactersTest)
#include "tst_ControlCharacters.moc"
