/*
 * Works out how many offices may share a batch of sheets. thisMachine measures cores and available
 * memory, and officesFor takes the least of what the batch, the cores, the memory and the user's
 * limit allow, but at least one. limitSetting reads that limit, 0 standing for none. A quota or
 * memory figure that cannot be read is 0 as well and sets no bound.
 */
#include "print/OfficePool.h"

#include "shell/MessageText.h"
#include "shell/Settings.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <sched.h>

namespace {

// Counts the cores this process may run on, not those installed. When the call fails one core is
// assumed, which holds a batch to a single office.
int affinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// A control group's quota ("max 100000" is none; "200000 100000" two cores' worth).
int quotaCores() {
    QFile f(QStringLiteral("/sys/fs/cgroup/cpu.max"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
    if (parts.size() != 2 || parts[0] == "max")
        return 0;
    bool okQuota = false, okPeriod = false;
    const double quota = parts[0].toDouble(&okQuota);
    const double period = parts[1].toDouble(&okPeriod);
    if (!okQuota || !okPeriod || quota <= 0 || period <= 0)
        return 0;
    // Rounded up, so a quota of "150000 100000", one and a half cores, counts as 2.
    return std::max(1, int(std::ceil(quota / period)));
}

// The kernel gives the figure in kB: "MemAvailable:    8123456 kB" loses its 13-character label
// and its unit, and 8123456 / 1024 gives 7933.
qint64 availableMemoryMb() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

} // namespace

OfficePool::Machine OfficePool::thisMachine() {
    Machine m;
    m.cores = affinityCores();
    if (const int quota = quotaCores(); quota > 0)
        m.cores = std::min(m.cores, quota);
    m.availableMemoryMb = availableMemoryMb();
    return m;
}

int OfficePool::officesFor(int sheets, const Machine& machine, int limit) {
    if (sheets < kFewSheets)
        return 1;
    int offices = std::min(kMostOffices, sheets / kSheetsPerOffice);
    // The offices run below the windows' priority, so they may take every core: the
    // tool's own thread and the desktop still come first on them.
    offices = std::min(offices, std::max(1, machine.cores));
    // The first office is granted whatever the memory; each further one needs a whole kMbPerOffice
    // beyond kMbKeptFree. With less than kMbKeptFree available the difference is negative, and the
    // inner max turns it into no further office.
    if (machine.availableMemoryMb > 0)
        offices = std::min<qint64>(
            offices, 1 + std::max<qint64>(0, (machine.availableMemoryMb - kMbKeptFree) /
                                                 kMbPerOffice));
    if (limit > 0)
        offices = std::min(offices, limit);
    return std::max(1, offices);
}

Result<int> OfficePool::limitSetting() {
    const auto text = ReadSetting(SettingKey::Offices);
    if (!text)
        return text.error();
    const QString given = text->trimmed();
    if (given.isEmpty())
        return 0;
    bool ok = false;
    const int limit = given.toInt(&ok);
    if (!ok || limit < 0 || limit > kMostOffices)
        return Error{ErrorCode::SettingValue,
                     QStringLiteral("設定 PRINT Offices の値「%1」は使えません。0 から %2 "
                                    "までの数を指定してください（0 または空: 自動）。")
                         .arg(Displayed(*text))
                         .arg(kMostOffices)};
    return limit;
}
