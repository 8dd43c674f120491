#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>
#include <thread>

#include "QtDesktop.h"

using namespace tandemic;

namespace {

// One application object for the suite (offscreen, as CTest sets it).
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "tandemic_platform_tests";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    return app;
}

}  // namespace

TEST(QtGuiDispatcher, RunsWorkOnTheGuiThread) {
    App();
    TQtGuiDispatcher gui;
    EXPECT_TRUE(gui.OnGuiThread());
    int direct = 0;
    gui.InvokeAndWait([&] { ++direct; });
    EXPECT_EQ(direct, 1);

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
    EXPECT_EQ(log, (std::vector<std::string>{"Cannot start /nonexistent/tandemic-test/program",
                                             "Cannot start no-such-program-tandemic-test"}));
}
