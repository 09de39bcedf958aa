#pragma once

#include <QString>

#include <sys/types.h>

#include <chrono>
#include <functional>

// How the tool reaches its office on a machine shared with other users. The office
// listens on a socket /tmp/OSL_PIPE_<uid>_<name> (in /var/tmp when /tmp is not
// writable), whatever TMPDIR says, and whoever creates that path first owns the
// conversation. So the name holds 128 random bits, the socket must be one of ours
// before we connect, and the process at the other end must be the office we started.
// The office also keeps a pipe of its own named after its profile folder, and leaves
// both behind when it is killed: the tool removes them once the office is gone.
namespace OfficePipe {

// 128 bits from the kernel's random source as 32 hex digits; empty when the kernel
// gives none.
QString randomHex();
// A pipe name no one can guess: "tavlo_" and randomHex(); empty as randomHex is.
QString randomName();

// Where the office puts its sockets; empty when neither folder is writable.
QString socketFolder();
QString socketPath(const QString& pipeName);
// The pipe the office keeps for a second office on the same profile (given as the
// URL passed to the office), named by a digest of that URL.
QString instancePipeName(const QString& profileUrl);

// True when path names a socket an office of the tool could have made: in the
// socket folder, under this user's prefix, with a name of the tool's or the office's
// own shape. What a record of stale sockets lists is removed only when it passes.
bool isOfficeSocketPath(const QString& path);

// Removes the socket at path when it is one of ours: a socket, not a link, owned by
// this user. True when it was removed or is not there.
bool removeIfOurs(const QString& path);

struct Reached {
    enum class Outcome {
        Connected,   // fd is connected to the office
        OfficeEnded, // the office ended before its socket could be reached
        Refused,     // the path holds something that is not our office's; problem says what
        TimedOut,
        Cancelled,
    };
    Outcome outcome = Outcome::TimedOut;
    int fd = -1; // non-blocking, close-on-exec; the caller owns it
    QString problem;
};

// Waits until the office's socket at path appears and connects to it, until deadline.
// Refuses, without sending anything, a path that is not a socket of this user, and a
// socket whose listener is not the process office. officeRunning and cancelled are
// asked between tries.
Reached connectToOffice(const QString& path, pid_t office,
                        std::chrono::steady_clock::time_point deadline,
                        const std::function<bool()>& officeRunning,
                        const std::function<bool()>& cancelled);

} // namespace OfficePipe
