#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <vector>

#include "TempFolder.h"
#include "UtilsUnit.h"

using namespace tandemic;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

TEST(StrCrc16, MatchesTheBootLoaderCheckValues) {
    EXPECT_EQ(StrCrc16("abc"), Bytes({0x97, 0x38}));
    EXPECT_EQ(StrCrc16("123456789"), Bytes({0xBB, 0x3D}));
    EXPECT_EQ(StrCrc16(""), Bytes({0x00, 0x00}));
    EXPECT_EQ(StrCrc16(Bytes({0x00})), Bytes({0x00, 0x00}));
}

TEST(StrCrc16, IsTheChainOfSingleSteps) {
    uint16_t crc = 0;
    for (char c : std::string("123456789")) Crc16Update(static_cast<uint8_t>(c), crc);
    EXPECT_EQ(crc, 0xBB3D);
    // Bytes above 0x7F must not sign-extend into the register.
    const std::string high = Bytes({0xFF, 0x80, 0xA5});
    crc = 0;
    for (char c : high) Crc16Update(static_cast<uint8_t>(c), crc);
    EXPECT_EQ(StrCrc16(high), Bytes({crc >> 8, crc & 0xFF}));
}

TEST(FormatByteSize, UsesStrictThresholdsAndTwoDecimals) {
    const struct {
        double size;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {2.5, "2 B"},
        {3.5, "4 B"},
        {1024, "1024 B"},
        {1025, "1 KB"},
        {1536, "1.5 KB"},
        {1048576, "1024 KB"},
        {1048577 * 1.25, "1.25 MB"},
        {3221225472.0, "3 GB"},
        {1073741824, "1024 MB"},
        {1126.4, "1.1 KB"},
        // Halves of the last decimal round away from zero; whole bytes round to even.
        {1152, "1.13 KB"},
        {1179648, "1.13 MB"},
        {1034, "1.01 KB"},
        {1.5, "2 B"},
        {0.5, "0 B"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.size), c.text) << c.size;
}

// The GUI library switches the C locale to the user's: the separator follows it, and the
// trimming of zero decimals must still work.
TEST(FormatByteSize, UsesTheUsersDecimalSeparator) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = name;
            break;
        }
    }
    if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::string text = FormatByteSize(1536);
    const std::string whole = FormatByteSize(2048);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1,5 KB") << comma;
    EXPECT_EQ(whole, "2 KB") << comma;
}

TEST(OrdinalSuffix, FollowsTheDayNumberRules) {
    const struct {
        int n;
        const char* suffix;
    } cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},   {4, "th"},  {11, "th"},
                 {12, "th"}, {13, "th"}, {21, "st"},  {22, "nd"}, {23, "rd"},
                 {31, "st"}, {32, "th"}, {101, "th"}, {0, "th"},  {-1, "th"}};
    for (const auto& c : cases) EXPECT_EQ(OrdinalSuffix(c.n), c.suffix) << c.n;
}

TEST(BoolConversions, OnlyOneIsTrue) {
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(IntToBool(1));
    EXPECT_FALSE(IntToBool(0));
    EXPECT_FALSE(IntToBool(2));
    EXPECT_FALSE(IntToBool(-1));
}

TEST(BinStrToByte, ReadsBitSevenFirstAndToleratesShortOrOddText) {
    EXPECT_EQ(BinStrToByte("10000001"), 0x81);
    EXPECT_EQ(BinStrToByte("11111111"), 0xFF);
    EXPECT_EQ(BinStrToByte("00000000"), 0x00);
    // Missing positions count as '0' instead of reading past the end.
    EXPECT_EQ(BinStrToByte("1"), 0x80);
    EXPECT_EQ(BinStrToByte(""), 0x00);
    EXPECT_EQ(BinStrToByte("101"), 0xA0);
    // No validation: '2' in bit 0 adds 2, a space in bit 0 wraps modulo 256.
    EXPECT_EQ(BinStrToByte("00000002"), 0x02);
    EXPECT_EQ(BinStrToByte("0000000 "), static_cast<uint8_t>(32 - 48));
    // Characters after the eighth are ignored.
    EXPECT_EQ(BinStrToByte("000000011"), 0x01);
}

