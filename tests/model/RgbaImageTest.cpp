#include <gtest/gtest.h>

#include "PngFixtures.h"
#include "RgbaImage.h"
#include "TempFolder.h"

using namespace tandemic;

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

TEST(DecodePng, UnreadableFilesGiveNone) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "good.png", 4, 4, 0xFF0000FF));
    const std::string good = temp.read("good.png");
    temp.write("truncated.png", good.substr(0, good.size() / 2));
    temp.write("text.png", "not a picture");
    temp.write("empty.png", "");
    for (const char* name : {"truncated.png", "text.png", "empty.png", "missing.png"}) {
        EXPECT_FALSE(DecodePngFile((temp.path() / name).string()).has_value()) << name;
    }
    EXPECT_FALSE(DecodePngFile(temp.path().string()).has_value());
}
