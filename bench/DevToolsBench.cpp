// The HEX extraction of the developer tools on a full 64 KB firmware file (4096 records of 16
// bytes), as the firmware images are made from the maker's build output.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IntelHexUnit.h"

namespace {

using namespace tandemic;

std::vector<std::string> FullHexFile() {
    std::vector<std::string> lines;
    for (unsigned address = 0; address < 65536; address += 16) {
        char text[48];
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        std::string line = ":10";
        std::snprintf(text, sizeof text, "%04X00", address);
        line += text;
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned value = ((address + i) * 31 + 7) & 0xFF;
            sum += value;
            std::snprintf(text, sizeof text, "%02X", value);
            line += text;
        }
        std::snprintf(text, sizeof text, "%02X", (256 - sum % 256) % 256);
        lines.push_back(line + text);
    }
    lines.push_back(":00000001FF");
    return lines;
}

void BM_ExtractHexImage(benchmark::State& state) {
    const std::vector<std::string> lines = FullHexFile();
    for (auto _ : state) {
        THexExtraction result = ExtractHexImage(lines);
        if (!result.ok()) state.SkipWithError("the generated file is not valid");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ExtractHexImage)->Unit(benchmark::kMicrosecond);

}  // namespace
