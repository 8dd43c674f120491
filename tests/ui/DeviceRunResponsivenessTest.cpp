// The device runs stay on the GUI thread; while they pause or wait for a reply, the keyboard
// hook's verdict requests are answered, and user input to the program's windows waits.

#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QInputDevice>
#include <QMainWindow>
#include <QPointingDevice>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ClassTandemic.h"
#include "ClassTandemicProgrammer.h"
#include "DeviceRuns.h"
#include "EventPumpingSleeper.h"
#include "FakeClock.h"
#include "IdleHidApi.h"
#include "KeyVerdictGate.h"
#include "QtDesktop.h"
#include "SimulatedHalf.h"
#include "UtilsUnit.h"
#include "formtandemicsaveprogress.h"

using namespace tandemic;
using namespace tandemic::test;
using Clock = std::chrono::steady_clock;

namespace {

// The real progress window, noting when the run is inside one of its progress calls.
struct WatchedProgress : IDeviceRunProgress {
    TfrmTandemicSaveProgress& form;
    bool inProgressCall = false;
    std::atomic<bool> running{false};

    explicit WatchedProgress(TfrmTandemicSaveProgress& f) : form(f) {}
    void BeginRun() override {
        running = true;
        form.BeginRun();
    }
    void SetCurrentDevice(const std::string& text) override { form.SetCurrentDevice(text); }
    void Progress(const std::string& message, double percent) override {
        inProgressCall = true;
        form.Progress(message, percent);
        inProgressCall = false;
    }
    void LogLine(const std::string& line) override { form.LogLine(line); }
    void EndRun() override {
        form.EndRun();
        running = false;
    }
};

// Counts the user input that reaches a window, and when.
struct InputWatch : QObject {
    const std::atomic<bool>& running;
    int duringRun = 0;
    int afterRun = 0;
    explicit InputWatch(const std::atomic<bool>& r) : running(r) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            ++(running ? duringRun : afterRun);
        }
        return false;
    }
};

// Where the GUI thread was when it answered a key.
struct Answer {
    bool inRun;
    bool inProgressCall;
};

struct ResponsiveRun : ::testing::Test {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    // Every pause really passes (at a twentieth of its length) and moves the halves' time on.
    TEventPumpingSleeper sleeper{&clock, 0.05};
    TIdleHidApi hid{bus, sleeper, PumpPendingEvents};
    TTandemicProgrammer programmer{hid, sleeper};
    TDeviceBusy busy;
    TfrmTandemicSaveProgress form;
    WatchedProgress window{form};
    std::vector<std::string> messages;
    TDeviceRunContext context{programmer, sleeper, busy, window,
                              [this](const std::string& text) { messages.push_back(text); }};

    TQtGuiDispatcher gui;
    TKeyVerdictGate gate{gui};
    QMainWindow mainWindow;
    InputWatch input{window.running};
    std::vector<Answer> answers;  // GUI thread only
    std::atomic<int> timeouts{0};

    ResponsiveRun() {
        // The window system's input devices are made on first use: here, on the GUI thread.
        QInputDevice::primaryKeyboard();
        QPointingDevice::primaryPointingDevice();
        mainWindow.resize(300, 200);
        mainWindow.show();
        mainWindow.installEventFilter(&input);
        gate.SetHandler([this](const TKeyHookEvent&) {
            answers.push_back({window.running, window.inProgressCall});
            return kKeySwallow;
        });
    }

