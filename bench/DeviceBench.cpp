// The device link's own CPU time for a firmware update; the simulated half runs on virtual time,
// so the protocol's pauses and read time-outs cost nothing here.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ClassTandemicProgrammer.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "SimulatedHalf.h"

namespace {

using namespace tandemic;
using namespace tandemic::test;

// A 64 KB image whose bytes all have the low bit set by the "| 1", so none is zero; byte 1, for
// example, is 38 | 1 = 39.
std::string fullImage() {
    std::string image(65536, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 31 + 7) | 1);
    return image;
}

void runUpdate(benchmark::State& state, bool alreadyInBootLoader) {
    const std::string image = fullImage();
    for (auto _ : state) {
        // A new clock, bus, half and programmer for each iteration keeps one update's end state
        // out of the next, and this set-up with enumeration and opening is left out of the timed
        // part.
        state.PauseTiming();
        FakeClock clock;
        SimulatedHidBus bus{clock};
        // The half's starting mode follows the same flag that is later passed to UpdateFirmware,
        // so the two always agree.
        bus.addHalf("Tandemic Glide - Left", alreadyInBootLoader ? SimulatedHalf::Mode::BootLoader
                                                                 : SimulatedHalf::Mode::Firmware);
        auto programmer = std::make_unique<TTandemicProgrammer>(bus, clock);
        programmer->EnumerateDevices();
        programmer->OpenDeviceIndex(0);
        state.ResumeTiming();

        // Only the update itself is timed; a failed update marks the benchmark as errored instead
        // of reporting a figure.
        const bool ok = programmer->UpdateFirmware(image, nullptr, alreadyInBootLoader);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("update failed");
    }
}

void BM_FirmwareUpdate128Pages(benchmark::State& state) { runUpdate(state, false); }
void BM_FirmwareUpdate128PagesFromBootLoader(benchmark::State& state) { runUpdate(state, true); }

BENCHMARK(BM_FirmwareUpdate128Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareUpdate128PagesFromBootLoader)->Unit(benchmark::kMillisecond);

// One half's key tables from six assigned layouts, most keys "same as Default".
void BM_BuildDeviceTablesGlideHalf(benchmark::State& state) {
    // Layer 0 gives every item action 1, while on the other five layers two items of every three
    // (i % 3 != 0) are kaDefault; for k = 2, item 4 is kaDefault and item 3 is action 1 with key
    // code 5.
    std::array<TTandemicLayout, 6> layouts;
    TLayerLayouts layers{};
    for (size_t k = 0; k < 6; ++k) {
        for (size_t i = 0; i < layouts[k].Items.size(); ++i) {
            auto& item = layouts[k].Items[i];
            item.action = (k > 0 && i % 3 != 0) ? kaDefault : 1;
            item.keyType = 1;
            item.keyCode = static_cast<int32_t>(i + k);
        }
        // The table holds pointers into the local array, which outlives every use in the loop
        // below.
        layers[k] = &layouts[k];
    }
    for (auto _ : state) {
        auto tables = BuildDeviceTables(1, "Tandemic Glide - Right", layers);
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_BuildDeviceTablesGlideHalf)->Unit(benchmark::kMicrosecond);

}  // namespace
