/*
 * Feeds PO numbers to SheetFileName::check and compares the answer with the table, which holds
 * accepted and refused numbers side by side. For a refusal the slot also checks the error number
 * and that the message itself can be shown without control characters.
 */
#include "sheet/SheetFileName.h"

#include <QTest>

class SheetFileNameTest : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatIsNoPlainFileName_data() {
        QTest::addColumn<QString>("po");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "PO-2004-0001" << true;
        QTest::newRow("japanese") << "発注２００４／１"
                                  << true; // full-width solidus is a letter here
        QTest::newRow("inner blank") << "PO 1" << true;
        // Trailing blanks, as a fixed-width column pads them, are accepted and not treated as an
        // error.
        QTest::newRow("padded char column") << "PO1     " << true;
        QTest::newRow("leading dot") << ".PO1" << true;
        QTest::newRow("quote and semicolon") << "PO'1;--" << true;
        // The limit is 255 bytes for the whole file name: 251 one-byte characters plus the four of
        // ".xls" just reach it, and 252 are one too many.
        QTest::newRow("longest") << QString(251, 'x') << true;
        // Length counts in UTF-8 bytes, not characters. This character takes three, so 83 of them
        // give 249 and 253 with the extension; 84 give 252 and 256, which is refused.
        QTest::newRow("longest in UTF-8 bytes") << QString(83, QChar(0x767A)) << true; // 249 bytes
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("climbing") << "../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("star") << "PO*" << false;
        QTest::newRow("question mark") << "PO?" << false;
        QTest::newRow("colon") << "C:PO" << false;
        QTest::newRow("double quote") << "PO\"1" << false;
        QTest::newRow("less than") << "PO<1" << false;
        QTest::newRow("greater than") << "PO>1" << false;
        QTest::newRow("pipe") << "PO|1" << false;
        QTest::newRow("newline") << "PO\n1" << false;
        QTest::newRow("tab") << "PO\t1" << false;
        // Joined from pieces because a plain C string literal would end at the NUL and test only
        // "PO".
        QTest::newRow("nul") << QString("PO") + QChar(0) + "1" << false;
        QTest::newRow("delete") << QString("PO") + QChar(0x7f) << false;
        QTest::newRow("C1 control") << QString("PO") + QChar(0x85) << false;
        // Half of a surrogate pair is no character and has no valid UTF-8 form, so it cannot be
        // written faithfully into a file name.
        QTest::newRow("lone surrogate") << QString("PO") + QChar(0xD800) << false;
        QTest::newRow("300 characters") << QString(300, 'x') << false;
        QTest::newRow("one byte too long") << QString(252, 'x') << false;
        QTest::newRow("too long in UTF-8 bytes") << QString(84, QChar(0x767A)) << false; // 252+4
    }
    void refusesWhatIsNoPlainFileName() {
        QFETCH(QString, po);
        QFETCH(bool, accepted);
        const Status s = SheetFileName::check(po);
        QCOMPARE(s.isOk(), accepted);
        if (!accepted) {
            QCOMPARE(s.number(), ErrorCode::UnsafePONumber);
            QVERIFY(s.description().contains("PO番号"));
            // The message shows control characters visibly, never raw.
            for (QChar c : s.description())
                QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f);
        }
    }
};

QTEST_GUILESS_MAIN(SheetFileNameTest)
#include "tst_SheetFileName.moc"
