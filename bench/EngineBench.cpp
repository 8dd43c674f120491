// The special-key engine: the hook callback runs for every key of every application, and the
// table is rebuilt on every key edit.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SimulatedEngine.h"

namespace {

using namespace tandemic;

constexpr int32_t kLayers[] = {kLayerDefault, kLayerBlue,  kLayerYellow,
                               kLayerRed,     kLayerGreen, kLayerOrange};

// The model with a layout on each of the six layers, every fourth key special, and a debug log
// that is off (the main window's log writes nothing outside debug mode).
struct TBenchEngine : TSimulatedEngine {
    TBenchEngine() {
        model.OnLog = [](const std::string&) {};
        for (const int32_t layer : kLayers) {
            auto layout = std::make_unique<TTandemicLayout>();
            layout->name = "Layer " + std::to_string(layer);
            layout->Layer = layer;
            for (int i = 0; i < kLayoutItemCount; ++i) {
                TTandemicLayoutItem& item = layout->Items[static_cast<size_t>(i)];
                item.keyType = 1;
                item.keyCode = (i + layer * 17) % 0xE8;
                item.action = i % 4 == 0 ? kaMacro : kaKey;
                item.desc = "Key " + std::to_string(i);
                item.strsetting1 = i % 4 == 0 ? "macro text " + std::to_string(i) : "";
            }
            model.UserLayouts.push_back(std::move(layout));
        }
        // F13 is a macro on the Default layer, found first.
        TTandemicLayoutItem& f13 = model.UserLayouts[0]->Items[0];
        f13.action = kaMacro;
        f13.keyCode = 0x68;
        f13.strsetting1 = "abc";
        model.RebuildKeyTable();
    }
};

void BM_HandleHookKeyNotSpecial(benchmark::State& state) {
    TBenchEngine bench;
    TKeyHookEvent event;
    event.VirtualKey = event.SecondCode = 0x90;  // NumLock: no layout defines it
    event.KeyDown = true;
    for (auto _ : state) benchmark::DoNotOptimize(bench.model.HandleHookKey(event));
}
BENCHMARK(BM_HandleHookKeyNotSpecial);

void BM_HandleHookKeyMacro(benchmark::State& state) {
    TBenchEngine bench;
    TKeyHookEvent event;
    event.VirtualKey = event.SecondCode = 0x7C;  // F13
    event.KeyDown = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.model.HandleHookKey(event));
        // The macro thread takes the queue every few milliseconds.
        bench.model.PendingActions.clear();
    }
}
BENCHMARK(BM_HandleHookKeyMacro);

void BM_RebuildKeyTable(benchmark::State& state) {
    TBenchEngine bench;
    for (auto _ : state) {
        bench.model.RebuildKeyTable();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RebuildKeyTable)->Unit(benchmark::kMicrosecond);

}  // namespace
