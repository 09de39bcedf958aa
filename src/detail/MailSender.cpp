#include "detail/MailSender.h"

#include "detail/PrintInWindow.h"
#include "sheet/SheetFileName.h"
#include "sheet/files/SharedFolder.h"
#include "shell/Common.h"
#include "shell/MessageText.h"
#include "shell/ScratchFolder.h"
#include "shell/ui/MessageSeam.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace MailSender {

namespace {

// Long enough for xdg-email to find the program and hand the message over; a mail
// program it starts itself keeps it waiting until that program ends.
constexpr int kWaitMs = 10000;
int g_waitMs = 0;

const QByteArray kPrefix = "po-";

Error mailError(const QString& text) {
    return Error{ErrorCode::MailComposer, text};
}

// A folder of ours, not reached through a link, that no one else may enter.
Status checkPrivate(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Status::fail(errno, QStringLiteral("フォルダ「%1」を調べられません: %2")
                                       .arg(Displayed(path), SharedFolder::errorText(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        return Status::fail(
            mailError(QStringLiteral("フォルダ「%1」は自分だけのフォルダではないため、使いません。")
                          .arg(Displayed(path))));
    return Status::ok();
}

// The message folders left from earlier messages and older than kKeepDays.
void sweepOld(const QString& base) {
    const QByteArray name = QFile::encodeName(base);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const qint64 before = QDateTime::currentSecsSinceEpoch() - qint64(kKeepDays) * 24 * 3600;
    for (const QByteArray& entry : ScratchFolder::namesIn(fd)) {
        if (!entry.startsWith(kPrefix))
            continue;
        struct stat st {};
        if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime >= before)
            continue;
        ScratchFolder::removeTreeAt(fd, entry);
    }
    ::close(fd);
}

// A new message folder in the mail folder; the older ones swept first.
Result<QString> makeMessageFolder() {
    const QString base = folder();
    // Whatever is at the name already is looked at first, as it is: a link there is
    // neither followed nor has its target's mode changed.
    struct stat st {};
    if (::lstat(QFile::encodeName(base).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return checkPrivate(base).error();
    if (Status made = MakePrivateFolder(base); !made)
        return made.error();
    if (Status mine = checkPrivate(base); !mine)
        return mine.error();
    sweepOld(base);
    QByteArray pattern = QFile::encodeName(base) + '/' + kPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return Error{errno, QStringLiteral("フォルダ「%1」にファイルを作れません: %2")
                                .arg(Displayed(base), SharedFolder::errorText(errno))};
    return QFile::decodeName(pattern);
}

// Reaps a composer left running, so that it leaves no zombie when it ends before the
// tool does.
void reapLater(pid_t pid) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(2000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid] {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD))
            timer->deleteLater();
    });
    timer->start();
}

QString exitText(int code) {
    switch (code) {
    case 3:
        return QStringLiteral("メールソフトが設定されていないため、メールを作成できません。"
                              "デスクトップの設定で既定のメールソフト（Thunderbird など）を"
                              "選んでから、もう一度送ってください。");
    case 4:
        return QStringLiteral("メールソフトを起動できませんでした。");
    case 2:
    case 5:
        return QStringLiteral("メールソフトが添付するPDFを読めませんでした。");
    default:
        return QStringLiteral("メールを作成できませんでした。");
    }
}

} // namespace

QString folder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base) + QStringLiteral("/tavlo/mail");
}

QString subjectFor(const QString& poNumber) {
    return QStringLiteral("発注書 PO番号 %1").arg(SheetFileName::displayed(poNumber));
}

QStringList composerArguments(const QString& subject, const QString& attachment) {
    return {QStringLiteral("--subject"), subject, QStringLiteral("--attach"), attachment};
}

Status openComposer(const QString& subject, const QString& attachment) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return Status::fail(mailError(
            QStringLiteral("メールを作成するプログラム xdg-email（xdg-utils）が見つかりません。")));
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : composerArguments(subject, attachment))
        bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: no terminal of the tool's, no signal meant for the tool. The
    // signals the tool ignores or handles get their usual meaning back.
    sigset_t none, usual;
    sigemptyset(&none);
    sigemptyset(&usual);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&usual, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &usual);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Without a mail program xdg-utils falls back to web browsers, text ones among
    // them (lynx), which cannot attach a file and, with no terminal, only take their
    // time to fail: the fallback is given a command that fails at once.
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        if (qstrncmp(*e, "BROWSER=", 8) != 0)
            env.emplace_back(*e);
    env.emplace_back("BROWSER=false");
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &files, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return Status::fail(
            spawned,
            QStringLiteral("xdg-email を起動できません: %1").arg(SharedFolder::errorText(spawned)));

    QElapsedTimer waited;
    waited.start();
    const int limit = g_waitMs > 0 ? g_waitMs : kWaitMs;
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            break;
        if (got < 0 && errno != EINTR)
            return Status::ok(); // reaped elsewhere: nothing more to learn
        if (waited.elapsed() >= limit) {
            reapLater(pid);
            return Status::ok();
        }
        // The windows stay painted; input waits, as under the busy window.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return Status::ok();
    if (WIFEXITED(status))
        return Status::fail(mailError(QStringLiteral("%1（xdg-email の終了コード %2）")
                                          .arg(exitText(WEXITSTATUS(status)))
                                          .arg(WEXITSTATUS(status))));
    return Status::fail(mailError(QStringLiteral("メールを作成できませんでした（xdg-email は"
                                                 "シグナル %1 で終了しました）。")
                                      .arg(WTERMSIG(status))));
}

void SendPOByMail(QWidget* window, const PrintPass::Parts& parts, const QString& poNumber) {
    if (poNumber.isEmpty())
        return;
    const QString lead = QStringLiteral("PO番号「%1」をメールで送れません。")
                             .arg(SheetFileName::displayed(poNumber));
    if (Status safe = SheetFileName::check(poNumber); !safe) {
        Messages().failure(window, lead, safe.error());
        return;
    }
    PrintInWindow print(window);
    if (!print.claim())
        return;
    const Result<QString> made = makeMessageFolder();
    if (!made) {
        Messages().failure(window, lead, made.error());
        return;
    }
    const QString pdf = *made + QLatin1Char('/') + SheetFileName::pdfName(poNumber);
    const Status written = print.run(0, [&](const SheetRun& run, const PrintPass::Progress&) {
        return PrintPass(parts, {.run = &run}).preview(poNumber, pdf);
    });
    Status asked = written;
    if (written) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        asked = openComposer(subjectFor(poNumber), pdf);
        QApplication::restoreOverrideCursor();
    }
    if (!asked) {
        // Nothing will read it.
        ScratchFolder::removeTree(*made);
        Messages().failure(window, lead, asked.error());
    }
}

void setWaitForTesting(int milliseconds) {
    g_waitMs = milliseconds;
}

} // namespace MailSender
