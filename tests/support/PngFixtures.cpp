/*
 * Writes PNG fixtures: 8-bit images through libpng's simplified png_image API, 16-bit ones through
 * the classic write API with setjmp error handling, and solid RGBA images on top of the 8-bit
 * writer. Each returns false on short buffers or libpng errors.
 */
#include "PngFixtures.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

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
        // Any channel count other than 1 to 3 is written as RGBA.
        default:
            image.format = PNG_FORMAT_RGBA;
            break;
    }
    // PNG_IMAGE_SIZE is width*height*channels for the chosen format, e.g. 2x2 RGB needs 12 bytes;
    // a shorter buffer is refused before libpng reads it.
    if (pixels.size() < PNG_IMAGE_SIZE(image)) return false;
    // Row stride 0 means tightly packed rows; the image is freed whether or not the write
    // succeeded.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool WritePng16(const std::filesystem::path& path, int width, int height,
                const std::vector<uint16_t>& samples, int channels, double gamma) {
    static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                           PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
    if (channels < 1 || channels > 4 ||
        samples.size() < static_cast<size_t>(width) * height * channels) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // Big-endian sample bytes, as the file stores them.
    std::vector<png_byte> bytes;
    for (const uint16_t sample : samples) {
        bytes.push_back(static_cast<png_byte>(sample >> 8));
        bytes.push_back(static_cast<png_byte>(sample & 0xFF));
    }
    // libpng reports errors by jumping back here with setjmp returning nonzero, which sends
    // control to the else branch; that branch is also taken when the structs could not be created.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     16, kColourTypes[channels - 1], PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (gamma > 0) png_set_gAMA(png, info, gamma);
        png_write_info(png, info);
        const size_t stride = static_cast<size_t>(width) * channels * 2;
        // Two bytes per sample, e.g. width 3 RGB gives 18 bytes a row.
        for (int y = 0; y < height; ++y) png_write_row(png, bytes.data() + stride * y);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    // The file is closed on both paths, and a failed close also counts as failure.
    return (std::fclose(file) == 0) && ok;
}

bool WriteSolidPng(const std::filesystem::path& path, int width, int height, uint32_t rgba) {
    std::error_code ec;
    // Folder errors are ignored here; a missing folder then makes the write fail.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // 0xRRGGBBAA splits high byte first into R, G, B, A, e.g. 0xFF000080 gives 255, 0, 0, 128.
        pixels[i] = static_cast<uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<uint8_t>(rgba);
    }
    return WritePng(path, width, height, pixels, 4);
}

}  // namespace tandemic::test
