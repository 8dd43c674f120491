// Playing a macro: parsing the text and building the key records, handed to a sink that only
// counts them.

#include <benchmark/benchmark.h>

#include <string>

#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"
#include "classtandemicmacros.h"

namespace {

using namespace tandemic;

// Counts the key records handed to SendKeys and ignores every mouse call.
class CountingSink : public IInputSink {
public:
    void SendKeys(std::span<const TKeyInput> keys) override { records += keys.size(); }
    void MoveMouse(int32_t, int32_t) override {}
    void PressMouseButton(TMouseButton, bool) override {}
    void TurnWheel(int32_t) override {}
    size_t records = 0;
};

// Repeats the 57-character sample and cuts it to the exact length: 1000 needs 18 copies (1026
// characters), trimmed to 1000.
std::string PlainText(size_t length) {
    const std::string sample = "The quick brown fox jumps over the lazy dog, 1234567890! ";
    std::string text;
    while (text.size() < length) text += sample;
    text.resize(length);
    return text;
}

void Play(benchmark::State& state, const std::string& text) {
    TSimulatedInputPlatform p;
    const TMacroLocale locale = TMacroLocale::English();
    TMacroServices services{p.Screen, p.Launcher, p.Clipboard, p.Clock, locale, {}, {}};
    CountingSink sink;
    TEventEmitter emitter(sink, p.Layout);
    for (auto _ : state) {
        // A new macro object each iteration so no parser state carries over; services, emitter and
        // sink are shared across iterations.
        TTandemicMacro macro(services, emitter);
        macro.Play(text);
    }
    benchmark::DoNotOptimize(sink.records);
    // The records counter is the average per played macro: all records divided by the iteration
    // count.
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(sink.records) / state.iterations());
}

void BM_MacroPlayPlainText1000(benchmark::State& state) { Play(state, PlainText(1000)); }
BENCHMARK(BM_MacroPlayPlainText1000)->Unit(benchmark::kMicrosecond);

void BM_MacroPlayWithCommands(benchmark::State& state) {
    std::string text;
    // Twenty copies of a line that mixes plain text, brace commands, backslash-escaped braces and
    // a CR LF ending.
    for (int i = 0; i < 20; ++i) {
        text +=
            "Dear {shift down}x{shift up}, on {dname} {d} {mname} {yyyy} at {hh}:{nn} {ampm}"
            "{enter}{tab}\\{{65}\\}\r\n";
    }
    Play(state, text);
}
BENCHMARK(BM_MacroPlayWithCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
