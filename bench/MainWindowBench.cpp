// Start-up of the main window on the shipped data, and the debug log at its line limit (every
// key writes a line in debug mode).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "FakeClock.h"
#include "MainUnit.h"
#include "NoHookTimeout.h"
#include "SimulatedHalf.h"
#include "SimulatedInputPlatform.h"
#include "TempFolder.h"
#include "XdgAutoStart.h"
#include "classtandemicmacros.h"

using namespace tandemic;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "tandemic_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

struct Services {
    test::TempFolder home;
    TSimulatedInputPlatform platform;
    test::FakeClock clock;
    test::SimulatedHidBus bus{clock};
    XdgAutoStart autoStart{home.path().string() + "/autostart"};
    NoHookTimeout hookTimeout;
    TMacroLocale locale = TMacroLocale::English();

    std::unique_ptr<TMainForm> Create(const QStringList& arguments) {
        TMainFormServices s;
        s.Gui = &platform.Gui;
        s.Keys = &platform.Keys;
        s.Mice = &platform.Mice;
        s.Sink = &platform.Sink;
        s.Layout = &platform.Layout;
        s.Clipboard = &platform.Clipboard;
        s.Screen = &platform.Screen;
        s.Launcher = &platform.Launcher;
        s.Clock = &platform.Clock;
        s.AutoStart = &autoStart;
        s.HookTimeout = &hookTimeout;
        s.Hid = &bus;
        s.Sleeper = &clock;
        s.Locale = &locale;
        TMainFormConfig config;
        config.HomeFolder = home.path().string();
        // The data folders lie beside the benchmark program.
        config.ProgramPath = (QApplication::applicationDirPath() + "/tandemic").toStdString();
        config.Arguments = QStringList{"tandemic"} + arguments;
        config.Services = s;
        config.StartMacroThread = false;
        return std::make_unique<TMainForm>(config);
    }
};

void BM_MainWindowStart(benchmark::State& state) {
    App();
    Services services;
    for (auto _ : state) {
        auto form = services.Create({});
        benchmark::DoNotOptimize(form.get());
    }
}
BENCHMARK(BM_MainWindowStart)->Unit(benchmark::kMillisecond);

void BM_DebugLogAtLimit(benchmark::State& state) {
    App();
    Services services;
    auto form = services.Create({"--debug"});
    for (int i = 0; i < kDebugMemoMaxLines; ++i) form->DebugLog("fill");
    for (auto _ : state) form->DebugLog("special key is macro");
}
BENCHMARK(BM_DebugLogAtLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
