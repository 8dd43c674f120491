#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

#include "DeviceAccess.h"
#include "LinuxInputBackend.h"
#include "SimulatedInputPlatform.h"
#include "TempFolder.h"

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
    EXPECT_EQ(
        log[0],
        "Cannot open /nonexistent/tandemic-test/uinput: No such file or directory. The uinput "
        "module is not loaded: load it with \"sudo modprobe uinput\".");
    EXPECT_EQ(backend.Keys().NumLockOn(), std::nullopt);

    const TKeyInput key{0x41, 0};
    backend.Sink().SendKeys({&key, 1});
    backend.Sink().MoveMouse(1, 1);
    EXPECT_EQ(log.size(), 1u);  // said once
    EXPECT_EQ(backend.Mice().DeviceName(1), "");
}

// A node that opens but makes no device (here /dev/null): every try to switch the hook on fails
// the same way and leaves no descriptor open behind it.
TEST(LinuxInputBackend, FailedUinputDeviceLeavesNoDescriptorOpen) {
    const auto openDescriptors = [] {
        const std::filesystem::directory_iterator entries("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    TSimulatedGuiDispatcher gui;
    TLinuxInputBackend backend(gui, {}, "/dev/null");
    testing::internal::CaptureStderr();
    const auto before = openDescriptors();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(backend.Keys().Start([](const TKeyHookEvent&) { return kKeyPass; }));
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot create a device through "
                                                          "/dev/null"),
              std::string::npos);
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

// The user hears once per run, without debug mode, that the hook cannot work and why; a problem
// met before anyone listens is told when the receiver comes. Each failure line reaches standard
// error once.
TEST(LinuxInputBackend, AProblemIsToldOncePerRunAndOnStandardError) {
    TSimulatedGuiDispatcher gui;
    TLinuxInputBackend backend(gui, {}, "/nonexistent/tandemic-test/uinput");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(backend.Keys().Start([](const TKeyHookEvent&) { return kKeyPass; }));
    EXPECT_FALSE(backend.Keys().Start([](const TKeyHookEvent&) { return kKeyPass; }));
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_EQ(standardError,
              "tandemic: Cannot open /nonexistent/tandemic-test/uinput: No such file or "
              "directory. The uinput module is not loaded: load it with \"sudo modprobe "
              "uinput\".\n");

    std::vector<std::string> notices;
    gui.SetHolding(true);
    backend.SetNotice([&](const std::string& text) { notices.push_back(text); });
    EXPECT_TRUE(notices.empty()) << "told on the GUI thread's turn, not inside the call";
    gui.RunPending();
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Special keys, macros and mouse modes are off. Cannot open "
                           "/nonexistent/tandemic-test/uinput: No such file or directory. The "
                           "uinput module is not loaded: load it with \"sudo modprobe uinput\"."});

    backend.Keys().Start([](const TKeyHookEvent&) { return kKeyPass; });
    gui.RunPending();
    EXPECT_EQ(notices.size(), 1u);
}

TEST(DeviceAccess, ProblemNamesNodeReasonAndTheStepLeft) {
    const TAccessRules tree{"packaging/70-tandemic.rules", false};
    const TAccessRules prefix{"/usr/local/lib/udev/rules.d/70-tandemic.rules", false};
    const TAccessRules inPlace{"/usr/lib/udev/rules.d/70-tandemic.rules", true};
    struct Case {
        std::string node;
        int error;
        TDeviceNodeKind kind;
        TAccessRules rules;
        std::string text;
    };
    const Case cases[] = {
        {"/dev/hidraw3", EACCES, TDeviceNodeKind::Half, tree,
         "Cannot open /dev/hidraw3: Permission denied. Install packaging/70-tandemic.rules, then "
         "replug the halves."},
        {"/dev/input/event7", EPERM, TDeviceNodeKind::Half, tree,
         "Cannot open /dev/input/event7: Operation not permitted. Install "
         "packaging/70-tandemic.rules, then replug the halves."},
        {"/dev/uinput", EACCES, TDeviceNodeKind::Uinput, tree,
         "Cannot open /dev/uinput: Permission denied. Install packaging/70-tandemic.rules, then "
         "log out and in again."},
        // Installed where udev does not look: the installed file is named.
        {"/dev/hidraw3", EACCES, TDeviceNodeKind::Half, prefix,
         "Cannot open /dev/hidraw3: Permission denied. Install "
         "/usr/local/lib/udev/rules.d/70-tandemic.rules, then replug the halves."},
        // udev has the rules (the package put them there): only the step left.
        {"/dev/hidraw3", EACCES, TDeviceNodeKind::Half, inPlace,
         "Cannot open /dev/hidraw3: Permission denied. The access rules are installed: replug "
         "the halves."},
        {"/dev/uinput", EACCES, TDeviceNodeKind::Uinput, inPlace,
         "Cannot open /dev/uinput: Permission denied. The access rules are installed: log out "
         "and in again."},
        {"/dev/uinput", ENOENT, TDeviceNodeKind::Uinput, inPlace,
         "Cannot open /dev/uinput: No such file or directory. The uinput module is not loaded: "
         "load it with \"sudo modprobe uinput\"."},
        {"/dev/hidraw3", ENOENT, TDeviceNodeKind::Half, tree,
         "Cannot open /dev/hidraw3: No such file or directory."},
        {"/dev/hidraw3", ENODEV, TDeviceNodeKind::Half, tree,
         "Cannot open /dev/hidraw3: No such device."},
        {"/dev/hidraw3", EBUSY, TDeviceNodeKind::Half, tree,
         "Cannot open /dev/hidraw3: Device or resource busy."},
        {"/dev/hidraw3", 0, TDeviceNodeKind::Half, tree, "Cannot open /dev/hidraw3."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceAccessProblem(c.node, c.error, c.kind, c.rules), c.text);
    }
    EXPECT_EQ(NoHalvesRulesHint(prefix),
              "If they are, /usr/local/lib/udev/rules.d/70-tandemic.rules may be missing: install "
              "it, then replug the halves.");
    EXPECT_EQ(NoHalvesRulesHint(inPlace), "If they are, replug them.");
}

// The rules named are this program's own: an installation's copy, else the source tree's; and
// they are in place when a folder udev reads holds them.
TEST(DeviceAccess, RulesAreFoundBesideTheProgramAndInUdevsFolders) {
    test::TempFolder install;
    install.write("usr/local/lib/udev/rules.d/70-tandemic.rules", "# rules\n");
    std::filesystem::create_directories(install.path() / "usr/local/bin");
    test::TempFolder system;
    const std::string bin = (install.path() / "usr/local/bin").string() + "/";

    TAccessRules found = FindAccessRules(bin, system.path().string());
    EXPECT_EQ(found.File,
              (install.path() / "usr/local/lib/udev/rules.d/70-tandemic.rules").string());
    EXPECT_FALSE(found.Installed);

    // The build folder has no installed copy: the tree's file.
    found = FindAccessRules(system.path().string() + "/", system.path().string());
    EXPECT_EQ(found.File, std::string(TANDEMIC_TEST_SOURCE_DIR) + "/packaging/70-tandemic.rules");

    for (const char* folder :
         {"etc/udev/rules.d", "usr/lib/udev/rules.d", "lib/udev/rules.d", "run/udev/rules.d"}) {
        SCOPED_TRACE(folder);
        test::TempFolder root;
        EXPECT_FALSE(FindAccessRules(bin, root.path().string()).Installed);
        root.write(std::string(folder) + "/70-tandemic.rules", "# rules\n");
        EXPECT_TRUE(FindAccessRules(bin, root.path().string()).Installed);
    }
}
