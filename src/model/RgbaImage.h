#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandemic {

// A decoded picture: 8-bit red, green, blue and alpha per pixel (alpha not premultiplied),
// rows top to bottom without padding. The user interface wraps the pixels for drawing.
struct RgbaImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes

    bool IsNull() const { return Pixels.empty(); }
    int32_t Stride() const { return Width * 4; }
};

// Decodes a PNG file of any colour type into RGBA; none when the file cannot be read or
// is not a PNG of a plausible size.
std::optional<RgbaImage> DecodePngFile(const std::string& path);

}  // namespace tandemic
