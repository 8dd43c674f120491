#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandemic {

// A decoded picture: 8-bit red, green, blue and alpha per pixel (alpha not premultiplied),
// rows top to bottom without padding. The user interface wraps the pixels for drawing.
struct RgbaImage {
    // How Pixels hold a pixel: as decoded, or as the user interface draws on it (one 32-bit word
    // 0xAARRGGBB in the machine's byte order, alpha premultiplied), where it prepared the picture
    // so that each drawing does not convert it again.
    enum class PixelLayout { Rgba, PremultipliedArgb32 };

    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes
    PixelLayout Layout = PixelLayout::Rgba;

    bool IsNull() const { return Pixels.empty(); }
    int32_t Stride() const { return Width * 4; }
};

// How large a picture of one purpose may be. The decoder never allocates more than these allow,
// so a damaged or hostile file costs at most this much memory and time.
struct PngLimits {
    uint32_t MaxWidth;
    uint32_t MaxHeight;
    uint64_t MaxPixels;
    size_t MaxChunkBytes;  // any one chunk, also after decompression
};

// Key caps and special-key pictures are drawn into key circles of a few dozen pixels.
inline constexpr PngLimits kKeyPictureLimits{256, 256, 256 * 256, 256 * 1024};
// Device views fill a window of about 1000 x 600 pixels.
inline constexpr PngLimits kDevicePictureLimits{4096, 4096, 4096 * 1024, 1024 * 1024};

// Decodes a PNG file of any colour type into RGBA; none when the file cannot be read, is not a
// PNG or is larger than the limits allow. On failure `why`, when given, says what was wrong.
std::optional<RgbaImage> DecodePngFile(const std::string& path,
                                       const PngLimits& limits = kDevicePictureLimits,
                                       std::string* why = nullptr);

}  // namespace tandemic
