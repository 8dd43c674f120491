#pragma once

// The programmer on a scripted HID transport: for tests of the exact reports it sends and reads.

#include "ClassTandemicProgrammer.h"
#include "FakeClock.h"
#include "ScriptedHid.h"

namespace tandemic::test {

struct ScriptedProgrammer {
    FakeClock clock;
    ScriptedHid hid{clock};
    TTandemicProgrammer programmer{hid, clock};

    // Opens the scripted device and forgets the writes, reads and pauses of the open.
    [[nodiscard]] bool OpenAndForget() {
        if (!programmer.OpenDevicePath("/dev/hidraw0")) return false;
        hid.writes.clear();
        hid.readTimeouts.clear();
        clock.pauses.clear();
        return true;
    }
};

}  // namespace tandemic::test
