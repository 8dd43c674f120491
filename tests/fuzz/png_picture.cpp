// A PNG picture as the program decodes key faces and special keys, and device pictures, each
// within the limits of what it is for. The chunk checksums are made right before decoding, so
// that changed sizes, colour types and data reach the decoder instead of all failing the
// checksum. The pixels of a file of at most 8 bits a sample must be what Qt's own reader makes
// of it; a file with a gamma of its own is left out, as only our decoder corrects for it, and
// the two may show a palette index past the palette differently.

#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <array>

#include "FuzzSupport.h"
#include "RgbaImage.h"

using namespace tandemic;

namespace {

uint32_t BigEndian(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

void FixChunkChecksums(std::string& png) {
    size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const uint32_t length = BigEndian(png, at);
        if (length > png.size() - at - 12) break;
        const auto* typeAndData = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        const uLong crc = crc32(0L, typeAndData, length + 4);
        for (size_t i = 0; i < 4; ++i) {
            png[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
        }
        at += 12 + length;
    }
}

struct Header {
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    bool header = false;
    bool gamma = false;
    // Palette entry 0 as RGBA, from the first PLTE and tRNS chunks.
    std::array<uint8_t, 4> firstEntry{0, 0, 0, 0xFF};
    bool palette = false;
    bool transparency = false;
};

Header ReadHeader(const std::string& png) {
    Header header;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = BigEndian(png, at);
        if (length > png.size() - at - 12) break;
        const std::string_view type(png.data() + at + 4, 4);
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(png[at + 8 + i]); };
        // What follows the end is not the picture's, a second header least of all.
        if (type == "IEND") break;
        if (type == "IHDR" && length >= 10 && !header.header) {
            header.header = true;
            header.bitDepth = byte(8);
            header.colourType = byte(9);
        }
        if (type == "gAMA") header.gamma = true;
        if (type == "PLTE" && length >= 3 && !header.palette) {
            header.palette = true;
            header.firstEntry = {byte(0), byte(1), byte(2), header.firstEntry[3]};
        }
        if (type == "tRNS" && length >= 1 && !header.transparency) {
            header.transparency = true;
            header.firstEntry[3] = byte(0);
        }
        at += 12 + length;
    }
    return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string png(fuzz::AsText(data, size));
    FixChunkChecksums(png);
    const std::string file = fuzz::WriteScratchFile("picture.png", png);
    std::string why;
    const auto key = DecodePngFile(file, kKeyPictureLimits, &why);
    FUZZ_CHECK(key || !why.empty());
    why.clear();
    const auto device = DecodePngFile(file, kDevicePictureLimits, &why);
    FUZZ_CHECK(device || !why.empty());
    for (const auto* image : {&key, &device}) {
        if (!*image) continue;
        FUZZ_CHECK((*image)->Width > 0 && (*image)->Height > 0);
        FUZZ_CHECK((*image)->Pixels.size() ==
                   size_t((*image)->Width) * size_t((*image)->Height) * 4);
    }
    if (device) {
        const Header header = ReadHeader(png);
        QImage qt;
        if (header.bitDepth <= 8 && !header.gamma && qt.load(QString::fromStdString(file), "PNG")) {
            qt = qt.convertToFormat(QImage::Format_RGBA8888);
            FUZZ_CHECK(qt.width() == device->Width && qt.height() == device->Height);
            for (int y = 0; y < qt.height(); ++y) {
                const uint8_t* ours = device->Pixels.data() + size_t(y) * device->Stride();
                const uint8_t* theirs = qt.constScanLine(y);
                for (int x = 0; x < 4 * qt.width(); x += 4) {
                    if (std::equal(ours + x, ours + x + 4, theirs + x)) continue;
                    // A damaged file's palette index past the palette: libpng shows opaque
                    // black, Qt the first entry. Either is fair.
                    static constexpr uint8_t kBlack[4] = {0, 0, 0, 0xFF};
                    FUZZ_CHECK(header.colourType == 3 &&
                               std::equal(ours + x, ours + x + 4, kBlack) &&
                               std::equal(theirs + x, theirs + x + 4, header.firstEntry.begin()));
                }
            }
        }
    }
    // The device limits are the wider ones: what a key may show, a device view may too.
    if (key) {
        FUZZ_CHECK(device && device->Width == key->Width && device->Height == key->Height &&
                   device->Pixels == key->Pixels);
    }
    return 0;
}
