#include <gtest/gtest.h>

#include "IntelHexUnit.h"

using namespace tandemic;

namespace {

// The image's hex text of `count` bytes from `address`.
std::string ImageAt(const THexExtraction& result, size_t address, size_t count) {
    return result.image.substr(2 * address, 2 * count);
}

bool ImageBlankExcept(const THexExtraction& result, size_t address, size_t count) {
    for (size_t i = 0; i < result.image.size(); ++i) {
        if (i >= 2 * address && i < 2 * (address + count)) continue;
        if (result.image[i] != '0') return false;
    }
    return true;
}

TEST(IntelHexTest, DataRecordIsListedAndPlacedAtItsAddress) {
    const auto result = ExtractHexImage({":0300300002337A1E"});
    ASSERT_TRUE(result.ok()) << result.errors.front();
    ASSERT_EQ(result.image.size(), 131072u);
    EXPECT_EQ(result.recordLines,
              (std::vector<std::string>{"3, 48, 0, Data: 02337A, Page: 0.09375"}));
    // Bytes 48..50 are characters 97..102 counted from 1.
    EXPECT_EQ(result.image.substr(96, 6), "02337A");
    EXPECT_TRUE(ImageBlankExcept(result, 48, 3));
}

TEST(IntelHexTest, RecordTypesOtherThanDataPlaceNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> recordLines;
    };
    const Case cases[] = {
        {"end of file", {":00000001FF"}, {}},
        {"extended linear address 0", {":020000040000FA"}, {}},
        {"extended segment address 0", {":020000020000FC"}, {}},
        {"start linear address", {":0400000500000000F7"}, {}},
        {"data after a zero extended address keeps its 16-bit address",
         {":020000040000FA", ":0300300002337A1E", ":00000001FF"},
         {"3, 48, 0, Data: 02337A, Page: 0.09375"}},
        {"blank lines and a CR of a Windows file are ignored",
         {"", ":0300300002337A1E\r", "   ", ":00000001FF\r"},
         {"3, 48, 0, Data: 02337A, Page: 0.09375"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ExtractHexImage(c.lines);
        ASSERT_TRUE(result.ok()) << result.errors.front();
        EXPECT_EQ(result.recordLines, c.recordLines);
        if (c.recordLines.empty()) {
            EXPECT_EQ(result.image, std::string(131072, '0'));
        } else {
            EXPECT_EQ(ImageAt(result, 48, 3), "02337A");
        }
    }
}

TEST(IntelHexTest, DataKeepsTheLetterCaseOfTheFile) {
    const auto result = ExtractHexImage({":02FFFE00abCD89"});
    ASSERT_TRUE(result.ok()) << result.errors.front();
    EXPECT_EQ(result.image.substr(131068), "abCD");
    EXPECT_EQ(result.recordLines.front(), "2, 65534, 0, Data: abCD, Page: 127.99609375");
}

TEST(IntelHexTest, LaterRecordsOverwriteEarlierOnes) {
    const auto result = ExtractHexImage({":020000001122CB", ":0100010033CB"});
    ASSERT_TRUE(result.ok()) << result.errors.front();
    EXPECT_EQ(ImageAt(result, 0, 2), "1133");
    EXPECT_EQ(result.recordLines.size(), 2u);
}

// A malformed file must not give an image that looks good: each bad line is named, and the caller
// keeps the image away from the device.
TEST(IntelHexTest, MalformedRecordsAreReportedByLine) {
    struct Case {
        const char* name;
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        {"bad checksum", ":0300300002337A1F", "Line 2: checksum is 1F, expected 1E"},
        {"no record mark", "0300300002337A1E", "Line 2: no record mark \":\""},
        {"too short to be a record", ":0300300", "Line 2: not a whole record"},
        {"half a byte", ":0300300002337A1E0", "Line 2: not a whole record"},
        {"cut short: fewer bytes than its count", ":0400300002337A1D",
         "Line 2: holds 3 data bytes, its count says 4"},
        {"not hex", ":03003000023X7A1E", "Line 2: not hex digits"},
        {"data past 0xFFFF", ":03FFFE00010203FA", "Line 2: data reaches past address 0xFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ExtractHexImage({":00000001FF", c.line});
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors.front(), c.error);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.recordLines.empty());
        EXPECT_EQ(result.image, std::string(131072, '0'));
    }
}

TEST(IntelHexTest, DataBeyondTheFirst64KbIsAnError) {
    const auto result =
        ExtractHexImage({":0300300002337A1E", ":020000040001F9", ":0300300002337A1E",
                         ":020000040000FA", ":0300310002337A1D"});
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front(),
              "Line 3: data beyond the first 64 KB (extended address 65536)");
    // The records below 64 KB are still listed, so the developer sees where the file went wrong.
    EXPECT_EQ(result.recordLines.size(), 2u);
}

TEST(IntelHexTest, PageTextIsExactWithTheGivenSeparator) {
    struct Case {
        uint32_t address;
        char separator;
        const char* text;
    };
    const Case cases[] = {
        {0, '.', "0"},
        {256, '.', "0.5"},
        {512, '.', "1"},
        {48, ',', "0,09375"},
        {65535, '.', "127.998046875"},
        {1, '.', "0.001953125"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexPageText(c.address, c.separator), c.text) << c.address;
    }
}

}  // namespace
