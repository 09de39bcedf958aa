#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One office process in a process group of its own, started and watched by a
// supervisor thread. The process is forked from that thread with a parent-death
// signal, so it dies when the supervisor ends, and the supervisor ends only after
// the process group is gone: nothing of it outlives this object, nor the tool.
// A deadline armed around a call kills the group when the call overruns it. No
// other user may write to what the process creates (its sockets among them).
class OfficeProcess {
public:
    OfficeProcess() = default;
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts program with args, in this process's environment with the entries of
    // environment ("NAME=value") put in place of those of their names; stdout and
    // stderr go to logPath; it runs niceIncrement lower in priority than this
    // process (never above the lowest). False with a reason when the process could
    // not be forked.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, const std::string& logPath,
               int niceIncrement, std::string* error);

    pid_t pid() const { return m_pid; }
    bool running();
    // The exit code, or 128 + signal, once the process has ended.
    std::optional<int> exitCode();
    // True when the process ended within timeout.
    bool waitExit(std::chrono::milliseconds timeout);
    // Kills the whole group and waits until the process is reaped.
    void kill();

    // Kills the group unless disarm() comes within timeout.
    void arm(std::chrono::milliseconds timeout);
    void disarm();
    bool deadlineExpired();

private:
    void supervise(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, int logFd, int nice);
    void stopSupervisor();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    pid_t m_pid = -1;
    bool m_forked = false;
    std::string m_forkError;
    bool m_reaped = false;
    int m_exitCode = -1;
    bool m_stop = false;
    bool m_killed = false;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_expired = false;
};
