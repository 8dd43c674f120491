#pragma once

// Pauses of the device link that keep the program alive. The device runs stay on the GUI thread
// and keep their order of steps; while one of their pauses or reads goes on, pending events other
// than user input are handled: the keyboard hook's verdicts, timers, repaints. User input to the
// program's own windows waits until the run is over, so nothing can start beside the run.

#include "HidTransport.h"

namespace tandemic {

// Handles pending events, except user input, for `milliseconds` of real time; returns at once
// off the GUI thread (there it only blocks) or without an application.
void PumpEventsFor(int milliseconds);
// Handles the events pending now, except user input (nothing off the GUI thread).
void PumpPendingEvents();

class TEventPumpingSleeper : public ISleeper {
public:
    // Real pauses. With `virtualTime` (tests), the pause lasts `realScale` of its length in real
    // time and then moves the virtual clock on by the whole pause; `nowMs` reads that clock.
    explicit TEventPumpingSleeper(ISleeper* virtualTime = nullptr, double realScale = 1.0);

    void sleep(int milliseconds) override;
    int64_t nowMs() const override;

private:
    ISleeper* virtualTime_;
    double realScale_;
};

}  // namespace tandemic
