// The keyboard hook's verdict latency while a firmware update runs on the GUI thread against a
// simulated half (its pauses really passing, at a quarter of their length), next to the same
// with the GUI thread idle in its event loop.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "BenchApp.h"
#include "ClassTandemicProgrammer.h"
#include "DeviceRuns.h"
#include "EventPumpingSleeper.h"
#include "FakeClock.h"
#include "IdleHidApi.h"
#include "KeyVerdictGate.h"
#include "QtDesktop.h"
#include "SimulatedHalf.h"
#include "UtilsUnit.h"

using namespace tandemic;

namespace {

// Pumps pending events on each progress report, so the GUI thread keeps handling events between
// update steps; every other callback does nothing.
struct SilentProgress : IDeviceRunProgress {
    void BeginRun() override {}
    void SetCurrentDevice(const std::string&) override {}
    void Progress(const std::string&, double) override { PumpPendingEvents(); }
    void LogLine(const std::string&) override {}
    void EndRun() override {}
};

// Runs `onGuiThread` while another thread asks for a key's verdict every millisecond, as the
// hook does; returns each verdict's latency in microseconds.
template <typename Work>
std::vector<double> VerdictLatencies(Work onGuiThread) {
    // The gate's dispatcher belongs to the calling (GUI) thread, and its handler swallows every
    // key.
    TQtGuiDispatcher gui;
    TKeyVerdictGate gate(gui);
    gate.SetHandler([](const TKeyHookEvent&) { return kKeySwallow; });
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::vector<double> micros;
    // The typist times each Ask for an "A" key down and pauses 1 ms between asks; only this thread
    // writes micros until join.
    std::thread typist([&] {
        TKeyHookEvent key;
        key.VirtualKey = 0x41;
        key.KeyDown = true;
        while (!stop) {
            const auto asked = std::chrono::steady_clock::now();
            gate.Ask(key);
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - asked)
                    .count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        finished = true;
    });
    onGuiThread();
    // After the work ends, the loop below keeps pumping events in slices of 1 until the typist has
    // left its loop, so an ask still waiting can get its answer on this thread before join.
    stop = true;
    while (!finished) PumpEventsFor(1);
    typist.join();
    return micros;
}

// Percentiles by index in the sorted samples: 600 samples give element 300 as median and 594 as
// p99; with no samples no counters are set.
void Report(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) return;
    state.counters["keys"] = static_cast<double>(micros.size());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

constexpr double kRealScale = 0.25;

void VerdictDuringFirmwareRun(benchmark::State& state) {
    bench::App();
    // The synthetic image is turned into hex text before it is passed to the firmware run.
    const std::string image = BytesToHex(test::SyntheticFirmwareImage(7));
    std::vector<double> all;
    for (auto _ : state) {
        test::FakeClock clock;
        test::SimulatedHidBus bus{clock};
        bus.addHalf("Tandemic Glide - Left");
        // The sleeper moves the fake clock and is built with kRealScale, and the HID wrapper is
        // handed PumpPendingEvents, so waits during the update still serve GUI events.
        TEventPumpingSleeper sleeper{&clock, kRealScale};
        TIdleHidApi hid{bus, sleeper, PumpPendingEvents};
        TTandemicProgrammer programmer{hid, sleeper};
        TDeviceBusy busy;
        SilentProgress window;
        TDeviceRunContext context{programmer, sleeper, busy, window, [](const std::string&) {}};
        programmer.EnumerateDevices();
        // Only the first enumerated device is targeted, which is the single half added above.
        const std::vector<TDeviceTarget> targets = {{programmer.Paths[0], programmer.Names[0]}};
        QElapsedTimer run;
        run.start();
        auto micros = VerdictLatencies([&] {
            if (UpdateFirmwareOfDevices(context, targets, image) != TDeviceRunResult::Finished) {
                state.SkipWithError("firmware run failed");
            }
        });
        // The iteration time is the wall time of the whole run, its milliseconds turned into
        // seconds.
        state.SetIterationTime(static_cast<double>(run.elapsed()) / 1000.0);
        // Latencies from every iteration are pooled before the percentiles are taken.
        all.insert(all.end(), micros.begin(), micros.end());
    }
    Report(state, std::move(all));
}
BENCHMARK(VerdictDuringFirmwareRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void VerdictWithGuiIdle(benchmark::State& state) {
    bench::App();
    std::vector<double> all;
    for (auto _ : state) {
        QElapsedTimer run;
        run.start();
        // The baseline keeps the GUI thread in its event pump for a fixed span, with the same gate
        // and typist, and does no device work.
        auto micros = VerdictLatencies([] { PumpEventsFor(1500); });
        state.SetIterationTime(static_cast<double>(run.elapsed()) / 1000.0);
        all.insert(all.end(), micros.begin(), micros.end());
    }
    Report(state, std::move(all));
}
BENCHMARK(VerdictWithGuiIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