    // Runs `run` while another thread types on a half the way the hook does, and clicks and
    // types into the main window through the window system.
    template <typename Run>
    void typeDuring(Run run) {
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        QWindow* target = mainWindow.windowHandle();
        std::thread typist([&] {
            TKeyHookEvent key;
            key.VirtualKey = 0x41;
            key.KeyDown = true;
            for (int i = 0; !stop; ++i) {
                // A key that waited out the verdict time-out passes unanswered.
                if (gate.Ask(key) != kKeySwallow) ++timeouts;
                if (i % 10 == 0 && window.running) {
                    const QPointF at(10, 10);
                    QWindowSystemInterface::handleMouseEvent<
                        QWindowSystemInterface::AsynchronousDelivery>(
                        target, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress);
                    QWindowSystemInterface::handleMouseEvent<
                        QWindowSystemInterface::AsynchronousDelivery>(
                        target, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease);
                    QWindowSystemInterface::handleKeyEvent<
                        QWindowSystemInterface::AsynchronousDelivery>(target, QEvent::KeyPress,
                                                                      Qt::Key_A, Qt::NoModifier);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            finished = true;
        });
        run();
        stop = true;
        // The typist's last key may still wait for the GUI thread.
        while (!finished) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        typist.join();
        QCoreApplication::processEvents();
    }

    void expectAnsweredDuringTheRun() {
        EXPECT_EQ(timeouts, 0) << "a key waited out the verdict time-out";
        const auto inRun =
            std::count_if(answers.begin(), answers.end(), [](const Answer& a) { return a.inRun; });
        const auto inPauses = std::count_if(answers.begin(), answers.end(), [](const Answer& a) {
            return a.inRun && !a.inProgressCall;
        });
        EXPECT_GE(inRun, 10);
        // Answered in the run's pauses and reads, not only when it reports progress.
        EXPECT_GT(inPauses, inRun / 2);
        EXPECT_EQ(input.duringRun, 0);
        // The input was real and only waited: it arrives once the run is over.
        EXPECT_GT(input.afterRun, 0);
    }
};

}  // namespace

TEST_F(ResponsiveRun, SaveToTwoHalvesAnswersKeysAndHoldsUserInput) {
    SimulatedHalf& left = bus.addHalf("Tandemic Glide - Left");
    SimulatedHalf& right = bus.addHalf("Tandemic Glide - Right");
    TTandemic model;
    auto layout = std::make_unique<TTandemicLayout>();
    layout->name = "Default";
    layout->Layer = kLayerDefault;
    model.UserLayouts.push_back(std::move(layout));

    TDeviceRunResult result{};
    typeDuring([&] {
        result =
            SaveToDevices(context, model, [this]() -> std::optional<std::vector<TDeviceTarget>> {
                std::vector<TDeviceTarget> targets;
                for (size_t i = 0; i < programmer.Paths.size(); ++i) {
                    targets.push_back({programmer.Paths[i], programmer.Names[i]});
                }
                return targets;
            });
    });

    EXPECT_EQ(result, TDeviceRunResult::Finished);
    EXPECT_TRUE(left.blocks.count(2) && right.blocks.count(2));
    expectAnsweredDuringTheRun();
}

TEST_F(ResponsiveRun, FirmwareUpdateAnswersKeysAndHoldsUserInput) {
    SimulatedHalf& half = bus.addHalf("Tandemic Glide - Left");
    programmer.EnumerateDevices();
    const std::string image = SyntheticFirmwareImage(3);

    TDeviceRunResult result{};
    typeDuring([&] {
        result = UpdateFirmwareOfDevices(context, {{programmer.Paths[0], programmer.Names[0]}},
                                         BytesToHex(image));
    });

    EXPECT_EQ(result, TDeviceRunResult::Finished);
    EXPECT_EQ(half.flashPage(12), image.substr(12 * 512, 512));
    expectAnsweredDuringTheRun();
}

// A quit request (the tray's Exit, a termination signal) ends every event loop, but a run that
// is going on finishes first: its later pauses still last and still answer the hook.
TEST(EventPumpingPause, AfterAQuitRequestStillLastsAndHandlesPendingEvents) {
    std::vector<int> answeredAfter;
    std::vector<int> pauseEndedAfter;
    int64_t pauseMs = 0;
    QObject receiver;  // takes calls still pending with it
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        const auto start = Clock::now();
        for (int i = 0; i < 3; ++i) {
            QMetaObject::invokeMethod(
                &receiver,
                [&] {
                    answeredAfter.push_back(static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                            .count()));
                },
                Qt::QueuedConnection);
            PumpEventsFor(40);
            pauseEndedAfter.push_back(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                    .count()));
        }
        pauseMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    // Also ends the quit request, so later tests have running event loops again.
    QCoreApplication::exec();

    EXPECT_GE(pauseMs, 120);
    ASSERT_EQ(answeredAfter.size(), 3u);
    // Each was handled inside the pause it was posted before, not after the run (measured
    // against the pause's own end: a loaded machine may stretch a pause).
    for (size_t i = 0; i < answeredAfter.size(); ++i) {
        EXPECT_LE(answeredAfter[i], pauseEndedAfter[i]);
    }
}
