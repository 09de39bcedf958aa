/*
 * Sends a demo PO by mail, straight through MailSender and from the detail window, and checks what
 * the mail program was handed and what stays on disk. init gives each test a new environment;
 * where a test calls fakeComposer, a shell script goes in front on PATH, and the test reads back
 * its log, the copied attachment, the message folders and the boxes recorded by the seam. PATH
 * belongs to the whole process, so cleanup puts back the value initTestCase saved.
 */
#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "data/DemoDatabase.h"
#include "detail/MailSender.h"
#include "detail/POFrm.h"
#include "detail/PrintRecordFrm.h"
#include "shell/Connection.h"
#include "shell/ui/DefaultInstance.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

// "メールで送る" of the detail window, through the seam users meet: an xdg-email on
// PATH. The fake one notes its arguments, keeps a copy of what it was given to
// attach and answers with the exit status asked for; the real one is asked once,
// with no mail program set up.
class MailSenderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakePrinting> m_printing;
    std::unique_ptr<RecordingSeam> m_seam;
    // PATH as the program started with it. fakeComposer builds on this and not on the current
    // value, so the bin folders of earlier tests do not pile up.
    QByteArray m_path;
    QString m_bin;

    const QString kPO = QStringLiteral("PO-2026-0001");

    QString log() const { return m_env->dir() + QStringLiteral("/xdg-email.log"); }
    QString copy() const { return m_env->dir() + QStringLiteral("/attached.pdf"); }
    // An xdg-email that exits with rc, after sleeping for sleep seconds.
    void fakeComposer(int rc, int sleep = 0) {
        // The first arg() fills %1 and %2 in one pass, the later ones take the lowest marker left:
        // %3 the sleep, %4 the exit status. The script logs one argument to a line and adds a line
        // "terminal" if its standard input is one, which would make five lines of the usual four.
        // Its while loop shifts through the arguments: of --subject S --attach F, the third round
        // finds --attach and copies F.
        const QString script = m_bin + QStringLiteral("/xdg-email");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                               "[ -t 0 ] && echo terminal >> '%1'\n"
                               "while [ $# -gt 1 ]; do [ \"$1\" = --attach ] && cp \"$2\" '%2'; "
                               "shift; done\n"
                               "sleep %3\nexit %4\n")
                    .arg(log(), copy())
                    .arg(sleep)
                    .arg(rc)
                    .toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The script's folder comes first so that it wins over an installed xdg-email, and the old
        // PATH stays behind it because the script needs cp and sleep.
        qputenv("PATH", m_bin.toUtf8() + ':' + m_path);
    }
    // An absent log gives an empty list, so a test can tell from it that the script never ran.
    QStringList arguments() const {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList messageFolders() const {
        return QDir(MailSender::folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    POFrm& detail() {
        POFrm& w = DefaultInstance<POFrm>::show(m_printing->parts());
        w.GetPOContents(kPO);
        return w;
    }

private slots:
    void initTestCase() {
        m_path = qgetenv("PATH");
        static QtMessageHandler previous = nullptr;
        previous =
            qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
                if (!m.contains(QStringLiteral("does not support")))
                    previous(t, c, m);
            });
    }
    void init() {
        m_env = std::make_unique<TestEnv>(QStringLiteral("tavlo-test-mail"), TestEnv::NoDatabase);
        QVERIFY(DemoDatabase::create(m_env->dbPath()));
        m_env->useSqlite();
        qputenv("XDG_CACHE_HOME", (m_env->dir() + QStringLiteral("/cache")).toUtf8());
        m_bin = m_env->dir() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(m_bin));
        m_printing = std::make_unique<FakePrinting>(m_env->dir());
        m_seam = std::make_unique<RecordingSeam>();
        // Puts back the wait a test may have changed, such as the 300 of the composer that is
        // still running.
        MailSender::setWaitForTesting(0);
    }
    void cleanup() {
        // The window was built from m_printing's parts, so it goes before them; the environment
        // whose directory they use goes last.
        DefaultInstance<POFrm>::unload();
        qputenv("PATH", m_path);
        m_seam.reset();
        m_printing.reset();
        m_env.reset();
    }

    void theComposerGetsThePOsPdfAndASubjectNamingIt() {
        fakeComposer(0);
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        QCOMPARE(m_seam->lines(), QStringList());
        const QStringList args = arguments();
        QCOMPARE(args.size(), 4); // and no terminal
        QCOMPARE(args.value(0), QStringLiteral("--subject"));
        QCOMPARE(args.value(1), QStringLiteral("発注書 PO番号 PO-2026-0001"));
        QCOMPARE(args.value(2), QStringLiteral("--attach"));
        const QFileInfo pdf(args.value(3));
        QCOMPARE(pdf.fileName(), QStringLiteral("PO-2026-0001.pdf"));
        // Two steps up from the PDF: it lies in the message's own folder, and that one directly in
        // folder().
        QCOMPARE(QFileInfo(pdf.absolutePath()).absolutePath(), MailSender::folder());
        // Kept for the mail program, in a folder only the user can enter.
        QVERIFY(pdf.exists());
        QCOMPARE(QFileInfo(copy()).size(), pdf.size());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(pdf.absolutePath()).constData(), &st), 0);
        // The message folder must be exactly 0700; of the folder above it only the bits for group
        // and others are checked.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(MailSender::folder()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0077, mode_t(0));
        // Nothing printed, saved in the sheet folder, marked or recorded.
        QVERIFY(m_printing->reports.empty());
        QVERIFY(QDir(m_printing->folder()).isEmpty());
    }

    void aFailingComposerIsSaidWithItsExitStatus_data() {
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("says");
        // The exit status picks the words: 3 says that no mail program is set up, 4 that it could
        // not be started, and 1 gets the general text that the mail could not be made.
        QTest::newRow("no mail program") << 3 << "メールソフトが設定されていない";
        QTest::newRow("program failed") << 4 << "メールソフトを起動できませんでした";
        QTest::newRow("unexpected") << 1 << "メールを作成できませんでした";
    }
    void aFailingComposerIsSaidWithItsExitStatus() {
        QFETCH(int, rc);
        QFETCH(QString, says);
        fakeComposer(rc);
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        const auto failures = m_seam->ofKind(QStringLiteral("failure"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].text, QStringLiteral("PO番号「PO-2026-0001」をメールで送れません。"));
        QCOMPARE(failures[0].error.number, ErrorCode::MailComposer);
        QVERIFY2(failures[0].error.description.contains(says),
                 qPrintable(failures[0].error.description));
        QVERIFY2(failures[0].error.description.contains(
                     QStringLiteral("xdg-email の終了コード %1").arg(rc)),
                 qPrintable(failures[0].error.description));
        // Nothing will read the attachment: it goes at once.
        QCOMPARE(messageFolders(), QStringList());
    }

    void withoutXdgEmailTheMessageNamesThePackage() {
        // m_bin alone, and this test has put no script there, so the search for xdg-email finds
        // nothing.
        qputenv("PATH", m_bin.toUtf8());
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        const auto failures = m_seam->ofKind(QStringLiteral("failure"));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures[0].error.description.contains(QStringLiteral("xdg-utils")));
    }

    void aComposerStillRunningAfterTheWaitCountsAsOpened() {
        fakeComposer(0, 5);
        MailSender::setWaitForTesting(300);
        QElapsedTimer took;
        took.start();
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        // The script sleeps 5 s, so a return within 4000 ms shows that the sender did not sit
        // through the run. The message folder stays, since the composer may still read the PDF.
        QVERIFY2(took.elapsed() < 4000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(m_seam->lines(), QStringList());
        QCOMPARE(messageFolders().size(), 1);
    }

    void foldersOlderThanTheirKeepAreSweptByTheNextMessage() {
        fakeComposer(0);
        const QString base = MailSender::folder();
        QVERIFY(QDir().mkpath(base + QStringLiteral("/po-old111/x")));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/po-new222")));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/notes")));
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0700) == 0);
        // One day past the keep time, with the product worked out in 64 bits.
        const qint64 old =
            QDateTime::currentSecsSinceEpoch() - qint64(MailSender::kKeepDays + 1) * 24 * 3600;
        // The times are set after /x was made, because creating an entry renews the folder's
        // modification time. /notes gets the same old time but has no "po-" in front: age alone
        // must not get a folder deleted.
        for (const char* name : {"/po-old111", "/notes"}) {
            const utimbuf times{time_t(old), time_t(old)};
            QVERIFY(::utime(QFile::encodeName(base + QLatin1String(name)).constData(), &times) ==
                    0);
        }
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        const QStringList left = messageFolders();
        QVERIFY(!left.contains(QStringLiteral("po-old111")));
        QVERIFY(left.contains(QStringLiteral("po-new222")));
        QVERIFY(left.contains(QStringLiteral("notes")));
        QCOMPARE(left.size(), 3);
    }

    void aMailFolderOthersCanEnterIsRefused() {
        fakeComposer(0);
        QVERIFY(QDir().mkpath(MailSender::folder()));
        QVERIFY(::chmod(QFile::encodeName(MailSender::folder()).constData(), 0755) == 0);
        // The folder's mode is made private again when it is the user's own.
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(MailSender::folder()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0077, mode_t(0));
        // A link at its name is not followed.
        QDir(MailSender::folder()).removeRecursively();
        const QString elsewhere = m_env->dir() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, MailSender::folder()));
        // Boxes of the first send would otherwise count into the one failure expected of the
        // second.
        m_seam->boxes.clear();
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        QCOMPARE(m_seam->ofKind(QStringLiteral("failure")).size(), 1);
        // Nothing may be written through the link, and the target's mode must not be tightened
        // through it either.
        QVERIFY(QDir(elsewhere).isEmpty());
        QCOMPARE(::stat(QFile::encodeName(elsewhere).constData(), &st), 0);
        QVERIFY2((st.st_mode & 0777) != 0700, "the link's target was made private");
    }

    void theRealXdgEmailWithoutAMailProgramIsSaid() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            QSKIP("xdg-utils is not installed");
        // A home without any mail program chosen, no desktop session.
        const QByteArray home = qgetenv("HOME");
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("HOME", QFile::encodeName(m_env->dir()));
        qunsetenv("DISPLAY");
        qunsetenv("XDG_CURRENT_DESKTOP");
        MailSender::SendPOByMail(nullptr, m_printing->parts(), kPO);
        // Put back before the checks, since a failing QCOMPARE returns from the function at once.
        qputenv("HOME", home);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        const auto failures = m_seam->ofKind(QStringLiteral("failure"));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].error.description.contains(QStringLiteral("xdg-email の終了コード 3")),
                 qPrintable(failures[0].error.description));
    }

    void theDetailWindowSendsFromItsMenuAndItsKey() {
        fakeComposer(0);
        POFrm& w = detail();
        // Shortcuts reach only the active window, so the key presses wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* more = w.findChild<QPushButton*>(QStringLiteral("CmdMore"));
        QVERIFY(more && more->menu());
        QCOMPARE(more->menu()->actions(), (QList<QAction*>{w.recordAction(), w.mailAction()}));
        VERIFY_LAYOUT(&w);
        QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(m_seam->lines(), QStringList());
        QCOMPARE(arguments().value(1), QStringLiteral("発注書 PO番号 PO-2026-0001"));
        // The print record of the PO shown, from the same menu's other key.
        // The busy window of the mail's PDF had the focus; a window manager hands it back.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // From a text box too: none of them takes the key for itself.
        auto* box = w.findChild<QLineEdit*>(QStringLiteral("txtTokui"));
        QVERIFY(box);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
        PrintRecordFrm* record = DefaultInstance<PrintRecordFrm>::ifLoaded();
        QVERIFY(record);
        QCOMPARE(record->poNumber(), kPO);
        // cleanup unloads only the detail window, so the record window is closed here.
        DefaultInstance<PrintRecordFrm>::unload();
    }

    void aPOThatFailsACheckIsNotSent() {
        fakeComposer(0);
        {
            // The change is made before detail() loads the PO, so the window already shows it
            // without its customer code. The check then answers with an inform box, not a failure,
            // and the script is never started.
            ScopedDB db;
            QVERIFY(gCon().execute(
                QStringLiteral("UPDATE TBL_PO_H SET 得意先CD = NULL WHERE PO番号 = ?"), {kPO}));
        }
        POFrm& w = detail();
        w.mailAction()->trigger();
        QCOMPARE(m_seam->ofKind(QStringLiteral("inform")).size(), 1);
        QVERIFY(arguments().isEmpty());
    }
};

// QTEST_MAIN makes the QApplication that the windows need; the .moc include follows because the
// Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(MailSenderTest)
#include "tst_MailSender.moc"
