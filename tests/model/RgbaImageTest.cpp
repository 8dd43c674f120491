/*
 * Checks that DecodePngFile turns PNG files of every colour type and of 16-bit depth into straight
 * 8-bit RGBA, returns an empty optional for unreadable input, and refuses damaged or oversized
 * files under a PngLimits with a reason string. Test pictures are written into a TempFolder by the
 * PngFixtures helpers or read from the TANDEMIC_MODEL_TEST_DATA folder. Two tests run the decode
 * inside PeakMemoryRiseKb, which reads Linux /proc files and returns -1 where they cannot be used.
 * Their memory bounds are asserted only when the peak could be measured.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "PngFixtures.h"
#include "RgbaImage.h"
#include "TempFolder.h"

using namespace tandemic;

// Each case writes a 2 x 1 picture with the given channel count. Grey is copied into R, G and B,
// and a missing alpha becomes 255. The grey + alpha case shows that alpha stays straight rather
// than premultiplied: a white pixel with alpha 0 comes out as 255, 255, 255, 0.
TEST(DecodePng, EveryColourTypeComesOutAsStraightRgba) {
    test::TempFolder temp;
    // Two pixels each: grey, grey + alpha, RGB, RGBA.
    struct Case {
        int channels;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> rgba;
    };
    const Case cases[] = {
        {1, {0, 255}, {0, 0, 0, 255, 255, 255, 255, 255}},
        {2, {255, 0, 255, 128}, {255, 255, 255, 0, 255, 255, 255, 128}},
        {3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        const auto path = temp.path() / ("c" + std::to_string(c.channels) + ".png");
        ASSERT_TRUE(test::WritePng(path, 2, 1, c.samples, c.channels));
        const auto image = DecodePngFile(path.string());
        ASSERT_TRUE(image.has_value()) << c.channels;
        EXPECT_EQ(image->Width, 2);
        EXPECT_EQ(image->Height, 1);
        EXPECT_EQ(image->Pixels, c.rgba) << c.channels;
    }
}

// A 16-bit file without colour chunks holds sRGB-like samples as 8-bit ones do; only a file
// that says its samples are linear (gAMA 1.0) is made lighter for the screen.
TEST(DecodePng, SixteenBitSamplesAreShownAsStoredUnlessTheFileSaysLinear) {
    test::TempFolder temp;
    struct Case {
        const char* name;
        int channels;
        std::vector<uint16_t> samples;
        double gamma;
        std::vector<uint8_t> rgba;
    };
    // With no gamma, a 16-bit sample keeps its top byte: 0x4000 becomes 64 and 0xFFFF becomes 255.
    // With gAMA 1.0, the same 0x4000 is a linear quarter and is raised to about 137 for display.
    // The cases with gamma 0 are the ones named as having no colour chunk.
    const Case cases[] = {
        {"grey, no colour chunk", 1, {0x4000, 0xFFFF}, 0, {64, 64, 64, 255, 255, 255, 255, 255}},
        {"RGBA, no colour chunk", 4, {0x4000, 0x8000, 0x0000, 0x8000}, 0, {64, 128, 0, 128}},
        {"RGB, sRGB-like gamma", 3, {0x4000, 0x8000, 0xC000}, 1 / 2.2, {64, 128, 192, 255}},
        {"grey, linear", 1, {0x4000, 0x0000}, 1.0, {137, 137, 137, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one path, so each write replaces the previous file.
        const auto path = temp.path() / "sixteen.png";
        // Width is the sample count divided by the channels: four RGBA samples give one pixel, and
        // two grey samples give two pixels.
        const int width = static_cast<int>(c.samples.size()) / c.channels;
        ASSERT_TRUE(test::WritePng16(path, width, 1, c.samples, c.channels, c.gamma));
        const auto image = DecodePngFile(path.string());
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->Pixels.size(), c.rgba.size());
        for (size_t i = 0; i < c.rgba.size(); ++i) {
            // A tolerance of one step allows for rounding when the gamma curve is applied.
            EXPECT_NEAR(image->Pixels[i], c.rgba[i], 1) << "byte " << i;
        }
    }
}

// Covers a file cut in half, plain text, an empty file, a path that does not exist and, last, a
// directory. Each must give an empty optional.
TEST(DecodePng, UnreadableFilesGiveNone) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "good.png", 4, 4, 0xFF0000FF));
    const std::string good = temp.read("good.png");
    // Keeping the first half leaves the start of a valid file, so only its later part is absent.
    temp.write("truncated.png", good.substr(0, good.size() / 2));
    temp.write("text.png", "not a picture");
    temp.write("empty.png", "");
    for (const char* name : {"truncated.png", "text.png", "empty.png", "missing.png"}) {
        EXPECT_FALSE(DecodePngFile((temp.path() / name).string()).has_value()) << name;
    }
    EXPECT_FALSE(DecodePngFile(temp.path().string()).has_value());
}

namespace {

// Builds a path to a file in the test data folder named by the TANDEMIC_MODEL_TEST_DATA
// definition.
std::string Fixture(const char* name) { return std::string(TANDEMIC_MODEL_TEST_DATA) + "/" + name; }

// Returns the number after "field:" in /proc/self/status, where such lines read like "VmRSS:
// 1234 kB". std::stol skips the spaces and stops at " kB". Gives -1 when the file cannot be read
// or has no such line.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        // rfind at position 0 is a starts-with test, and the colon in the prefix stops "VmRSS"
        // from matching a longer field name.
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// How much the peak resident memory rose during `work`, in kB; -1 where the system cannot say.
template <typename Work>
long PeakMemoryRiseKb(Work work) {
    {
        // Writing to clear_refs works only on Linux and may be refused, so the stream's state
        // after the flush shows whether the peak was reset.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";  // resets the peak to the present
        clear.flush();
        // Even when the reset fails, work still runs so the caller's decode checks keep their
        // input. The -1 tells the caller to skip the memory bound.
        if (!clear) {
            work();
            return -1;
        }
    }
    // The resident size right after the reset is the baseline, and VmHWM after work is the highest
    // resident size since the reset. Their difference is the extra memory work needed at its worst
    // moment.
    const long before = StatusKb("VmRSS");
    work();
    const long peak = StatusKb("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

// A sound PNG with a text chunk of `size` bytes put in after the header.
std::string WithTextChunk(const std::string& png, size_t size) {
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data, then a CRC-32. The first
    // eight bytes are placeholders for the length and type.
    std::string chunk(8, '\0');
    // The data is the keyword "note" (4 bytes), its NUL separator (1 byte) and size filler bytes,
    // hence size + 5. For size 100 the length is 105, written as 00 00 00 69.
    const auto length = static_cast<uint32_t>(size + 5);
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<char>(length >> (24 - 8 * i));
    chunk.replace(4, 4, "tEXt");
    chunk += "note";
    chunk += '\0';
    chunk += std::string(size, 'x');
    // The CRC starts at offset 4 so that it covers the type and data but not the length field.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                            static_cast<uInt>(chunk.size() - 4));
    for (int i = 0; i < 4; ++i) chunk += static_cast<char>(crc >> (24 - 8 * i));
    // 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
    // The text chunk therefore sits right after the header, before any image data.
    constexpr size_t kAfterHeader = 8 + 25;
    return png.substr(0, kAfterHeader) + chunk + png.substr(kAfterHeader);
}

}  // namespace

// Each file is tried under both limit sets, and the reason must contain the expected phrase. Where
// /proc allows, the peak may rise by less than 16 MB, far below the 2 GB the chunk claims or the
// 256 MB (8000 x 8000 x 4 bytes) the picture would need.
TEST(DecodePng, DamagedAndOversizedFilesAreRefusedBeforeAnyLargeAllocation) {
    struct Case {
        const char* file;
        PngLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        // The header is followed by a text chunk that claims about 2 GB and ends the file.
        {"png-text-chunk-2gb.png", kKeyPictureLimits, "chunk data is too large"},
        {"png-text-chunk-2gb.png", kDevicePictureLimits, "chunk data is too large"},
        // A sound picture of 8000 x 8000 pixels: 256 MB once decoded.
        {"png-8000x8000.png", kKeyPictureLimits, "exceeds user limit"},
        {"png-8000x8000.png", kDevicePictureLimits, "exceeds user limit"},
    };
    for (const Case& c : cases) {
        std::optional<RgbaImage> image;
        std::string why;
        const long rise =
            PeakMemoryRiseKb([&] { image = DecodePngFile(Fixture(c.file), c.limits, &why); });
        EXPECT_FALSE(image.has_value()) << c.file;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
        if (rise >= 0) {
            EXPECT_LT(rise, 16 * 1024) << c.file << ": kB more at the peak";
        }
    }
}

// The cases sit on each edge. The key limit allows 256 on a side and refuses 257 in either
// direction. The device limit accepts 257 wide, 4096 wide and 2048 x 2048, but refuses 4097 wide
// and 2048 x 2049. Every refusal must also fill the reason.
TEST(DecodePng, EachPurposeHasItsOwnSizeLimit) {
    test::TempFolder temp;
    struct Case {
        int width, height;
        PngLimits limits;
        bool loads;
    };
    const Case cases[] = {
        {256, 256, kKeyPictureLimits, true},      {257, 1, kKeyPictureLimits, false},
        {1, 257, kKeyPictureLimits, false},       {257, 1, kDevicePictureLimits, true},
        {4096, 1, kDevicePictureLimits, true},    {4097, 1, kDevicePictureLimits, false},
        {2048, 2048, kDevicePictureLimits, true}, {2048, 2049, kDevicePictureLimits, false},
    };
    for (const Case& c : cases) {
        const auto path = temp.path() / "p.png";
        ASSERT_TRUE(test::WritePng(path, c.width, c.height,
                                   std::vector<uint8_t>(size_t(c.width) * c.height, 7), 1));
        std::string why;
        const auto image = DecodePngFile(path.string(), c.limits, &why);
        EXPECT_EQ(image.has_value(), c.loads) << c.width << " x " << c.height << ": " << why;
        if (!c.loads) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// The 2 x 2 solid 0x10203040 picture decodes to bytes 0x10, 0x20, 0x30, 0x40 in each pixel, so
// byte i must be 0x10 * (i % 4 + 1); for example, byte 6 is 0x30. Both chunk sizes must still
// load, and the large one may raise the peak by no more than 4 MB, so its data is not kept in
// memory.
TEST(DecodePng, AnOversizedTextChunkIsSkippedWithoutBeingRead) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "sound.png", 2, 2, 0x10203040));
    const std::string sound = temp.read("sound.png");
    // size_t{8} << 20 is 8 MiB, twice the allowed peak rise.
    for (const size_t size : {size_t{100}, size_t{8} << 20}) {
        const auto path = temp.write("text.png", WithTextChunk(sound, size));
        std::optional<RgbaImage> image;
        const long rise =
            PeakMemoryRiseKb([&] { image = DecodePngFile(path.string(), kKeyPictureLimits); });
        ASSERT_TRUE(image.has_value()) << size;
        for (size_t i = 0; i < image->Pixels.size(); ++i) {
            ASSERT_EQ(image->Pixels[i], 0x10 * (i % 4 + 1)) << size << " at " << i;
        }
        if (rise >= 0) {
            EXPECT_LT(rise, 4 * 1024) << size;
        }
    }
}
