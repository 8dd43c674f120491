/*
 * A real-time ISleeper on the standard thread sleep and steady clock, with one shared instance.
 */
#include "SystemSleeper.h"

#include <chrono>
#include <thread>

namespace tandemic {

ISleeper& SystemSleeper() {
    // A function-local static is built on the first call and is the same object for every caller.
    static TSystemSleeper sleeper;
    return sleeper;
}

void TSystemSleeper::sleep(int milliseconds) {
    // A zero or negative pause returns at once.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t TSystemSleeper::nowMs() const {
    // The steady clock does not follow changes of the wall clock, and its epoch is unspecified, so
    // only differences between readings are meaningful.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tandemic
