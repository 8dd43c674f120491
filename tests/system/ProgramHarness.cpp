/*
 * Lets a gtest binary run the whole program in its own process. WriteDefaultLayerLayout prepares a
 * home folder, RunProgramWhile builds and shows the main window, runs Qt's event loop on the
 * calling thread and runs the check's body on a driver thread. The driver reaches GUI-owned
 * objects only through RunOnGui, which blocks on a queued call to the application object. When the
 * driver returns, it queues a quit, exec returns and the thread is joined. RunProgramChecks must
 * have created the QApplication before any of these run.
 */
#include "ProgramHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <chrono>
#include <fstream>
#include <thread>

#include "ClassTandemicLayout.h"
#include "EvdevNodes.h"
#include "GuestHalf.h"
#include "MainUnit.h"

namespace tandemic::system {

using namespace std::chrono_literals;

void WriteDefaultLayerLayout(const std::string& home, const std::string& name,
                             const std::function<void(TTandemicLayout&)>& edit) {
    constexpr const char* kExtension = ".tandemiclayout";
    const std::string folder = home + "/.tandemic3/" + kProgramDeviceType + "/";
    TTandemicLayout layout;
    // A fatal ASSERT here returns from this helper before anything is saved or written.
    ASSERT_EQ(layout.LoadFromFile(BinaryFolder() + "/layouts/" + kProgramDeviceType + "/QWERTY" +
                                  kExtension),
              LayoutLoadResult::Loaded);
    layout.name = name;
    edit(layout);
    ASSERT_TRUE(layout.SaveToFile(folder + name + kExtension));
    // The ofstream temporaries are flushed and closed at the end of each statement, so both files
    // are complete when this returns.
    std::ofstream(folder + kProgramDeviceType + ".json") << R"({"FN_Default": ")" << name << "\"}";
    std::ofstream(home + "/.tandemic3/config.ini")
        << "[tandemic]\nDeviceType=" << kProgramDeviceType << "\nEnableKeyboardHook=1\n";
}

void RunOnGui(const std::function<void()>& work) {
    // Blocks the caller until `work` has run on qApp's thread. Calling it from the GUI thread
    // itself would deadlock.
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

bool WaitUntilTaken(EventNode& own) {
    bool taken = false;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // Probes every 100 ms for at most 15 s. `taken` is written on the GUI thread and read here
    // only after the blocking call has returned.
    while (!taken && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        RunOnGui([&] { taken = own.GrabbedElsewhere(); });
    }
    return taken;
}

void RunProgramWhile(const std::string& home, const std::function<void(TMainForm&)>& drive) {
    TMainFormConfig config;
    config.HomeFolder = home;
    config.ProgramPath = BinaryFolder() + "/tandemic";
    config.Arguments = {"tandemic", "-minimize"};
    config.TrayAvailable = false;
    TMainForm window(std::move(config));
    window.ShowAtStart();

    // Captures `window` by reference. That is only sound because exec and join below keep this
    // frame alive until the driver ends.
    std::thread driver([&] {
        drive(window);
        // The quit is queued, so it runs on the GUI thread after every call the driver made.
        QMetaObject::invokeMethod(
            qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
}

int RunProgramChecks(int argc, char** argv) {
    // Set before the QApplication exists, so the platform plugin and keymap read them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XKB_DEFAULT_LAYOUT", "us");
    // QApplication takes argc by reference and strips the Qt options it knows, leaving the rest
    // for gtest.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tandemic Software");
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace tandemic::system
