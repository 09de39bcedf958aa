/*
 * Checks how one INI entry is written and recognised, against exact bytes and against what
 * QSettings reads back. Table rows give a file's text before and after a write, texts whose empty
 * value is or is not quoted, and targets that must refuse the write. The tests share one path in
 * one temporary folder, which init() clears before each row, so no row sees another's file.
 * freshEntries() serves the tests as their reader and is also the reader handed to IniEditor.
 */
#include "SettingsFixture.h"
#include "shell/IniEditor.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file as QSettings reads it now: through a copy, since QSettings answers from what
// it parsed of a file before while size and time look unchanged.
QMap<QString, QVariant> freshEntries(const QString& file) {
    QTemporaryDir copyDir;
    const QString copy = copyDir.path() + QStringLiteral("/copy.ini");
    if (!QFile::copy(file, copy))
        return {};
    return IniEntries(copy);
}

} // namespace

// The editor of one entry of an INI file, on files of its own: what it writes is what
// QSettings then reads, and nothing else of the file changes.
class IniEditorTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString file() const { return m_dir.path() + QStringLiteral("/settings.ini"); }
    // System makes Qt list named pipes and Hidden shows dot files, so both the pipe of the FIFO
    // row and a leftover hidden temporary file would be seen.
    QStringList folderEntries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    // Qt Test runs this before each data row. remove() unlinks a file or a pipe but not a folder,
    // so what the folder row leaves needs the second call. The results are ignored because either
    // call may find nothing to delete.
    void init() {
        QFile::remove(file());
        QDir(file()).removeRecursively();
    }

    void writeChangesOneLineAndAgreesWithQSettings_data() {
        QTest::addColumn<QByteArray>("before"); // null: no file yet
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no file yet") << QByteArray() << "SERVER"
                                     << "NAME"
                                     << "db1" << false << QByteArray("[SERVER]\nNAME=db1\n");
        QTest::newRow("replaced, the comment after it kept")
            << QByteArray("[SERVER]\nNAME=db1   ; the main one\n") << "SERVER"
            << "NAME"
            << "db2" << false << QByteArray("[SERVER]\nNAME=db2   ; the main one\n");
        // The outer blanks and the ; need quotes to survive reading, so quotes appear although the
        // quoted column is false: the value asks for them, not the flag.
        QTest::newRow("a value QSettings quotes")
            << QByteArray("[DIRSET]\nPOPATH=/po\n") << "DIRSET"
            << "POPATH"
            << "  /srv/a;b  " << false << QByteArray("[DIRSET]\nPOPATH=\"  /srv/a;b  \"\n");
        QTest::newRow("added in its section, before the next")
            << QByteArray("[S]\nA=1\n\n[T]\nB=2\n") << "S"
            << "C"
            << "3" << false << QByteArray("[S]\nA=1\nC=3\n\n[T]\nB=2\n");
        // %20 is a blank and %3D an equals sign. The plain names must match the escaped ones, or a
        // second entry would be added beside the old one.
        QTest::newRow("names QSettings escapes, replaced in place")
            << QByteArray("[MY%20SECTION]\nKEY%3D1=old\n") << "MY SECTION"
            << "KEY=1"
            << "new" << false << QByteArray("[MY%20SECTION]\nKEY%3D1=new\n");
        QTest::newRow("a Japanese key")
            << QByteArray("[G]\n%U65E5%U672C=old\nX=1\n") << "G"
            << "日本"
            << "値" << false << QByteArray("[G]\n%U65E5%U672C=値\nX=1\n");
        QTest::newRow("quoted empty over a value")
            << QByteArray("[PRINTER]\nDEFPRINTER=Laser\n") << "PRINTER"
            << "DEFPRINTER"
            << "" << true << QByteArray("[PRINTER]\nDEFPRINTER=\"\"\n");
        QTest::newRow("bare empty over a quoted empty")
            << QByteArray("[PRINTER]\nDEFPRINTER=\"\"\n") << "PRINTER"
            << "DEFPRINTER"
            << "" << false << QByteArray("[PRINTER]\nDEFPRINTER=\n");
        QTest::newRow("a quoted empty in a new section, Windows line ends")
            << QByteArray("[S]\r\nA=1\r\n") << "T"
            << "B"
            << "" << true << QByteArray("[S]\r\nA=1\r\n\r\n[T]\r\nB=\"\"\r\n");
        // QSettings reads P/K as b, from the second [P]. Changing K=a instead would leave b as the
        // value read.
        QTest::newRow("repeated section: the line QSettings reads changes")
            << QByteArray("[P]\nK=a\n[Q]\nX=1\n[P]\nK=b\n") << "P"
            << "K"
            << "" << true << QByteArray("[P]\nK=a\n[Q]\nX=1\n[P]\nK=\"\"\n");
        // The quoted value holds a real line break, so two lines of the file give way to A=z;
        // replacing the first alone would leave y" behind.
        QTest::newRow("a quoted value over two lines, replaced whole")
            << QByteArray("[S]\nA=\"x\ny\"\nB=1\n") << "S"
            << "A"
            << "z" << false << QByteArray("[S]\nA=z\nB=1\n");
        // The backslash joins the next line to A's value, so "two" is not an entry of its own, and
        // B is still found after it.
        QTest::newRow("a line continued by a backslash stays")
            << QByteArray("[S]\nA=one\\\ntwo\nB=1\n") << "S"
            << "B"
            << "2" << false << QByteArray("[S]\nA=one\\\ntwo\nB=2\n");
    }

    void writeChangesOneLineAndAgreesWithQSettings() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, quoted);
        QFETCH(QByteArray, after);
        QMap<QString, QVariant> expected;
        if (!before.isNull()) {
            QVERIFY(writeFileBytes(file(), before));
            expected = freshEntries(file());
        }
        // insert() replaces a value already there, so expected is what QSettings read before, with
        // this one entry changed or added. Another entry lost or altered by the write fails the
        // comparison below.
        expected.insert(section + QLatin1Char('/') + key, value);

        const Status written = IniEditor(file(), section, key, freshEntries).write(value, quoted);
        QVERIFY2(written.isOk(), qPrintable(written.description()));
        QCOMPARE(fileBytes(file()), after);
        QCOMPARE(freshEntries(file()), expected);
        // The flag matters for an empty value alone: DEFPRINTER="" must be recognised, while the
        // path that is quoted for its blanks must not.
        QCOMPARE(IniHoldsQuotedEmpty(after, section, key), quoted && value.isEmpty());
        // writeFileBytes() creates the file with the mode the umask allows, so owner-only access
        // has to come from the write, for new and existing files alike.
        QCOMPARE(fileMode(file()), 0600);
        // Nothing of the write's own is left beside the file.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("settings.ini")});
    }

    void quotedEmptyIsTheTextThatTellsItApart_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("quotedEmpty");
        QTest::newRow("quoted empty") << QByteArray("[S]\nK=\"\"\n") << "S"
                                      << "K" << true;
        QTest::newRow("blanks and a comment around it")
            << QByteArray("[S]\nK = \"\"   ; none\n") << "S"
            << "K" << true;
        QTest::newRow("Windows line ends") << QByteArray("[S]\r\nK=\"\"\r\n") << "S"
                                           << "K" << true;
        QTest::newRow("bare empty") << QByteArray("[S]\nK=\n") << "S"
                                    << "K" << false;
        QTest::newRow("a quoted blank is a value") << QByteArray("[S]\nK=\" \"\n") << "S"
                                                   << "K" << false;
        QTest::newRow("another section's") << QByteArray("[T]\nK=\"\"\n") << "S"
                                           << "K" << false;
        QTest::newRow("another key's") << QByteArray("[S]\nK2=\"\"\n") << "S"
                                       << "K" << false;
        QTest::newRow("a comment line") << QByteArray("; K=\"\"\n[S]\nK=1\n") << "S"
                                        << "K" << false;
        // Both lines belong to S/K although the section is opened twice. The later K=x decides, so
        // the earlier quotes count for nothing.
        QTest::newRow("the last line of the key wins: a value")
            << QByteArray("[S]\nK=\"\"\n[S]\nK=x\n") << "S"
            << "K" << false;
        QTest::newRow("the last line of the key wins: quoted empty")
            << QByteArray("[S]\nK=x\n[T]\nY=1\n[S]\nK=\"\"\n") << "S"
            << "K" << true;
        QTest::newRow("escaped names") << QByteArray("[MY%20S]\nK%3D1=\"\"\n") << "MY S"
                                       << "K=1" << true;
    }

    void quotedEmptyIsTheTextThatTellsItApart() {
        QFETCH(QByteArray, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, quotedEmpty);
        QCOMPARE(IniHoldsQuotedEmpty(text, section, key), quotedEmpty);
        // Whatever the text, QSettings reads the same empty text for both forms.
        QVERIFY(writeFileBytes(file(), text));
        if (quotedEmpty)
            QCOMPARE(freshEntries(file()).value(section + QLatin1Char('/') + key),
                     QVariant(QString()));
    }

    void writeThatCannotBeMadeChangesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a quote left open") << "open-quote"
                                           << "3行目を読み取れない";
        QTest::newRow("the file is a folder") << "folder"
                                              << "がフォルダーになっています";
        // Opening a pipe plainly for reading waits for a writer, so a refusal that came after such
        // an open would hang the test.
        QTest::newRow("the file is a named pipe") << "fifo"
                                                  << "が名前付きパイプ（FIFO）になっています";
        QTest::newRow("a read-only file") << "read-only"
                                          << "書き込みが許可されていません";
    }

    void writeThatCannotBeMadeChangesNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QByteArray before("[S]\nA=1\nB=\"open\n");
        if (kind == "open-quote") {
            QVERIFY(writeFileBytes(file(), before));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(file()));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        } else {
            QVERIFY(writeFileBytes(file(), "[S]\nA=1\n"));
            // This is mode 0404: the other account can read the file too, so what fails is writing
            // and not reading. The folder stays writable for its owner, where swapping in a new
            // file by rename would succeed, so the file's own mode has to be respected.
            QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadOther));
            // Where the account of the run can get at it.
            QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        }
        // The outcome is turned into text because the child process of asAccountModesStop() hands
        // back text and nothing else. A success gives a text without a number, which fails the
        // first check.
        const auto write = [this] {
            const Status written = IniEditor(file(), "T", "K", freshEntries).write("v");
            return written.isOk() ? QStringLiteral("<written>")
                                  : QString::number(written.number()) + QLatin1Char(' ') +
                                        written.description();
        };
        // File modes do not stop root, so the read-only row needs an account they bind; the other
        // rows are refused whoever runs them.
        const Logged refused = kind == "read-only" ? asAccountModesStop(write) : logged(write);
        QVERIFY2(refused.value.startsWith(QString::number(ErrorCode::SettingsWrite) + ' '),
                 qPrintable(refused.value));
        QVERIFY2(refused.value.contains(said), qPrintable(refused.value));
        QVERIFY(refused.value.endsWith(QStringLiteral("設定ファイルは変更していません。")));
        if (kind == "open-quote")
            QCOMPARE(fileBytes(file()), before);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("settings.ini")});
    }
};

QTEST_GUILESS_MAIN(IniEditorTest)
#include "tst_IniEditor.moc"
