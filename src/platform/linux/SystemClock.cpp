/*
 * Supplies the platform clock: a monotonic millisecond tick, the local wall-clock time split into
 * calendar fields, and a sleep that ignores durations that are not positive.
 */
#include "SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace tandemic {

int64_t TSystemClock::TickMs() const {
    using namespace std::chrono;
    // steady_clock never jumps when the wall clock is changed, so differences between ticks stay
    // usable as intervals.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TLocalDateTime TSystemClock::LocalNow() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills the caller's struct instead of shared static storage; tm_year counts from
    // 1900 and tm_mon from 0, hence the offsets below.
    localtime_r(&seconds, &local);
    TLocalDateTime t;
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
    // Taken from the same `now` as the seconds, so the fields agree; 1700000000345 ms gives 345.
    t.Millisecond =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    t.DayOfWeek = local.tm_wday;
    return t;
}

void TSystemClock::SleepMs(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace tandemic
