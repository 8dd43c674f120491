#include "PngFixtures.h"

#include <png.h>

namespace tandemic::test {

bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& pixels, int channels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    switch (channels) {
        case 1:
            image.format = PNG_FORMAT_GRAY;
            break;
        case 2:
            image.format = PNG_FORMAT_GA;
            break;
        case 3:
            image.format = PNG_FORMAT_RGB;
            break;
        default:
            image.format = PNG_FORMAT_RGBA;
            break;
    }
    if (pixels.size() < PNG_IMAGE_SIZE(image)) return false;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool WriteSolidPng(const std::filesystem::path& path, int width, int height, uint32_t rgba) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<uint8_t>(rgba);
    }
    return WritePng(path, width, height, pixels, 4);
}

}  // namespace tandemic::test
