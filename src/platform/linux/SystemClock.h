/*
 * Declares the clock that implements IClock from the system clocks.
 */
#pragma once

#include "IClock.h"

namespace tandemic {

class TSystemClock : public IClock {
public:
    int64_t TickMs() const override;
    TLocalDateTime LocalNow() const override;
    void SleepMs(int64_t ms) override;
};

}  // namespace tandemic
