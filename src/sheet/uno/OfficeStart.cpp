#include "sheet/uno/OfficeStart.h"

#include "sheet/uno/OfficeConnection.h"
#include "sheet/uno/OfficeLink.h"
#include "sheet/uno/OfficePipe.h"
#include "sheet/uno/OfficeSeed.h"
#include "sheet/uno/OfficeWorkFolder.h"
#include "sheet/uno/UnoValues.h"
#include "shell/Log.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ref.hxx>

#include <csignal>
#include <cstdlib>
#include <mutex>

using namespace UnoValues;

namespace {

// A fresh profile makes the office set itself up and exit once; a third start
// would only repeat a failure.
constexpr int kAttempts = 3;
// The exit code of an office that has just set up a new profile.
constexpr int kProfileSetUpExit = 81;

Reference<css::uno::XComponentContext> localContext() {
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext> context;
    std::lock_guard lock(mutex);
    if (!context.is()) {
        // Without it the local context cannot find the office's type libraries and
        // the first remote call crashes.
        ::setenv("URE_BOOTSTRAP",
                 "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc", 1);
        // A lost bridge must come back as an exception, not as a signal ending the tool.
        std::signal(SIGPIPE, SIG_IGN);
        context = cppu::defaultBootstrap_InitialComponentContext();
    }
    return context;
}

Status interruptedStart() {
    return Status::fail(
        ErrorCode::Interrupted,
        QStringLiteral("終了の指示を受けたため、%1の起動を中断しました。").arg(officeName()));
}

} // namespace

struct OfficeStart::LocalContext {
    Reference<css::uno::XComponentContext> context;
};

// What building the bridge came to.
struct OfficeStart::Bridged {
    bool connected = false;
    bool expired = false; // the handshake overran the start's deadline
    QString problem;
};

// How one attempt ended.
struct OfficeStart::Attempt {
    enum class Ending {
        Connected,      // link is up
        SetUpAndExited, // the office set up its fresh profile and ended: start again
        Cancelled,      // the tool is ending
        GaveUp,         // problem says why; starting again would not help
        Failed,         // failure is the whole story, as it is
    };
    Ending ending = Ending::GaveUp;
    std::shared_ptr<OfficeLink> link;
    QString problem;
    Status failure;
};

OfficeStart::OfficeStart(const UnoOfficeOptions& options, OfficeWorkFolder& work,
                         QString instanceSocket, std::function<bool()> cancelled)
    : m_options(options), m_work(work), m_instanceSocket(std::move(instanceSocket)),
      m_cancelled(std::move(cancelled)) {}

Result<std::shared_ptr<OfficeLink>> OfficeStart::run() {
    LocalContext local;
    try {
        local.context = localContext();
    } catch (const css::uno::Exception& e) {
        return Status::fail(ErrorCode::Office,
                            QStringLiteral("UNO の初期化に失敗しました: %1").arg(toQ(e.Message)));
    } catch (...) {
        return Status::fail(ErrorCode::Office, QStringLiteral("UNO の初期化に失敗しました。"));
    }
    if (!local.context.is())
        return Status::fail(ErrorCode::Office, QStringLiteral("UNO の初期化に失敗しました。"));

    QString lastProblem;
    const auto startedAt = std::chrono::steady_clock::now();
    for (int i = 0; i < kAttempts; ++i) {
        if (m_cancelled())
            return interruptedStart();
        Attempt a = attempt(local);
        switch (a.ending) {
        case Attempt::Ending::Connected:
            qCInfo(lcOffice).nospace() << "office started: pid " << a.link->process.pid() << ", in "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - startedAt)
                                              .count()
                                       << " ms";
            return a.link;
        case Attempt::Ending::Failed:
            return a.failure;
        case Attempt::Ending::Cancelled:
            return interruptedStart();
        case Attempt::Ending::SetUpAndExited:
            qCInfo(lcOffice) << "office set up its new profile and exited; starting it again";
            if (!m_options.seedFolder.isEmpty())
                OfficeSeed(m_options.seedFolder, m_options.program).keepFrom(m_work.profilePath());
            continue;
        case Attempt::Ending::GaveUp:
            lastProblem = a.problem;
            break;
        }
        break;
    }
    qCWarning(lcOffice).noquote() << "office did not start:" << lastProblem;
    return Status::fail(
        ErrorCode::Office,
        QStringLiteral("%1を起動できません（%2）。").arg(officeName(), lastProblem));
}

// The office process on the work folder's profile, listening on pipe.
Status OfficeStart::launch(OfficeLink& link, const QString& pipe) {
    const std::vector<std::string> args = {
        "--headless",
        "--invisible",
        "--norestore",
        "--nologo",
        "--nodefault",
        "--nolockcheck",
        ("-env:UserInstallation=" + m_work.profileUrl()).toStdString(),
        ("--accept=pipe,name=" + pipe + ";urp;").toStdString()};
    // The office's own temporary files (its lu*.tmp folders) go inside the work
    // folder, and with it, even after a kill.
    const std::string temp = m_work.tempPath().toStdString();
    const std::vector<std::string> environment = {"TMPDIR=" + temp, "TMP=" + temp, "TEMP=" + temp};
    std::string forkError;
    if (link.process.start(m_options.program.toStdString(), args, environment,
                           m_work.logPath().toStdString(), m_options.niceIncrement, &forkError))
        return Status::ok();
    qCWarning(lcOffice).noquote() << "office did not start:" << QString::fromStdString(forkError);
    return Status::fail(ErrorCode::Office,
                        QStringLiteral("%1を起動できません: %2")
                            .arg(officeName(), QString::fromStdString(forkError)));
}

