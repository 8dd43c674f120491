#include <gtest/gtest.h>

#include "LinuxInputBackend.h"
#include "SimulatedInputPlatform.h"

using namespace tandemic;

// Without a uinput device the keys cannot be taken: the hook stays off, the log says why,
// and output is dropped without harm.
TEST(LinuxInputBackend, WithoutUinputTheKeysAreNotTaken) {
    TSimulatedGuiDispatcher gui;
    std::vector<std::string> log;
    TLinuxInputBackend backend(
        gui, [&](const std::string& line) { log.push_back(line); },
        "/nonexistent/tandemic-test/uinput");
    EXPECT_FALSE(backend.Keys().Start([](const TKeyHookEvent&) { return kKeyPass; }));
    EXPECT_FALSE(backend.Keys().Started());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Cannot open /nonexistent/tandemic-test/uinput: No such file or directory");
    EXPECT_EQ(backend.Keys().NumLockOn(), std::nullopt);

    const TKeyInput key{0x41, 0};
    backend.Sink().SendKeys({&key, 1});
    backend.Sink().MoveMouse(1, 1);
    EXPECT_EQ(log.size(), 1u);  // said once
    EXPECT_EQ(backend.Mice().DeviceName(1), "");
}

// The mouse source needs no uinput device; with no half plugged in it reads nothing yet and
// waits for one.
TEST(LinuxInputBackend, MouseSourceStartsWithoutHalves) {
    TSimulatedGuiDispatcher gui;
    std::vector<std::string> log;
    TLinuxInputBackend backend(
        gui, [&](const std::string& line) { log.push_back(line); },
        "/nonexistent/tandemic-test/uinput");
    EXPECT_TRUE(backend.Mice().Start([](const TRawMouseRecord&) {}));
    backend.Mice().Stop();
}
