/*
 * Runs PrintHistory on real files in a temporary folder, with XDG_STATE_HOME leading each test to
 * a state folder of its own. Records go in through append or lineFor and come back through a plain
 * JSON parser, which keeps the check apart from the class's own reader, or through read and
 * PrintRecordsOf. Whether a write failure was already told is remembered per process, so it is
 * reset before each test. The executable also serves as its own writer process: main looks for the
 * child argument before QTest sees the command line. Cases that need mounts or another user's
 * files run only as root.
 */
#include "TimeZoneScope.h"
#include "print/PrintHistory.h"
#include "print/PrintRecords.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The child processes of the concurrency test append count lines tagged with tag.
constexpr const char* kChildArgument = "--append-as-child";

// The 3000 kanji take 9000 bytes in UTF-8 and the letters 3000 more, so a line is about 12 kB and
// spans several pages. Tag and number stand at both ends, so a line that was cut or mixed with
// another cannot match.
QString longMessage(const QString& tag, int i) {
    return QStringLiteral("%1-%2:").arg(tag).arg(i) + QString(3000, QChar(u'漢')) +
           QStringLiteral("|") + QString(3000, QChar(u'a')) +
           QStringLiteral(":%1-%2").arg(tag).arg(i);
}

// The error number doubles as the sequence number that the parent checks. A failed write is
// reported only once per process, so the child has to stop at the first one; later calls would
// look like successes.
int appendAsChild(const QString& tag, int count) {
    PrintHistory history;
    for (int i = 0; i < count; ++i) {
        PrintRecord r;
        r.poNumber = tag;
        r.error = Error{i, longMessage(tag, i)};
        if (!history.append(r))
            return 1;
    }
    return 0;
}

// A file that cannot be opened gives a marker instead of an empty array, so it cannot pass for an
// empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held. Closing on return flushes the buffer, so the bytes are there
// for the next reader.
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Uses lstat so that a link is judged itself and not its target. The mask drops the file type, and
// 0 on failure matches none of the modes expected here.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// True only for a program that started, ended by itself within 60 seconds and returned 0. Error
// output is merged in, so that the caller can show why a mount failed.
bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// sha256sum's answer, so that the tool's hash is checked against another program.
QString sha256sum(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    p.waitForFinished(30000);
    // The tool prints the hash, then blanks and the name, so the part before the first blank is
    // the hash. If the tool is missing the result is empty and the comparison fails.
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

QString userName() {
    // Asks for the effective user, which is the one that owns the files this process creates.
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The lines of a history file, each parsed.
QVector<QJsonObject> parsedLines(const QString& path, QStringList* problems = nullptr) {
    QVector<QJsonObject> out;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Splitting at line breaks leaves an empty last piece after a final break, and only that
        // piece is ignored. An empty line anywhere else is reported as a problem.
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        QJsonParseError e{};
        const auto doc = QJsonDocument::fromJson(lines[i], &e);
        if (e.error != QJsonParseError::NoError || !doc.isObject()) {
            // A bad line is left out of the result in either case, so a caller that passes no list
            // sees only a smaller count.
            if (problems)
                *problems << QStringLiteral("line %1: %2").arg(i + 1).arg(e.errorString());
            continue;
        }
        out << doc.object();
    }
    return out;
}

} // namespace

