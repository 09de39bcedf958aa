#include "sheet/uno/OfficeProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// The child keeps the nice value it inherits.
constexpr int kKeepNice = std::numeric_limits<int>::min();

// This process's environment with the entries of changes in place of those of their
// names.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || nameOf(change) == nameOf(entry);
        if (!replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}
} // namespace

OfficeProcess::~OfficeProcess() {
    stopSupervisor();
}

bool OfficeProcess::start(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, const std::string& logPath,
                          int niceIncrement, std::string* error) {
    stopSupervisor();
    {
        std::lock_guard lock(m_mutex);
        m_pid = -1;
        m_forked = false;
        m_forkError.clear();
        m_reaped = false;
        m_exitCode = -1;
        m_stop = false;
        m_killed = false;
        m_deadline.reset();
        m_expired = false;
    }
    int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0)
        logFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The nice value is a thread's on Linux: the child takes the one of the thread
    // that forks it, so the target is the caller's, fixed here.
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    const int nice =
        niceIncrement > 0 && errno == 0 ? std::min(own + niceIncrement, 19) : kKeepNice;
    m_thread = std::thread(&OfficeProcess::supervise, this, program, args,
                           environmentWith(environment), logFd, nice);
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_forked || !m_forkError.empty(); });
    if (!m_forked) {
        if (error)
            *error = m_forkError;
        lock.unlock();
        m_thread.join();
        return false;
    }
    return true;
}

void OfficeProcess::supervise(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment, int logFd, int nice) {
    // Everything the child touches is prepared before fork: between fork and exec
    // only async-signal-safe calls are allowed.
    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = environment;
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        setpgid(0, 0);
        // Before exec, so that every thread the office makes inherits it; raising
        // the value needs no privilege, and a failure leaves the office as it was.
        if (nice != kKeepNice)
            syscall(SYS_setpriority, PRIO_PROCESS, 0, nice);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // No one else may write to what it creates: connecting to a socket takes
        // write permission, so no other user can reach the office and drive it.
        umask(umask(0) | 022);
        if (devNull >= 0)
            dup2(devNull, 0);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        syscall(SYS_close_range, 3U, ~0U, 0U);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (devNull >= 0)
        ::close(devNull);
    if (logFd >= 0)
        ::close(logFd);

    std::unique_lock lock(m_mutex);
    if (pid < 0) {
        m_forkError = std::strerror(errno);
        m_cv.notify_all();
        return;
    }
    setpgid(pid, pid); // the child does the same; whichever runs first wins
    m_pid = pid;
    m_forked = true;
    m_cv.notify_all();

    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (m_deadline && now >= *m_deadline) {
            m_deadline.reset();
            m_expired = true;
            m_killed = true;
        }
        if (m_stop)
            m_killed = true;
        if (m_killed)
            ::kill(-pid, SIGKILL);

        // Look without reaping, so that the group id cannot be reused before the
        // rest of the group has been killed.
        siginfo_t info{};
        const int r = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) {
            ::kill(-pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_reaped = true;
            m_deadline.reset();
            m_cv.notify_all();
            return;
        }
        if (r < 0 && errno == ECHILD) {
            m_reaped = true;
            m_cv.notify_all();
            return;
        }
        auto wake = std::chrono::steady_clock::now() + kPollInterval;
        if (m_deadline && *m_deadline < wake)
            wake = *m_deadline;
        m_cv.wait_until(lock, wake);
    }
}

bool OfficeProcess::running() {
    std::lock_guard lock(m_mutex);
    return m_forked && !m_reaped;
}

std::optional<int> OfficeProcess::exitCode() {
    std::lock_guard lock(m_mutex);
    if (!m_reaped)
        return std::nullopt;
    return m_exitCode;
}

// Also true when nothing was ever forked.
bool OfficeProcess::waitExit(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_forked)
        return true;
    return m_cv.wait_for(lock, timeout, [this] { return m_reaped; });
}

void OfficeProcess::kill() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_forked)
            return;
        m_killed = true;
        m_cv.notify_all();
    }
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_reaped; });
}

// A second call replaces the earlier deadline.
void OfficeProcess::arm(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    m_deadline = std::chrono::steady_clock::now() + timeout;
    m_cv.notify_all();
}

// Comes too late once the deadline has fired: the kill stands, and deadlineExpired() stays true
// until the next start().
void OfficeProcess::disarm() {
    std::lock_guard lock(m_mutex);
    m_deadline.reset();
}

bool OfficeProcess::deadlineExpired() {
    std::lock_guard lock(m_mutex);
    return m_expired;
}

void OfficeProcess::stopSupervisor() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_cv.notify_all();
    }
    m_thread.join();
}
