// Start-up of the main window on the shipped data, and the debug log at its line limit (every
// key writes a line in debug mode).

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchApp.h"
#include "MainFormHarness.h"

using namespace tandemic;

namespace {

using bench::App;

void BM_MainWindowStart(benchmark::State& state) {
    App();
    test::MainFormHarness harness;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&harness.create());
        harness.form.reset();
    }
}
BENCHMARK(BM_MainWindowStart)->Unit(benchmark::kMillisecond);

void BM_DebugLogAtLimit(benchmark::State& state) {
    App();
    test::MainFormHarness harness;
    TMainForm& form = harness.create({"--debug"});
    for (int i = 0; i < kDebugMemoMaxLines; ++i) form.DebugLog("fill");
    for (auto _ : state) form.DebugLog("special key is macro");
}
BENCHMARK(BM_DebugLogAtLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