// The history as the user's own file: every field of every kind of record read back by
// a JSON parser, the file's and folder's modes, what it refuses to write through, two
// processes appending at once, and the failure told once.
class PrintHistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_state; // $XDG_STATE_HOME of each test
    // Lies inside m_dir, so whatever is mounted here has to be gone before the temporary folder
    // can be removed.
    QString m_mount;

    QString historyFile() const { return m_state + QStringLiteral("/tavlo/history.jsonl"); }
    QString sheet(const QString& name, const QByteArray& bytes) const {
        const QString path = m_dir.filePath(name);
        write(path, bytes);
        return path;
    }
    static bool isRoot() { return ::geteuid() == 0; }
    // Loops because mounts can be stacked on one path. A mount that is still busy is detached
    // lazily, and a path that is no mount point ends the loop at once.
    void unmount() {
        while (run(QStringLiteral("mountpoint"), {QStringLiteral("-q"), m_mount}))
            if (!run(QStringLiteral("umount"), {m_mount}))
                run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
    }
    // QTest calls this for every data row as well, so each row gets a path that does not exist
    // yet. The extra level "deeper" leaves two folders for the history to create above its own.
    void init() {
        static int serial = 0;
        m_state = m_dir.filePath(QStringLiteral("state-%1/deeper").arg(++serial));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
        PrintHistory::resetReportedForTesting();
    }
    // Runs after a failed or skipped test too, where a check returned before the test could
    // unmount by itself.
    void cleanup() { unmount(); }

    void placeFollowsXdgStateHome() {
        QCOMPARE(PrintHistory().filePath(), historyFile());
        // The base directory rules ignore a relative or empty path.
        const QByteArray home = qgetenv("HOME");
        // Both values must lead to the default below the home folder. The changed variable does no
        // harm later, since init sets it again.
        for (const char* relative : {"relative/state", ""}) {
            qputenv("XDG_STATE_HOME", relative);
            QCOMPARE(PrintHistory().filePath(),
                     QDir::homePath() + QStringLiteral("/.local/state/tavlo/history.jsonl"));
        }
    }

    void recordReadsBackWithExactFields_data() {
        // The columns give both the record to build and the line expected from it; -1, 0 and ""
        // stand for a job, an error and a skip that are not there.
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("job"); // -1: none
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<qint64>("errorNumber"); // 0: none
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QStringList>("messageHas");
        QTest::addColumn<QString>("skipped"); // "": not skipped; as the field holds it
        QTest::newRow("printed, PDF kept and marked")
            << true << "TavloPDF" << 42 << true << true << qint64(0) << ""
            << QStringList{"シートを保存しました", "「TavloPDF」に印刷しました（ジョブ 42）",
                           "PDFを保存しました", "抽出済みにしました"}
            << "";
        QTest::newRow("saved, no printer configured")
            << true << "" << -1 << false << false << qint64(0) << ""
            << QStringList{"シートを保存しました"} << "";
        QTest::newRow("print failed after the save")
            << true << "" << -1 << false << false << qint64(9105)
            << "プリンター「TavloGone」がありません。"
            << QStringList{"シートを保存しました",
                           "エラー 9105: プリンター「TavloGone」がありません。"}
            << "";
        // The line break and the tab in the error text must reach the message as U+000A and
        // U+0009, so that one record stays readable as one line even after JSON decoding.
        QTest::newRow("mark failed after the print")
            << true << "TavloPDF" << 7 << false << false << qint64(9004)
            << "データベースに接続できません。\n行2\tタブ"
            << QStringList{"（ジョブ 7）",
                           "エラー 9004: データベースに接続できません。U+000A行2U+0009タブ"}
            << "";
        QTest::newRow("failed before any sheet was saved")
            << false << "" << -1 << false << false << qint64(9102) << "シートフォルダがありません。"
            << QStringList{"エラー 9102: シートフォルダがありません。"} << "";
        QTest::newRow("only marked") << false << "" << -1 << false << true << qint64(0) << ""
                                     << QStringList{"抽出済みにしました"} << "";
        // A run that marks leaves alone a PO another run holds, and one found extracted.
        QTest::newRow("held by another run")
            << false << "" << -1 << false << false << qint64(0) << ""
            << QStringList{"他の端末で印刷中のため、30 秒待って飛ばしました"} << "held";
        QTest::newRow("found extracted")
            << false << "" << -1 << false << false << qint64(0) << ""
            << QStringList{"既に抽出済みになっていたため、印刷も抽出もしていません"} << "extracted";
    }
    void recordReadsBackWithExactFields() {
        QFETCH(bool, saved);
        QFETCH(QString, queue);
        QFETCH(int, job);
        QFETCH(bool, pdf);
        QFETCH(bool, marked);
        QFETCH(qint64, errorNumber);
        QFETCH(QString, errorText);
        QFETCH(QStringList, messageHas);
        QFETCH(QString, skipped);

        PrintRecord r;
        r.poNumber = QStringLiteral("PO-履歴 1");
        // The length 14 is given because the text holds a zero byte, where a plain C string would
        // end: 12 characters and 2 raw bytes. Repeated 1000 times that is 14000 bytes to hash.
        if (saved)
            r.savedSheet = sheet(QStringLiteral("PO-履歴 1.xls"),
                                 QByteArray("sheet bytes \x00\xff", 14).repeated(1000));
        r.printerQueue = queue;
        if (job >= 0)
            r.jobId = job;
        if (pdf)
            r.pdfPath = m_dir.filePath(QStringLiteral("PO-履歴 1.pdf"));
        r.marked = marked;
        if (errorNumber)
            r.error = Error{errorNumber, errorText};
        if (skipped == QLatin1String("held")) {
            r.skipped = PrintReport::Skip::HeldElsewhere;
            r.waitedSeconds = 30;
        } else if (skipped == QLatin1String("extracted")) {
            r.skipped = PrintReport::Skip::AlreadyExtracted;
        }

        // The stored time has whole seconds, so it can lie before the moment of the call: an
        // append at 10.9 s is written as 10, which passes only because the lower limit is moved
        // back to 9.9.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(PrintHistory().append(r));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QStringList problems;
        const auto lines = parsedLines(historyFile(), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QCOMPARE(lines.size(), 1);
        const QJsonObject o = lines.first();
        // QJsonObject returns its keys sorted, so this checks which fields exist and nothing about
        // their order in the file.
        QCOMPARE(o.keys(), (QStringList{"file", "host", "job", "marked", "message", "pdf", "po",
                                        "printer", "result", "sha256", "skipped", "time", "user"}));
        // Stored in the documented order, for a person reading the file.
        const QByteArray raw = readAll(historyFile());
        QVERIFY(raw.startsWith("{\"time\":\""));
        QVERIFY(raw.endsWith("}\n"));
        // Each search starts where the previous key was found, so a key that is missing (-1) or
        // comes too early fails. The first key is at 1, just after the brace, and so passes the
        // start value 0.
        qsizetype at = 0;
        for (const char* key : {"time", "user", "host", "po", "file", "sha256", "printer", "job",
                                "pdf", "marked", "skipped", "result", "message"}) {
            const qsizetype next = raw.indexOf("\"" + QByteArray(key) + "\":", at);
            QVERIFY2(next > at, key);
            at = next;
        }

        // The pattern demands seconds without fractions and a numeric offset with a colon; a Z for
        // UTC would not match.
        const QString time = o["time"].toString();
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$")
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
        const QDateTime when = QDateTime::fromString(time, Qt::ISODate);
        QVERIFY(when >= before && when <= after);
        QCOMPARE(o["user"].toString(), userName());
        QCOMPARE(o["host"].toString(), QSysInfo::machineHostName());
        QCOMPARE(o["po"].toString(), r.poNumber);
        // toString gives an empty string for null as well, so the type is checked separately. File
        // and printer are strings even when empty, while hash, job, PDF and skip are null when
        // there is none.
        QVERIFY(o["file"].isString());
        QCOMPARE(o["file"].toString(), r.savedSheet);
        if (saved) {
            QVERIFY(o["sha256"].isString());
            QCOMPARE(o["sha256"].toString(), sha256sum(r.savedSheet));
        } else {
            QVERIFY(o["sha256"].isNull());
        }
        QVERIFY(o["printer"].isString());
        QCOMPARE(o["printer"].toString(), queue);
        if (job >= 0) {
            QVERIFY(o["job"].isDouble());
            QCOMPARE(o["job"].toInt(), job);
        } else {
            QVERIFY(o["job"].isNull());
        }
        if (pdf)
            QCOMPARE(o["pdf"].toString(), r.pdfPath);
        else
            QVERIFY(o["pdf"].isNull());
        QVERIFY(o["marked"].isBool());
        QCOMPARE(o["marked"].toBool(), marked);
        if (skipped.isEmpty())
            QVERIFY(o["skipped"].isNull());
        else
            QCOMPARE(o["skipped"].toString(), skipped);
        QVERIFY(o["result"].isString());
        // The result is text in both cases: "ok", or the error number in digits such as "9105".
        QCOMPARE(o["result"].toString(),
                 errorNumber ? QString::number(errorNumber) : QStringLiteral("ok"));
        const QString message = o["message"].toString();
        for (const QString& part : messageHas)
            QVERIFY2(message.contains(part), qPrintable(message));
        // Checks the decoded message, because in the raw line JSON would have escaped a control
        // character anyway.
        for (const QChar c : message)
            QVERIFY2(c.unicode() >= 0x20, qPrintable(message));
    }

    // A mark taken back from the list: a line of its own, with who and when like any,
    // whose unmarked field (after marked) is the only one a print's line lacks, and
    // which the PO's records read back newest first.
    void aMarkTakenBackIsALineOfItsOwn() {
        PrintRecord printed;
        printed.poNumber = QStringLiteral("P1");
        printed.marked = true;
        PrintRecord unmarked;
        unmarked.poNumber = QStringLiteral("P1");
        unmarked.unmarked = true;
        QVERIFY(PrintHistory().append(printed));
        QVERIFY(PrintHistory().append(unmarked));
        const auto lines = parsedLines(historyFile(), nullptr);
        QCOMPARE(lines.size(), 2);
        QVERIFY(!lines[0].contains("unmarked"));
        QVERIFY(lines[1]["unmarked"].toBool());
        // Taking a mark back is not itself a mark, so the later line must not read as extracted.
        QVERIFY(!lines[1]["marked"].toBool());
        QCOMPARE(lines[1]["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(lines[1]["message"].toString(),
                 QStringLiteral("抽出済を戻しました（未抽出にしました）。"));
        const QByteArray raw = readAll(historyFile());
        QVERIFY(raw.contains("\"marked\":false,\"unmarked\":true,"));

        // Finds the same file through XDG_STATE_HOME, this time by way of the code that gathers
        // the records of one PO.
        const Result<PrintRecords> read = PrintRecordsOf(QStringLiteral("P1"));
        QVERIFY(read);
        QCOMPARE(read->rows.size(), 2);
        // The same second: the later line first.
        QVERIFY(read->rows[0].unmarked);
        QVERIFY(read->rows[1].marked);
        // The number has to match whole: "P" is the start of "P1" but finds nothing.
        QVERIFY(PrintRecordsOf(QStringLiteral("P")).value().rows.isEmpty());
    }

    void timeCarriesTheZoneOffset_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("time");
        // One instant, 2026-12-18 13:17:08 UTC, in three zones.
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << "2026-12-18T22:17:08+09:00";
        QTest::newRow("UTC, not Z") << QByteArray("UTC") << "2026-12-18T13:17:08+00:00";
        // 13:17 less 3:30 is 09:47. The sign covers hours and minutes together, which an offset
        // made only of whole hours would not show.
        QTest::newRow("half-hour west")
            << QByteArray("America/St_Johns") << "2026-12-18T09:47:08-03:30";
    }
    void timeCarriesTheZoneOffset() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, time);
        // The instant is passed in UTC but written in local time, so the zone has to be in force
        // before lineFor is called.
        const TimeZoneScope local(zone.constData());
        const QDateTime instant(QDate(2026, 12, 18), QTime(13, 17, 8), Qt::UTC);
        PrintRecord r;
        r.poNumber = QStringLiteral("Z");
        // lineFor takes the time as an argument and returns the bytes, so a fixed instant can be
        // checked without touching the history file.
        const auto doc = QJsonDocument::fromJson(PrintHistory::lineFor(r, instant));
        QCOMPARE(doc.object()["time"].toString(), time);
    }

    // The sheet's hash is of the file itself, never of what a link at its name points to.
    void sheetReplacedByALinkIsNotHashed() {
        // The target exists and can be read, so a null hash can only come from refusing the link.
        const QString target = sheet(QStringLiteral("elsewhere.xls"), "ELSEWHERE");
        const QString link = m_dir.filePath(QStringLiteral("linked.xls"));
        QVERIFY(QFile::link(target, link));
        PrintRecord r;
        r.poNumber = QStringLiteral("L1");
        r.savedSheet = link;
        const QJsonObject o = QJsonDocument::fromJson(PrintHistory::lineFor(r, {})).object();
        QVERIFY(o["sha256"].isNull());
        QCOMPARE(o["file"].toString(), link);
        // The sheet's name is still recorded, and the message has to mention the hash so that the
        // null does not go unexplained.
        QVERIFY2(o["message"].toString().contains("SHA-256"), qPrintable(o["message"].toString()));
    }

    void folderIs0700AndFile0600WhateverTheUmask() {
        // With a mask of 0 nothing is taken off the modes asked for, so the narrow ones below must
        // come from the code itself. The old mask goes back before the first check, because a
        // failing check returns from the function.
        const mode_t old = ::umask(0);
        PrintRecord r;
        r.poNumber = QStringLiteral("M1");
        const Status s = PrintHistory().append(r);
        ::umask(old);
        QVERIFY2(s, qPrintable(s.description()));
        QCOMPARE(modeOf(historyFile()), mode_t(0600));
        QCOMPARE(modeOf(m_state + QStringLiteral("/tavlo")), mode_t(0700));
        // The state folder itself was missing too, and two levels above it.
        QCOMPARE(modeOf(m_state), mode_t(0700));
        QCOMPARE(modeOf(QFileInfo(m_state).path()), mode_t(0700));
    }

    void appendsToWhatIsThere() {
        PrintHistory history;
        for (const char* po : {"A1", "A2", "A3"}) {
            PrintRecord r;
            r.poNumber = QString::fromLatin1(po);
            QVERIFY(history.append(r));
        }
        const auto lines = parsedLines(historyFile());
        // Three whole lines in calling order show that append neither truncates the file nor
        // writes at its start.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0]["po"].toString(), "A1");
        QCOMPARE(lines[2]["po"].toString(), "A3");
    }

    void whatIsNotTheUsersOwnFileIsRefused_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a file of the user's") << "link";
        QTest::newRow("link to nowhere") << "dangling";
        QTest::newRow("hard link to a file of the user's") << "hardlink";
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("another user's file") << "foreign";
    }
    void whatIsNotTheUsersOwnFileIsRefused() {
        QFETCH(QString, planted);
        const QString folder = m_state + QStringLiteral("/tavlo");
        // The folder is made beforehand and belongs to the user, so a refusal can only be due to
        // what stands at the file's name.
        QVERIFY(QDir().mkpath(folder));
        const QString victim = m_dir.filePath(QStringLiteral("victim-%1").arg(planted));
        QVERIFY(write(victim, "VICTIM\n"));
        const QByteArray name = QFile::encodeName(historyFile());
        if (planted == "link") {
            QVERIFY(::symlink(QFile::encodeName(victim).constData(), name.constData()) == 0);
        } else if (planted == "dangling") {
            // With the target gone, an open that follows the link and may create files would make
            // it anew; the check further down looks for just that.
            QFile::remove(victim);
            QVERIFY(::symlink(QFile::encodeName(victim).constData(), name.constData()) == 0);
        } else if (planted == "hardlink") {
            // A hard link looks like a regular file of the user's own, and lstat shows nothing
            // unusual but a link count of 2.
            QVERIFY(::link(QFile::encodeName(victim).constData(), name.constData()) == 0);
        } else if (planted == "fifo") {
            // A plain blocking open for writing would wait here for a reader that never comes, so
            // this row also shows that append returns.
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        } else if (planted == "folder") {
            QVERIFY(QDir().mkdir(historyFile()));
        } else if (planted == "foreign") {
            const passwd* nobody = ::getpwnam("nobody");
            // Only root can give a file away. Root could also write to it regardless of its mode,
            // so the refusal has to rest on the owner.
            if (!isRoot() || !nobody)
                QSKIP("files of another user need root");
            QVERIFY(write(historyFile(), "THEIRS\n"));
            QVERIFY(::chown(name.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        }
        // Taken after planting and without following links, so that it describes the planted
        // object itself.
        struct stat before {};
        ::lstat(name.constData(), &before);

        PrintRecord r;
        r.poNumber = QStringLiteral("R1");
        const Status s = PrintHistory().append(r);
        QVERIFY(!s);
        QCOMPARE(s.number(), ErrorCode::HistoryRefused);
        QVERIFY2(s.description().contains(historyFile()), qPrintable(s.description()));

        // Nothing was written anywhere, and what was planted is as it was.
        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        // The same inode means that the object was not replaced by a new file under the same name.
        QCOMPARE(after.st_ino, before.st_ino);
        // A link to nowhere must still lead nowhere. For the pipe and the folder, mode and inode
        // are the whole check, as there is no content to compare.
        if (planted == "dangling")
            QVERIFY(!QFileInfo::exists(victim));
        else if (planted != "fifo" && planted != "folder")
            QCOMPARE(readAll(planted == "foreign" ? historyFile() : victim),
                     planted == "foreign" ? QByteArray("THEIRS\n") : QByteArray("VICTIM\n"));
        // Reading refuses the same, rather than show lines someone else put there.
        if (planted != "dangling" && planted != "hardlink") {
            const auto read = PrintHistory().read();
            QVERIFY(!read);
            QCOMPARE(read.error().number, ErrorCode::HistoryRefused);
        }
    }

    // A history that cannot be written comes back once, then never again; the next
    // line that can be written is.
    void unwritableFolderIsToldOnce_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the state folder is a file") << "file";
        QTest::newRow("the folder is another user's") << "foreign";
        // Permission bits do not stop root, so root gets a mount that is read-only for everyone,
        // and other users, who may not mount, get a folder with mode 0500.
        if (isRoot())
            QTest::newRow("read-only mount") << "ro";
        else
            QTest::newRow("read-only folder") << "0500";
    }
    void unwritableFolderIsToldOnce() {
        QFETCH(QString, fault);
        if (fault == "file") {
            // Only the parent is created as a folder. The state path itself becomes a regular
            // file, so no folder can be made below it.
            QVERIFY(QDir().mkpath(QFileInfo(m_state).path()));
            QVERIFY(write(m_state, "not a folder"));
        } else if (fault == "foreign") {
            const passwd* nobody = ::getpwnam("nobody");
            if (!isRoot() || !nobody)
                QSKIP("folders of another user need root");
            QVERIFY(QDir().mkpath(m_state + "/tavlo"));
            QVERIFY(::chown(QFile::encodeName(m_state + "/tavlo").constData(), nobody->pw_uid,
                            nobody->pw_gid) == 0);
        } else if (fault == "ro") {
            QVERIFY(QDir().mkpath(m_mount));
            QVERIFY(QDir().mkpath(m_state));
            QString out;
            // The bind mount shows the state folder a second time, read-only. The variable and
            // m_state then move to that path, so the error text is expected to name the mounted
            // place.
            QVERIFY2(run("mount", {"--bind", "-o", "ro", m_state, m_mount}, &out), qPrintable(out));
            m_state = m_mount;
            qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
        } else {
            QVERIFY(QDir().mkpath(m_state));
            // Mode 0500 lets the owner list and enter the folder but create nothing in it.
            QVERIFY(::chmod(QFile::encodeName(m_state).constData(), 0500) == 0);
        }

        PrintRecord r;
        r.poNumber = QStringLiteral("U1");
        PrintHistory history;
        const Status first = history.append(r);
        QVERIFY(!first);
        QVERIFY(first.number() != 0);
        // The text has to name the place, or the user could not tell which folder to look at.
        QVERIFY2(first.description().contains(m_state), qPrintable(first.description()));
        QVERIFY(!PrintHistory::unwritableLead().isEmpty());
        // The folder is as unwritable as before, yet append now returns success. A good status
        // after the first failure therefore does not prove that a line was written.
        for (int i = 0; i < 3; ++i)
            QVERIFY(history.append(r));
        // Told once per process, not once per object.
        QVERIFY(PrintHistory().append(r));

        unmount();
        const QString fresh = m_dir.filePath(QStringLiteral("fresh-%1").arg(fault));
        qputenv("XDG_STATE_HOME", QFile::encodeName(fresh));
        QVERIFY(PrintHistory().append(r));
        // Exactly one line: the records that failed before were not kept back and written later.
        QCOMPARE(parsedLines(fresh + "/tavlo/history.jsonl").size(), 1);
    }

    // Two processes appending long lines at once: every line whole, each process's
    // lines all there and in its order.
    void twoProcessesNeverInterleave() {
        constexpr int kLines = 500;
        QVector<QProcess*> children;
        for (const char* tag : {"first", "second"}) {
            // The test object is the parent, so a process is still deleted if a check below
            // returns early.
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            // The children inherit XDG_STATE_HOME and so write to the same file. Program name,
            // marker, tag and count make the four arguments that main looks for.
            p->start(QCoreApplication::applicationFilePath(),
                     {kChildArgument, QString::fromLatin1(tag), QString::number(kLines)});
            children << p;
        }
        for (QProcess* p : children) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
            delete p;
        }
        QStringList problems;
        const auto lines = parsedLines(historyFile(), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 5).join('\n')));
        QCOMPARE(lines.size(), 2 * kLines);
        // Holds the next number expected from each writer, starting at 0 for a tag not seen yet.
        // Comparing with it finds lost, doubled and reordered lines of one writer, whatever the
        // mix of the two.
        QHash<QString, int> next;
        bool interleavedOrder = false;
        QString previous;
        for (const QJsonObject& o : lines) {
            const QString tag = o["po"].toString();
            const int i = next.value(tag);
            // In the first line of each writer the number is 0. An error is set all the same, so
            // the result reads "0" and not "ok".
            QCOMPARE(o["result"].toString(), QString::number(i));
            QCOMPARE(o["message"].toString(),
                     QStringLiteral("エラー %1: ").arg(i) + longMessage(tag, i));
            next[tag] = i + 1;
            interleavedOrder = interleavedOrder || (!previous.isEmpty() && previous != tag &&
                                                    next.value(previous) < kLines);
            previous = tag;
        }
        QCOMPARE(next.value("first"), kLines);
        QCOMPARE(next.value("second"), kLines);
        // Only a warning, since the test cannot force the system to run both at the same time.
        if (!interleavedOrder)
            qWarning("the two writers did not overlap in time; the file shows no contention");
    }

    // A full disk cuts a line short: it is skipped on reading with a note, and the next
    // line written after room was made is whole and read.
    void lineCutShortByAFullDiskIsSkipped() {
        if (!isRoot())
            QSKIP("a small file system of its own needs root");
        QVERIFY(QDir().mkpath(m_mount));
        QString out;
        // A file system of 1 MB can be filled quickly and without harm to the real disk.
        QVERIFY2(run("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", m_mount}, &out),
                 qPrintable(out));
        m_state = m_mount + "/state";
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
        PrintHistory history;
        PrintRecord r;
        r.poNumber = QStringLiteral("F1");
        QVERIFY(history.append(r));
        // Fill up the rest: the file's first page still has room for part of a line.
        {
            QFile filler(m_mount + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray chunk(4096, 'f');
            // Each chunk is flushed at once, because QFile buffers writes and the lack of space
            // would otherwise show only later. The loop ends at the first chunk that no longer
            // fits.
            while (filler.write(chunk) == chunk.size() && filler.flush()) {
            }
        }
        r.poNumber = QStringLiteral("F2");
        // With 8000 characters the line is longer than what is left of the 4096-byte page, so only
        // its beginning can be stored.
        r.error = Error{1, QString(8000, QChar(u'x'))};
        const Status full = history.append(r);
        QVERIFY(!full);
        QVERIFY2(full.description().contains(historyFile()), qPrintable(full.description()));
        // Frees the space again, so the next append fails only if the torn line stands in its way.
        QVERIFY(QFile::remove(m_mount + "/filler"));

        r.poNumber = QStringLiteral("F3");
        r.error.reset();
        QVERIFY(history.append(r));
        const auto read = history.read();
        QVERIFY(read);
        QCOMPARE(read->entries.size(), 2);
        QCOMPARE(read->entries[0].fields["po"].toString(), "F1");
        // The torn F2 never got its line break, yet F3 is read as a line of its own, so the break
        // must have been added before F3 was written.
        QCOMPARE(read->entries[1].fields["po"].toString(), "F3");
        QCOMPARE(read->notes.size(), 1);
        QVERIFY2(read->notes.first().contains("2 行目"), qPrintable(read->notes.first()));
    }

    // Reading back: PO numbers and a local date pick lines, torn or foreign lines are
    // skipped with a note, a missing file is an empty history.
    void readingFiltersAndSkipsWhatIsNoRecord() {
        // The date filter works on local days, so the zone is fixed; in another one the lines
        // close to midnight could fall on a different day.
        const TimeZoneScope local("Asia/Tokyo");
        QVERIFY(QDir().mkpath(m_state + "/tavlo"));
        const QByteArray lines =
            // 2026-11-30 23:30 in Tokyo, written in UTC+0: the 30th, local.
            "{\"time\":\"2026-11-30T14:30:00+00:00\",\"po\":\"P1\",\"result\":\"ok\"}\n"
            "{\"time\":\"2026-12-01T00:10:00+09:00\",\"po\":\"P2\",\"result\":\"ok\"}\n"
            "{\"time\":\"2026-12-01T08:00:00+09:00\",\"po\":\"P1\",\"res\n"
            "not json at all\n"
            "\n"
            "[\"an array\"]\n"
            "{\"time\":\"garbage\",\"po\":\"P3\",\"result\":\"ok\"}\n"
            // 2026-11-30 in New York, already the 1st in Tokyo.
            "{\"time\":\"2026-11-30T20:00:00-05:00\",\"po\":\"P3\",\"result\":\"9105\"}";
        // The last line has no line break at its end and must be read all the same.
        QVERIFY(write(historyFile(), lines));
        // Gives the planted file the mode that append gives a new one, whatever the umask made of
        // it.
        QVERIFY(::chmod(QFile::encodeName(historyFile()).constData(), 0600) == 0);

        // Turns the entries into short forms such as "P1@1", PO and line number, so that one
        // comparison checks choice, order and numbering.
        const auto pos = [](const Result<HistoryRead>& r) {
            QStringList out;
            for (const HistoryEntry& e : r->entries)
                out << e.fields["po"].toString() + "@" + QString::number(e.lineNumber);
            return out;
        };
        const auto all = PrintHistory().read();
        QVERIFY(all);
        QCOMPARE(pos(all), (QStringList{"P1@1", "P2@2", "P3@7", "P3@8"}));
        QCOMPARE(all->notes.size(), 3);
        QVERIFY(all->notes[0].contains("3 行目"));
        QVERIFY(all->notes[1].contains("4 行目"));
        QVERIFY(all->notes[2].contains("6 行目"));
        // The entry keeps the line's bytes as they stand in the file, without the line break.
        QCOMPARE(all->entries[1].line,
                 QByteArray("{\"time\":\"2026-12-01T00:10:00+09:00\",\"po\":\"P2\",\"result\":"
                            "\"ok\"}"));

        const auto since = PrintHistory().read({{}, QDate(2026, 12, 1)});
        QVERIFY(since);
        QCOMPARE(pos(since), (QStringList{"P2@2", "P3@8"}));
        QVERIFY(since->notes.last().contains("7 行目")); // its time cannot be read

        // The result follows the order of the file, not that of the numbers asked for.
        const auto byPO = PrintHistory().read({{"P3", "P1"}, std::nullopt});
        QCOMPARE(pos(byPO), (QStringList{"P1@1", "P3@7", "P3@8"}));
        // Both filters must hold. P1's only readable line is from the 30th, so nothing is left,
        // and that is no error.
        const auto both = PrintHistory().read({{"P1"}, QDate(2026, 12, 1)});
        QCOMPARE(pos(both), QStringList());

        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath("never-written")));
        const auto none = PrintHistory().read();
        QVERIFY(none);
        QVERIFY(none->entries.isEmpty());
        QVERIFY(none->notes.isEmpty());
    }
};

int main(int argc, char** argv) {
    // Comes before any application object or test is set up, so a child only appends and leaves
    // with its status. Every other command line goes on to QTest.
    if (argc == 4 && qstrcmp(argv[1], kChildArgument) == 0)
        return appendAsChild(QString::fromLatin1(argv[2]), std::atoi(argv[3]));
    QCoreApplication app(argc, argv);
    PrintHistoryTest test;
    // qExec returns the number of failed tests, so the exit code is 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PrintHistory.moc"
