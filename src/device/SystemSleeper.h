#pragma once

#include "HidTransport.h"

namespace tandemic {

// Real pauses on the steady clock.
class TSystemSleeper : public ISleeper {
public:
    void sleep(int milliseconds) override;
    int64_t nowMs() const override;
};

// The program's one real-time sleeper.
ISleeper& SystemSleeper();

}  // namespace tandemic
