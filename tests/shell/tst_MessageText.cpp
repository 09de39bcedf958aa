/*
 * Checks that control and invisible formatting characters come out as readable U+XXXX text. One
 * table serves both Displayed, for a single value, and DisplayedMessage, which lets line breaks
 * through. DisplayedWriter does the same for UTF-8 bytes on their way to a device, where a
 * character may arrive in two pieces.
 */
#include "shell/MessageText.h"

#include <QBuffer>
#include <QTest>
#include <QTextStream>

// Values as messages show them: nothing in them may steer a terminal or a box.
class MessageTextTest : public QObject {
    Q_OBJECT

private slots:
    void steeringCharactersAreWrittenAsCodePoints_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // Only the ESC is replaced; "[2J" stays as plain text, which a terminal no longer obeys.
        QTest::newRow("screen clear") << QStringLiteral("\x1b[2J\x1b[HOK") << "U+001B[2JU+001B[HOK";
        QTest::newRow("title set, bell") << QStringLiteral("\x1b]0;OK\x07") << "U+001B]0;OKU+0007";
        // The length of 9 is given because the NUL would otherwise end the text after "a".
        QTest::newRow("NUL, tab, CR, LF")
            << QString::fromUtf16(u"a\0b\tc\rd\ne", 9) << "aU+0000bU+0009cU+000DdU+000Ae";
        // U+009B does the work of ESC and "[" in one character, so looking for ESC alone would
        // miss it.
        QTest::newRow("DEL and C1 CSI")
            << QStringLiteral("1\x7f\u009b2J\u0085") << "1U+007FU+009B2JU+0085";
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("12\u2028OK\u2029") << "12U+2028OKU+2029";
        QTest::newRow("bidi override") << QStringLiteral("PO-\u202e1234") << "PO-U+202E1234";
        QTest::newRow("bidi isolates and marks")
            << QStringLiteral("\u2066a\u2069\u200e\u200f\u061c\u202a\u202c")
            << "U+2066aU+2069U+200EU+200FU+061CU+202AU+202C";
        QTest::newRow("unpaired surrogate")
            << QString(QChar(0xd800)) + QStringLiteral("x") << "U+D800x";
        // The emoji is a valid surrogate pair and must not be taken for two unpaired halves.
        QTest::newRow("Japanese, CJK and emoji as they are")
            << QStringLiteral("発注書 ｶﾅ 綿\U0001F600 €")
            << QStringLiteral("発注書 ｶﾅ 綿\U0001F600 €");
        QTest::newRow("plain") << "P-001 O'Brien; DROP"
                               << "P-001 O'Brien; DROP";
    }
    void steeringCharactersAreWrittenAsCodePoints() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(Displayed(value), shown);
        // A message keeps its line breaks and nothing else.
        QString message = shown;
        // The expected message comes from the table: "U+000Dd U+000Ae" without the space becomes
        // "U+000Dd", a real line break and "e", the CR staying escaped.
        message.replace(QStringLiteral("U+000A"), QStringLiteral("\n"));
        QCOMPARE(DisplayedMessage(value + QLatin1Char('\n') + value),
                 message + QLatin1Char('\n') + message);
    }

    // The command line's error output: text written in pieces, a character split
    // between two writes, comes out whole and escaped.
    void writerEscapesWhatPassesThrough() {
        QBuffer target;
        QVERIFY(target.open(QIODevice::WriteOnly));
        DisplayedWriter writer(&target);
        const QByteArray text = QStringLiteral("発注\x1b[2J\u202eOK\n次の行\u2028").toUtf8();
        // The first two characters take three bytes each, so cuts at 1 and 4 fall inside them; 9
        // falls within the escape sequence, before its "J".
        for (int cut : {1, 4, 9}) {
            target.buffer().clear();
            // Clearing leaves the position at the old end, where the next write would start.
            target.seek(0);
            // The count is of bytes taken in, not of the longer text put out, and includes bytes
            // held back.
            QCOMPARE(writer.write(text.left(cut)), qint64(cut));
            QCOMPARE(writer.write(text.mid(cut)), qint64(text.size() - cut));
            QCOMPARE(QString::fromUtf8(target.buffer()),
                     QStringLiteral("発注U+001B[2JU+202EOK\n次の行U+2028"));
        }
        target.buffer().clear();
        target.seek(0);
        {
            // The stream flushes when this block ends, before the comparison.
            QTextStream err(&writer);
            err << QStringLiteral("エラー番号: 9006\n値「\x07\x1b[1m」") << '\n';
        }
        QCOMPARE(QString::fromUtf8(target.buffer()),
                 QStringLiteral("エラー番号: 9006\n値「U+0007U+001B[1m」\n"));
    }
};

QTEST_GUILESS_MAIN(MessageTextTest)
#include "tst_MessageText.moc"
