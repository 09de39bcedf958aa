/*
 * Turns termination signals into a recorded number and a wake-up on a pipe. install() opens the
 * pipe before it sets the handler, which stores the first signal and writes one byte; ordinary
 * code then polls received(), or the event loop's notifier drains the pipe and may quit.
 * endByReceivedSignal() comes last, as it does not return once a signal was caught.
 */
#include "shell/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gReceived{0};
int gPipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores without a lock");

void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    int none = 0;
    gReceived.compare_exchange_strong(none, signal);
    const char byte = 1;
    // The pipe is non-blocking: a full pipe means a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool TerminationSignals::install(bool quitEventLoop) {
    // A repeated call changes nothing, so the first call's quitEventLoop stays in force.
    if (gPipe[0] >= 0)
        return true;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return false;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, [quitEventLoop] {
            char bytes[64];
            while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
            }
            const int signal = gReceived.load();
            // SIGTERM is 15, so the loop then exits with 143.
            if (signal != 0 && quitEventLoop)
                QCoreApplication::exit(128 + signal);
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Keeps the other two signals waiting while the handler runs.
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    // SA_RESETHAND: the second signal of a kind gets its default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    return true;
}

int TerminationSignals::received() {
    return gReceived.load();
}

QString TerminationSignals::name(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void TerminationSignals::endByReceivedSignal() {
    const int signal = gReceived.load();
    if (signal == 0)
        return;
    ::signal(signal, SIG_DFL);
    // raise() on a blocked signal would only leave it pending, so it is unblocked first; _exit()
    // covers a raise() that returns.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}
