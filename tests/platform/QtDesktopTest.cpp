/*
 * Tests the Qt desktop pieces against the single offscreen application from TestApp. The
 * dispatcher runs work inline when called on the GUI thread, and from a worker thread it moves
 * work onto the GUI thread. The screen reports monitors, and the clipboard returns non-ASCII text
 * unchanged. The launcher logs each program it cannot start. A screen whose pointer placement is
 * refused logs once, however many monitor commands fail. Each test calls App() first, so the
 * application exists before any Qt object is made.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>
#include <thread>

#include "MonitorMoves.h"
#include "QtDesktop.h"
#include "QtTestApp.h"

using namespace tandemic;

namespace {

QGuiApplication& App() { return TestApp(); }

}  // namespace

TEST(QtGuiDispatcher, RunsWorkOnTheGuiThread) {
    App();
    TQtGuiDispatcher gui;
    EXPECT_TRUE(gui.OnGuiThread());
    int direct = 0;
    gui.InvokeAndWait([&] { ++direct; });
    EXPECT_EQ(direct, 1);

    // onGui starts true and is ANDed in each piece of work, so a single run off the GUI thread
    // leaves it false.
    std::atomic<bool> posted{false}, waited{false}, onGui{true};
    std::jthread worker([&] {
        EXPECT_FALSE(gui.OnGuiThread());
        gui.Post([&] {
            onGui = onGui && gui.OnGuiThread();
            posted = true;
        });
        gui.InvokeAndWait([&] {
            onGui = onGui && gui.OnGuiThread();
            waited = true;
        });
    });
    while (!waited) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // The posted work was queued before the waited work, so it is expected to have run by the time
    // waited is set.
    EXPECT_TRUE(posted);
    EXPECT_TRUE(onGui);
}

TEST(QtDesktop, ScreenAndClipboard) {
    App();
    TQtGuiDispatcher gui;
    TQtScreen screen(gui);
    EXPECT_FALSE(screen.Monitors().empty());
    TQtClipboard clipboard(gui);
    clipboard.SetText("Grüße");
    EXPECT_EQ(clipboard.Text(), "Grüße");
}

TEST(QtDesktop, LauncherReportsWhatCannotStart) {
    App();
    std::vector<std::string> log;
    TQtLauncher launcher([&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(launcher.Start("true", "--ignored 'two words'"));
    EXPECT_FALSE(launcher.Start("/nonexistent/tandemic-test/program", ""));
    EXPECT_FALSE(launcher.Start("no-such-program-tandemic-test", "x"));
    // A successful start adds nothing to the log, so only the two failures appear, each named as
    // given.
    EXPECT_EQ(log, (std::vector<std::string>{"Cannot start /nonexistent/tandemic-test/program",
                                             "Cannot start no-such-program-tandemic-test"}));
}

// The monitor commands on a desktop that refuses to let programs place the pointer: the pointer
// stays and the log says so once per run, not once per command.
TEST(QtDesktop, ARefusedPointerMoveIsLoggedOnce) {
    App();
    TQtGuiDispatcher gui;
    std::vector<std::string> log;
    const auto logger = [&](const std::string& line) { log.push_back(line); };
    TQtScreen allowed(gui, logger, TPointerPlacement::Allowed);
    // All three screens read the same pointer, so this position is the baseline the refused screen
    // must leave untouched.
    allowed.SetCursorPos({10, 20});
    ASSERT_EQ(allowed.CursorPos(), (TScreenPoint{10, 20}));
    EXPECT_TRUE(log.empty());

    TQtScreen refused(gui, logger, TPointerPlacement::Refused);
    // Two refused commands but one log line: the refusal is reported once per run.
    CursorToRightMonitor(refused);
    CursorToLeftMonitor(refused);
    EXPECT_EQ(refused.CursorPos(), (TScreenPoint{10, 20}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "This desktop does not let programs move the pointer: \"monitor left\" and "
                       "\"monitor right\" do nothing"}));

    // Where the pointer does arrive, a checked desktop says nothing.
    TQtScreen checked(gui, logger, TPointerPlacement::Checked);
    CursorToRightMonitor(checked);
    EXPECT_NE(checked.CursorPos(), (TScreenPoint{10, 20}));
    EXPECT_EQ(log.size(), 1u);
}
