/*
 * Tests for TEventHook, which installs itself on a key source and hands each key event to OnKey.
 * The verdict that OnKey returns tells the source whether the key passes, is swallowed, or is
 * swallowed with a clipboard paste through OnPasteClipboard. The simulated source goes through a
 * GUI dispatcher, so work held there can make the key source time out. Install and Uninstall start
 * and stop the source, and destroying the hook stops it as well.
 */
#include <gtest/gtest.h>

#include "ClassEventHook.h"
#include "SimulatedInputPlatform.h"

using namespace tandemic;

namespace {

// Members are built in declaration order, so the dispatcher exists before the key source and the
// source before the hook. They are destroyed in reverse, so the hook goes first.
class EventHookTest : public ::testing::Test {
protected:
    TSimulatedGuiDispatcher gui;
    TSimulatedKeySource keys{gui};
    TEventHook hook{&keys};
    std::vector<TKeyHookEvent> seen;
    int32_t verdict = kKeyPass;
    int pastes = 0;

    void SetUp() override {
        // The callback records each event and returns whatever verdict is current, so a test can
        // change the verdict between injections.
        hook.OnKey = [this](const TKeyHookEvent& e) {
            seen.push_back(e);
            return verdict;
        };
        hook.OnPasteClipboard = [this] { ++pastes; };
    }
};

}  // namespace

// Inject returns the verdict. Only kKeyPass adds to Passed, and kKeySwallowAndPaste also calls the
// paste callback once. The first event has SecondCode equal to the key code, Handled 0, and
// Generated false.
TEST_F(EventHookTest, VerdictDecidesWhetherTheKeyPasses) {
    ASSERT_TRUE(hook.Install());
    struct Case {
        int32_t verdict;
        bool passes;
        int pastes;
    } cases[] = {{kKeyPass, true, 0}, {kKeySwallow, false, 0}, {kKeySwallowAndPaste, false, 1}};
    for (const Case& c : cases) {
        verdict = c.verdict;
        pastes = 0;
        const size_t passedBefore = keys.Passed().size();
        EXPECT_EQ(keys.Inject(0x7C, true), c.verdict);
        EXPECT_EQ(keys.Passed().size() - passedBefore, c.passes ? 1u : 0u) << c.verdict;
        EXPECT_EQ(pastes, c.pastes);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].VirtualKey, 0x7C);
    EXPECT_EQ(seen[0].SecondCode, 0x7C);
    EXPECT_TRUE(seen[0].KeyDown);
    EXPECT_EQ(seen[0].Handled, 0);
    EXPECT_FALSE(seen[0].Generated);
}

// With a zero-millisecond timeout and the dispatcher holding its work, the callback cannot answer
// in time, so the key passes even though the callback would swallow it. RunPending releases the
// held work afterwards.
TEST_F(EventHookTest, ATimeOutPassesTheKey) {
    TSimulatedKeySource slow(gui, std::chrono::milliseconds(0));
    TEventHook slowHook(&slow);
    slowHook.OnKey = [](const TKeyHookEvent&) { return kKeySwallow; };
    ASSERT_TRUE(slowHook.Install());
    gui.SetHolding(true);
    EXPECT_EQ(slow.Inject(0x7C, true), kKeyPass);
    EXPECT_EQ(slow.Passed().size(), 1u);
    gui.RunPending();
}

// A second Install returns false and does not start the source again. A second Uninstall does
// nothing. Once uninstalled, keys pass without reaching OnKey, even with a swallow verdict.
TEST_F(EventHookTest, InstallTwiceAndUninstallTwice) {
    EXPECT_TRUE(hook.Install());
    EXPECT_FALSE(hook.Install());
    EXPECT_EQ(keys.StartCount(), 1);
    hook.Uninstall();
    EXPECT_FALSE(keys.Started());
    hook.Uninstall();
    // Not installed: keys pass without reaching the callback.
    verdict = kKeySwallow;
    EXPECT_EQ(keys.Inject(0x41, true), kKeyPass);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(hook.Install());
}

// A failed start leaves the hook uninstalled, so it can be retried. A default-constructed hook has
// no source and cannot install.
TEST_F(EventHookTest, InstallFailsWhenTheKeysCannotBeTaken) {
    keys.SetStartResult(false);
    EXPECT_FALSE(hook.Install());
    EXPECT_FALSE(hook.Installed());
    keys.SetStartResult(true);
    EXPECT_TRUE(hook.Install());
    TEventHook noSource;
    EXPECT_FALSE(noSource.Install());
}

TEST_F(EventHookTest, DestroyingTheHookReleasesTheKeys) {
    {
        TEventHook scoped(&keys);
        ASSERT_TRUE(scoped.Install());
    }
    EXPECT_FALSE(keys.Started());
}