TEST(HexConversions, FollowTheByteStringRules) {
    EXPECT_EQ(BytesToHex(Bytes({0x0A, 0xFF})), "0AFF");
    EXPECT_EQ(StrToHex(Bytes({0x0A, 0xFF})), "0aff");
    EXPECT_EQ(BytesToHex(""), "");
    EXPECT_EQ(StrToHex(""), "");

    EXPECT_EQ(HexToStr("414243"), "ABC");
    EXPECT_EQ(HexToStr("414"), "A");
    EXPECT_EQ(HexToStr("41GG42"), "A  ");
    EXPECT_EQ(HexToStr("4G4142"), "   ");
    EXPECT_EQ(HexToStr(""), "");
    EXPECT_EQ(HexToStr("0aFf00"), Bytes({0x0A, 0xFF, 0x00}));

    EXPECT_EQ(IntToBytes(258), Bytes({0x02, 0x01, 0x00, 0x00}));
    EXPECT_EQ(IntToBytes(-1), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(IntToHexBigEndian(258), "00000102");
    EXPECT_EQ(IntToHexBigEndian(-1), "FFFFFFFF");
    EXPECT_EQ(IntToHexBigEndian(INT32_MIN), "80000000");
}

TEST(PointF, HoldsXThenY) {
    const TPointF p = PointF(1.5f, -2.0f);
    EXPECT_EQ(p.X, 1.5f);
    EXPECT_EQ(p.Y, -2.0f);
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
    const std::string mixed = "Tandemic Glide - Left \xC3\x84\xC3\xA4 [@`{] 09";
    EXPECT_EQ(AsciiLower(mixed), "tandemic glide - left \xC3\x84\xC3\xA4 [@`{] 09");
    EXPECT_EQ(AsciiUpper(mixed), "TANDEMIC GLIDE - LEFT \xC3\x84\xC3\xA4 [@`{] 09");
    EXPECT_EQ(AsciiLower(""), "");
    EXPECT_TRUE(EqualsIgnoringCase("Standard", "sTANDARD"));
    EXPECT_TRUE(EqualsIgnoringCase("", ""));
    EXPECT_FALSE(EqualsIgnoringCase("Standard", "Standard "));
    EXPECT_FALSE(EqualsIgnoringCase("\xC3\x84", "\xC3\xA4")) << "only ASCII folds";
    EXPECT_FALSE(EqualsIgnoringCase("[", "{")) << "no folding outside the letters";
}

TEST(MatchesMask, HandlesWildcardsAndCase) {
    EXPECT_TRUE(MatchesMask("QWERTY.tandemiclayout", "*.tandemiclayout"));
    EXPECT_FALSE(MatchesMask("QWERTY.TandemicLayout", "*.tandemiclayout"));
    EXPECT_FALSE(MatchesMask("QWERTY.tandemiclayout.bak", "*.tandemiclayout"));
    EXPECT_TRUE(MatchesMask("Key.0240.PNG", "*.png", MaskCase::Ignore));
    EXPECT_FALSE(MatchesMask("Key.0240.PNG", "*.png"));
    EXPECT_TRUE(MatchesMask("abc", "a?c"));
    EXPECT_FALSE(MatchesMask("ac", "a?c"));
    EXPECT_TRUE(MatchesMask("noext", "*.*"));
    EXPECT_TRUE(MatchesMask("a.b.c", "*.*.c"));
}

class FileSearch : public ::testing::Test {
protected:
    test::TempFolder temp;
    std::string folder() const { return temp.path().string() + "/"; }
};

TEST_F(FileSearch, FindFilesAppendsMatchingNamesAndSortsIgnoringCase) {
    temp.write("beta.tandemiclayout", "{}");
    temp.write("Alpha.tandemiclayout", "{}");
    temp.write("gamma.txt", "");
    temp.write(".hidden.tandemiclayout", "");
    temp.write("sub.tandemiclayout/inner.tandemiclayout", "");  // a folder: not listed

    std::vector<std::string> list{"zeta.tandemiclayout"};
    FindFiles(folder() + "*.tandemiclayout", list);
    EXPECT_EQ(list, (std::vector<std::string>{".hidden.tandemiclayout", "Alpha.tandemiclayout",
                                              "beta.tandemiclayout", "zeta.tandemiclayout"}));
}

TEST_F(FileSearch, NothingFoundStillSortsTheEarlierEntries) {
    std::vector<std::string> list{"b", "A", "c"};
    FindFiles(folder() + "*.none", list);
    EXPECT_EQ(list, (std::vector<std::string>{"A", "b", "c"}));
    FindFiles(folder() + "missing/*.none", list);
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(FileSearch, FindDirectoriesListsFoldersOnly) {
    temp.write("Standard/Letters/A.0104.png", "");
    temp.write("extra/x.txt", "");
    temp.write("file.txt", "");
    std::vector<std::string> list;
    FindDirectories(folder() + "*", list);
    EXPECT_EQ(list, (std::vector<std::string>{"extra", "Standard"}));
}

// Links count as what they lead to; a link that leads nowhere is listed as a file.
TEST_F(FileSearch, LinksCountAsWhatTheyLeadTo) {
    temp.write("real folder/inside.png", "");
    temp.write("real.png", "");
    std::filesystem::create_directory_symlink(temp.path() / "real folder", temp.path() / "to folder");
    std::filesystem::create_symlink(temp.path() / "real.png", temp.path() / "to file.png");
    std::filesystem::create_symlink(temp.path() / "missing", temp.path() / "to nothing.png");
    std::vector<std::string> folders;
    FindDirectories(folder() + "*", folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"real folder", "to folder"}));
    std::vector<std::string> files;
    FindFiles(folder() + "*", files);
    EXPECT_EQ(files, (std::vector<std::string>{"real.png", "to file.png", "to nothing.png"}));
    // A folder reached through a link is listed like any other.
    std::vector<std::string> inside;
    FindFiles(folder() + "to folder/*.png", inside);
    EXPECT_EQ(inside, (std::vector<std::string>{"inside.png"}));
    // A folder that is not there lists nothing.
    std::vector<std::string> none;
    FindFiles(folder() + "missing/*", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(FileSearch, FindFilesCanIgnoreCaseOfTheMask) {
    temp.write("a.PNG", "");
    temp.write("b.png", "");
    temp.write("c.pngx", "");
    std::vector<std::string> list;
    FindFiles(folder() + "*.png", list, MaskCase::Ignore);
    EXPECT_EQ(list, (std::vector<std::string>{"a.PNG", "b.png"}));
}

TEST_F(FileSearch, FindAllFilesWalksDepthFirstWithFullPaths) {
    temp.write("a.txt", "");
    temp.write("sub/b.txt", "");
    temp.write("sub/deeper/c.txt", "");
    std::vector<std::string> list{"earlier"};
    FindAllFiles(temp.path().string(), list);  // no trailing delimiter: one is added
    std::sort(list.begin() + 1, list.end());
    const std::string base = folder();
    EXPECT_EQ(list, (std::vector<std::string>{"earlier", base + "a.txt", base + "sub/b.txt",
                                              base + "sub/deeper/c.txt"}));
    EXPECT_TRUE(FindAllFiles(folder() + "missing").empty());
}

TEST(ForEachOnThreads, WorksEveryIndexExactlyOnce) {
    // Counts around the share of a thread and far above the cores, shares down to none.
    const struct {
        size_t count;
        size_t perThread;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 8}, {1000, 1}, {1000, 16}, {5, 0}};
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> seen(c.count);
        ForEachOnThreads(c.count, c.perThread, [&seen](size_t i) { ++seen[i]; });
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(seen[i].load(), 1) << "index " << i << " of " << c.count << ", "
                                         << c.perThread << " a thread";
        }
    }
}

}  // namespace
