#include "RgbaImage.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tandemic {

namespace {

// A damaged header could ask for gigabytes; no picture of ours comes near this.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<RgbaImage> DecodePngFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file.get())) {
        png_image_free(&image);
        return std::nullopt;
    }
    const uint64_t pixels = uint64_t{image.width} * image.height;
    if (image.width == 0 || image.height == 0 || pixels > kMaxPixels) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;

    RgbaImage result;
    result.Width = static_cast<int32_t>(image.width);
    result.Height = static_cast<int32_t>(image.height);
    result.Pixels.resize(static_cast<size_t>(pixels) * 4);
    if (!png_image_finish_read(&image, nullptr, result.Pixels.data(), result.Stride(), nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return result;
}

}  // namespace tandemic
