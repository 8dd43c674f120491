#include "RgbaImage.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tandemic {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports through these; everything the decode touches after setjmp lives here, so a
// long jump leaves nothing half built on the stack.
struct Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    size_t allocationCap = 0;
    std::string error;
    std::string warning;  // the first one: often the reason behind a later error
    RgbaImage image;
    std::vector<png_bytep> rows;

    ~Decoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void OnError(png_structp png, png_const_charp message) {
    auto* decoder = static_cast<Decoder*>(png_get_error_ptr(png));
    if (decoder->error.empty()) decoder->error = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    auto* decoder = static_cast<Decoder*>(png_get_error_ptr(png));
    if (decoder->warning.empty()) decoder->warning = message;
}

// Every buffer libpng wants, chunk data included, goes through here. libpng only warns about
// an oversized ancillary chunk and would allocate (and clear) the whole claimed length.
png_voidp Allocate(png_structp png, png_alloc_size_t size) {
    const auto* decoder = static_cast<const Decoder*>(png_get_mem_ptr(png));
    if (size > decoder->allocationCap) return nullptr;
    return std::malloc(size);
}

void Release(png_structp, png_voidp p) { std::free(p); }

// Text is never shown; skipping it reads nothing into memory.
constexpr png_byte kIgnoredChunks[] = {'t', 'E',  'X', 't', '\0', 'z', 'T', 'X',
                                       't', '\0', 'i', 'T', 'X',  't', '\0'};

bool Decode(Decoder& d, std::FILE* file, const PngLimits& limits) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_init_io(d.png, file);
    png_set_user_limits(d.png, limits.MaxWidth, limits.MaxHeight);
    png_set_chunk_malloc_max(d.png, limits.MaxChunkBytes);
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                static_cast<int>(sizeof kIgnoredChunks / 5));
    png_read_info(d.png, d.info);

    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    if (uint64_t{width} * height > limits.MaxPixels) {
        d.error = std::to_string(width) + " x " + std::to_string(height) + " pixels, more than " +
                  std::to_string(limits.MaxPixels) + " allowed";
        return false;
    }

    // Any colour type and depth to 8-bit RGBA for an sRGB screen. A file without gamma
    // information counts as sRGB at any depth, 16-bit ones too: its samples are shown as stored.
    png_set_alpha_mode(d.png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(d.png);
    png_set_scale_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != size_t{width} * 4) {
        d.error = "unexpected row size";
        return false;
    }

    d.image.Width = static_cast<int32_t>(width);
    d.image.Height = static_cast<int32_t>(height);
    d.image.Pixels.resize(size_t{width} * height * 4);
    d.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        d.rows[y] = d.image.Pixels.data() + size_t{y} * width * 4;
    }
    png_read_image(d.png, d.rows.data());
    return true;
}

}  // namespace

std::optional<RgbaImage> DecodePngFile(const std::string& path, const PngLimits& limits,
                                       std::string* why) {
    const auto fail = [why](std::string reason) -> std::optional<RgbaImage> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail("cannot be opened");

    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return fail("not a PNG file");
    }

    Decoder d;
    // Row buffers of the widest picture at 16 bits per channel, zlib's window and state.
    d.allocationCap =
        std::max<size_t>(limits.MaxChunkBytes + 1, size_t{limits.MaxWidth} * 16) + 64 * 1024;
    d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, OnError, OnWarning, &d, Allocate,
                                     Release);
    if (!d.png) return fail("out of memory");
    d.info = png_create_info_struct(d.png);
    if (!d.info) return fail("out of memory");
    png_set_sig_bytes(d.png, sizeof signature);

    if (!Decode(d, file.get(), limits)) {
        std::string reason = d.error.empty() ? "unreadable" : d.error;
        if (!d.warning.empty() && d.warning != d.error) reason += " (" + d.warning + ")";
        return fail(std::move(reason));
    }
    return std::move(d.image);
}

}  // namespace tandemic
