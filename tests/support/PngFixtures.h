#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tandemic::test {

// Writes a PNG with libpng. pixels holds width * height samples of the given channel count
// (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA). Returns false when libpng refused.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& pixels, int channels = 4);

// Writes a 16-bit PNG (samples as numbers, 1 to 4 channels as above) with no colour chunk at
// all, or with a gAMA chunk of the given gamma (1.0: linear samples) when gamma > 0.
bool WritePng16(const std::filesystem::path& path, int width, int height,
                const std::vector<uint16_t>& samples, int channels, double gamma = 0);

// A width x height RGBA picture of one colour (0xRRGGBBAA), its folders created first.
bool WriteSolidPng(const std::filesystem::path& path, int width, int height, uint32_t rgba);

}  // namespace tandemic::test
