// The save run's own CPU time for two halves and the matrix file's bytes; the simulated halves
// run on virtual time, so only our overhead counts.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "ClassTandemic.h"
#include "DeviceRuns.h"
#include "FakeClock.h"
#include "SimulatedHalf.h"
#include "classtandemicmatrix.h"

namespace {

using namespace tandemic;
using namespace tandemic::test;

// A progress receiver whose every callback does nothing, so the save run's reporting costs next to
// no time.
struct NoWindow : IDeviceRunProgress {
    void BeginRun() override {}
    void SetCurrentDevice(const std::string&) override {}
    void Progress(const std::string&, double) override {}
    void LogLine(const std::string&) override {}
    void EndRun() override {}
};

// Adds one layout for the given layer, owned by the model; "& 0xFF" keeps key codes in 0..255, so
// i = 250 with seed 10 gives 4.
void addLayout(TTandemic& model, int32_t layer, int seed) {
    auto layout = std::make_unique<TTandemicLayout>();
    layout->Layer = layer;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        auto& item = layout->Items[static_cast<size_t>(i)];
        item.action = 1;
        item.keyType = 1;
        item.keyCode = (i + seed) & 0xFF;
    }
    model.UserLayouts.push_back(std::move(layout));
}

void BM_SaveToTwoHalves(benchmark::State& state) {
    TTandemic model;
    // One layout for each layer value from kLayerDefault to kLayerOrange, each seeded with its
    // layer number so their key codes differ.
    for (int layer = kLayerDefault; layer <= kLayerOrange; ++layer) addLayout(model, layer, layer);
    for (auto _ : state) {
        // Clock, bus with both halves, programmer, progress sink and busy state are rebuilt
        // untimed, so every save starts against halves in their initial state.
        state.PauseTiming();
        FakeClock clock;
        SimulatedHidBus bus{clock};
        bus.addHalf("Tandemic Glide - Left");
        bus.addHalf("Tandemic Glide - Right");
        TTandemicProgrammer programmer(bus, clock);
        NoWindow window;
        TDeviceBusy busy;
        const TDeviceRunContext context{programmer, clock, busy, window, {}};
        state.ResumeTiming();

        // The target callback pairs Paths[i] with Names[i] for each enumerated path, so the save
        // goes to both halves.
        const auto result = SaveToDevices(context, model, [&] {
            std::vector<TDeviceTarget> targets;
            for (size_t i = 0; i < programmer.Paths.size(); ++i) {
                targets.push_back({programmer.Paths[i], programmer.Names[i]});
            }
            return std::optional(targets);
        });
        if (result != TDeviceRunResult::Finished) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveToTwoHalves)->Unit(benchmark::kMicrosecond);

void BM_MatrixBytes(benchmark::State& state) {
    TTandemicMatrix matrix;
    for (auto _ : state) {
        // Sets the same entry every time, so the matrix content stays constant and only Bytes
        // varies in cost.
        matrix.SetEntry(5, 1, 1, 0x04);
        benchmark::DoNotOptimize(matrix.Bytes());
    }
}
BENCHMARK(BM_MatrixBytes);

}  // namespace
