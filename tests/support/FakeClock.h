#pragma once

#include <cstdint>
#include <vector>

#include "HidTransport.h"

namespace tandemic::test {

// Virtual time: pauses and read time-outs move it forward at once, so tests never sleep.
class FakeClock : public ISleeper {
public:
    void sleep(int milliseconds) override {
        pauses.push_back(milliseconds);
        if (milliseconds > 0) now_ += milliseconds;
    }
    int64_t nowMs() const override { return now_; }
    void advance(int64_t milliseconds) { now_ += milliseconds; }

    std::vector<int> pauses;  // every pause asked for through sleep(), in order

private:
    int64_t now_ = 0;
};

}  // namespace tandemic::test
