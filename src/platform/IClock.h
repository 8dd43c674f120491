/*
 * A clock behind an interface: monotonic ticks, the local date and time split into fields, and a
 * blocking sleep.
 */
#pragma once

#include <cstdint>

namespace tandemic {

// Compared field by field, milliseconds and weekday included.
struct TLocalDateTime {
    int Year = 0;
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int DayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    friend bool operator==(const TLocalDateTime&, const TLocalDateTime&) = default;
};

class IClock {
public:
    virtual ~IClock() = default;

    // Monotonic milliseconds (the tick count).
    virtual int64_t TickMs() const = 0;
    virtual TLocalDateTime LocalNow() const = 0;
    virtual void SleepMs(int64_t ms) = 0;
};

}  // namespace tandemic