// The bridge over the connection reached, and the office's context and desktop
// through it, within the start's deadline; its problem is the exception's, else
// problemSoFar.
OfficeStart::Bridged OfficeStart::bridge(OfficeLink& link, const LocalContext& local, int fd,
                                         const QString& pipe,
                                         std::chrono::steady_clock::time_point deadline,
                                         const QString& problemSoFar) {
    Bridged result;
    result.problem = problemSoFar;
    const rtl::Reference<OfficeConnection> connection(
        new OfficeConnection(fd, toOU("pipe,name=" + pipe), deadline));
    try {
        const auto bridge =
            css::bridge::BridgeFactory::create(local.context)
                ->createBridge(OUString(), "urp",
                               Reference<css::connection::XConnection>(connection.get()), nullptr);
        link.bridge.set(bridge, UNO_QUERY);
        Reference<css::uno::XComponentContext> remote(
            bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        link.context = remote;
        link.desktop = css::frame::Desktop::create(remote);
        connection->liftDeadline();
        result.connected = true;
    } catch (const css::uno::Exception& e) {
        result.problem = toQ(e.Message);
    } catch (...) {
        result.problem = QStringLiteral("不明な例外");
    }
    result.expired = connection->deadlineHit();
    return result;
}

OfficeStart::Attempt OfficeStart::attempt(const LocalContext& local) {
    Attempt result;
    auto link = std::make_shared<OfficeLink>(m_options.blockScript);
    link->callTimeout = m_options.callTimeout;
    link->storeTimeout = m_options.storeTimeout;
    const QString pipe =
        m_options.pipeName.isEmpty() ? OfficePipe::randomName() : m_options.pipeName;
    const QString socket = pipe.isEmpty() ? QString() : OfficePipe::socketPath(pipe);
    if (socket.isEmpty() || m_instanceSocket.isEmpty()) {
        result.ending = Attempt::Ending::Failed;
        result.failure = Status::fail(
            ErrorCode::Office, QStringLiteral("%1のパイプを用意できません（乱数が得られないか、"
                                              "/tmp にも /var/tmp にも書き込めません）。")
                                   .arg(officeName()));
        return result;
    }
    link->sockets = {socket, m_instanceSocket};
    m_work.recordSockets(link->sockets);
    if (Status s = launch(*link, pipe); !s) {
        result.ending = Attempt::Ending::Failed;
        result.failure = s;
        return result;
    }

    // Both bound the start: the process deadline kills an office that does not come
    // up, the connection's deadline ends a handshake nobody answers.
    const auto deadline = std::chrono::steady_clock::now() + m_options.startTimeout;
    link->process.arm(m_options.startTimeout);
    const auto reached = OfficePipe::connectToOffice(
        socket, link->process.pid(), deadline, [&link] { return link->process.running(); },
        m_cancelled);
    Bridged bridged;
    bridged.problem = reached.problem;
    if (reached.outcome == OfficePipe::Reached::Outcome::Connected)
        bridged = bridge(*link, local, reached.fd, pipe, deadline, reached.problem);
    link->process.disarm();
    if (bridged.connected && link->process.running()) {
        result.ending = Attempt::Ending::Connected;
        result.link = std::move(link);
        return result;
    }

    // How it ended, read once the office is gone.
    const bool expired = bridged.expired || link->process.deadlineExpired() ||
                         reached.outcome == OfficePipe::Reached::Outcome::TimedOut;
    link->end();
    const auto code = link->process.exitCode();
    if (reached.outcome == OfficePipe::Reached::Outcome::Cancelled) {
        result.ending = Attempt::Ending::Cancelled;
    } else if (reached.outcome == OfficePipe::Reached::Outcome::Refused) {
        result.problem = bridged.problem;
    } else if (expired) {
        const double seconds = m_options.startTimeout.count() / 1000.0;
        result.problem = bridged.expired
                             ? QStringLiteral("パイプ「%1」の相手が %2 秒以内に応答しませんでした")
                                   .arg(socket)
                                   .arg(seconds)
                             : QStringLiteral("%1 秒以内に接続できませんでした").arg(seconds);
    } else if (code && *code == kProfileSetUpExit) {
        result.ending = Attempt::Ending::SetUpAndExited;
    } else {
        result.problem = QStringLiteral("終了コード %1").arg(code ? *code : -1);
        if (!bridged.problem.isEmpty())
            result.problem += QStringLiteral("、") + bridged.problem;
    }
    return result;
}
