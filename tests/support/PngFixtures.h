#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tandemic::test {

// Writes a PNG with libpng. pixels holds width * height samples of the given channel count
// (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA). Returns false when libpng refused.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& pixels, int channels = 4);

// A width x height RGBA picture of one colour (0xRRGGBBAA), its folders created first.
bool WriteSolidPng(const std::filesystem::path& path, int width, int height, uint32_t rgba);

}  // namespace tandemic::test
