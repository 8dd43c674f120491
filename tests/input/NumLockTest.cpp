/*
 * Checks that ForceNumLockOn sends key input only when the key state reports NumLock as off, and
 * sends nothing when it is on or unknown.
 */
#include <gtest/gtest.h>

#include "ForceNumLock.h"
#include "SimulatedInputPlatform.h"

using namespace tandemic;

TEST(ForceNumLockOn, PressesNumLockOnlyWhenItIsKnownToBeOff) {
    struct Case {
        std::optional<bool> state;
        std::vector<TKeyInput> sent;
    } cases[] = {
        {false, {{0x90, 1}, {0x90, 3}}},
        {true, {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        TSimulatedInputPlatform p;
        p.Keys.SetNumLock(c.state);
        ForceNumLockOn(p.Keys, p.Sink);
        EXPECT_EQ(p.Sink.Keys(), c.sent);
        EXPECT_LE(p.Sink.KeyBatches().size(), 1u);
    }
}
