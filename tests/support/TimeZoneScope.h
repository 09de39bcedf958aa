#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The process's local time zone (TZ) for as long as this lives, then the one before,
// whatever way the test leaves.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* tz) : m_saved(qgetenv("TZ")) {
        qputenv("TZ", tz);
        ::tzset();
    }
    ~TimeZoneScope() {
        if (m_saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    QByteArray m_saved;
};
