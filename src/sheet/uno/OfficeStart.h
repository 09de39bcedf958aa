#pragma once

#include "sheet/uno/UnoOffice.h"
#include "shell/Result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class OfficeWorkFolder;
struct OfficeLink;

// The start of an office on a prepared work folder (its profile in place), kept
// apart from the office that asks for it. One attempt starts the office process,
// reaches it through its pipe and builds the bridge; the policy around the attempts
// starts again after the first start of a fresh profile (the office sets the profile
// up and exits with 81; the profile is then kept as the seed), and gives up on a
// deadline, on a pipe that refuses, on any other ending and when the start is
// cancelled, each with its reason.
class OfficeStart {
public:
    OfficeStart(const UnoOfficeOptions& options, OfficeWorkFolder& work, QString instanceSocket,
                std::function<bool()> cancelled);

    // The link to the office that came up.
    Result<std::shared_ptr<OfficeLink>> run();

private:
    struct Attempt;
    struct LocalContext;
    struct Bridged;
    Attempt attempt(const LocalContext& local);
    Status launch(OfficeLink& link, const QString& pipe);
    static Bridged bridge(OfficeLink& link, const LocalContext& local, int fd, const QString& pipe,
                          std::chrono::steady_clock::time_point deadline,
                          const QString& problemSoFar);

    const UnoOfficeOptions& m_options;
    OfficeWorkFolder& m_work;
    QString m_instanceSocket;
    std::function<bool()> m_cancelled;
};
