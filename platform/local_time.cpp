/*
 * Takes one reading of the realtime clock and splits it into local calendar fields, so the
 * milliseconds belong to the same instant as the seconds.
 */
#include "platform/local_time.hpp"

#include <ctime>

namespace platform {

LocalTime local_time_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

} // namespace platform
