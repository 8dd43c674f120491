/*
 * Tests ExtractHexImage, which reads the lines of an Intel HEX file into a 64 KB image held as hex
 * text. The image uses two characters per byte and '0' wherever no record writes. The result also
 * holds one listing line per data record and a list of errors that name lines. The tests feed line
 * vectors, check ok(), recordLines and errors, and compare spans of the image through helpers that
 * turn a byte address and count into character offsets. Cases cover non-data record types, single
 * malformed records, whole-file structure, segment and linear bases, a linker-written file from
 * the test data folder, and HexPageText.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "IntelHexUnit.h"

using namespace tandemic;

namespace {

// The standard end-of-file record: zero data bytes, address 0000, type 01, checksum FF.
const std::string kEnd = ":00000001FF";

// The image's hex text of `count` bytes from `address`.
std::string ImageAt(const THexExtraction& result, size_t address, size_t count) {
    // Byte n starts at character 2n, because every byte is two hex digits.
    return result.image.substr(2 * address, 2 * count);
}

// True when every character outside the byte span is '0'. A record that wrote 00 bytes elsewhere
// would still pass.
bool ImageBlankExcept(const THexExtraction& result, size_t address, size_t count) {
    for (size_t i = 0; i < result.image.size(); ++i) {
        if (i >= 2 * address && i < 2 * (address + count)) continue;
        if (result.image[i] != '0') return false;
    }
    return true;
}

TEST(IntelHexTest, DataRecordIsListedAndPlacedAtItsAddress) {
    // The record has count 03, address 0030 (48), type 00, data 02 33 7A and checksum 1E, since
    // 03+00+30+00+02+33+7A is E2 and 100 minus E2 is 1E. The listing gives count, address and type
    // in decimal, then the data, then the page 48 / 512 = 0.09375.
    const auto result = ExtractHexImage({":0300300002337A1E", kEnd});
    ASSERT_TRUE(result.ok()) << result.errors.front();
    // 131072 characters are 65536 bytes at two characters each, so even one record yields an image
    // of the whole 16-bit address range.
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
    // These records only set a base of zero, give a start address, or end the file. The blank
    // image expected for each shows that none of them writes a byte.
    const Case cases[] = {
        {"end of file only", {kEnd}, {}},
        {"extended linear address 0", {":020000040000FA", kEnd}, {}},
        {"extended segment address 0", {":020000020000FC", kEnd}, {}},
        {"start segment address", {":0400000300000800F1", kEnd}, {}},
        {"start linear address", {":0400000500000000F7", kEnd}, {}},
        {"data after a zero extended address keeps its 16-bit address",
         {":020000040000FA", ":0300300002337A1E", ":00000001FF"},
         {"3, 48, 0, Data: 02337A, Page: 0.09375"}},
        {"blank lines and a CR of a Windows file are ignored",
         {"", ":0300300002337A1E\r", "   ", ":00000001FF\r", "", "\r"},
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
    // The two bytes land at 65534 and 65535, the last of the 64 KB, so they are the final four
    // characters of the image from offset 131068.
    const auto result = ExtractHexImage({":02FFFE00abCD89", kEnd});
    ASSERT_TRUE(result.ok()) << result.errors.front();
    EXPECT_EQ(result.image.substr(131068), "abCD");
    EXPECT_EQ(result.recordLines.front(), "2, 65534, 0, Data: abCD, Page: 127.99609375");
}

TEST(IntelHexTest, LaterRecordsOverwriteEarlierOnes) {
    // The second record writes 33 at address 1 over the first record's 22, while address 0 keeps
    // 11. Both records stay in the listing.
    const auto result = ExtractHexImage({":020000001122CB", ":0100010033CB", kEnd});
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
        const auto result = ExtractHexImage({":0300300002337A1E", c.line, kEnd});
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors.front(), c.error);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.recordLines.size(), 1u) << "the sound records are still listed";
    }
}

TEST(IntelHexTest, DataBeyondTheFirst64KbIsAnError) {
    // The record 0001 of type 04 sets a linear base of 0x10000, so the data at 0x0030 lands at
    // 0x10030 and is refused. The next address record sets the base back to 0, so the last data
    // record is accepted and listed again.
    const auto result =
        ExtractHexImage({":0300300002337A1E", ":020000040001F9", ":0300300002337A1E",
                         ":020000040000FA", ":0300310002337A1D", kEnd});
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front(), "Line 3: data at 0x10030, beyond the first 64 KB");
    // The records below 64 KB are still listed, so the developer sees where the file went wrong.
    EXPECT_EQ(result.recordLines.size(), 2u);
}

// Files that are damaged as a whole rather than in one record give exactly the errors listed
// (and so no image); the sound ones give exactly the bytes listed.
TEST(IntelHexTest, WholeFileIsCheckedFromStartToItsEndRecord) {
    const std::string data = ":0300300002337A1E";  // 02 33 7A at 0x0030
    struct Refused {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> errors;
    };
    const Refused refused[] = {
        {"cut at a line boundary",
         {data, ":0300330002337A1B"},
         {"Line 3: no end-of-file record; the file is incomplete"}},
        {"cut after blank lines",
         {data, "", "  "},
         {"Line 2: no end-of-file record; the file is incomplete"}},
        {"empty file", {}, {"Line 1: the file is empty"}},
        {"only blank lines", {"", "\r", " "}, {"Line 1: the file is empty"}},
        {"data after the end record",
         {data, kEnd, ":0300330002337A1B"},
         {"Line 3: record after the end-of-file record of line 2"}},
        {"two end records",
         {data, kEnd, "", kEnd},
         {"Line 4: record after the end-of-file record of line 2"}},
        {"end record with a data byte",
         {data, ":01000001FFFF"},
         {"Line 2: end-of-file record must have address 0000 and 0 data bytes"}},
        {"extended linear address of the wrong length",
         {":0400000400010000F7", data, kEnd},
         {"Line 1: extended linear address record must have address 0000 and 2 data bytes"}},
        {"extended linear address at a nonzero address",
         {":020010040000EA", data, kEnd},
         {"Line 1: extended linear address record must have address 0000 and 2 data bytes"}},
        {"extended segment address of the wrong length",
         {":0100000208F5", data, kEnd},
         {"Line 1: extended segment address record must have address 0000 and 2 data bytes"}},
        {"start address of the wrong length",
         {":020000050000F9", data, kEnd},
         {"Line 1: start linear address record must have address 0000 and 4 data bytes"}},
        {"unknown record type",
         {data, ":0300300602337A18", kEnd},
         {"Line 2: unknown record type 06"}},
        {"segment base 0x8000 with data from 0x8000 is past 64 KB",
         {":020000020800F4", ":0380000001020377", kEnd},
         {"Line 2: data at 0x10000, beyond the first 64 KB"}},
        {"segment base 0x8000 with data reaching 0x10000",
         {":020000020800F4", ":037FFE000102037A", kEnd},
         {"Line 2: data reaches past address 0xFFFF"}},
        {"segment base 0x10000",
         {":020000021000EC", data, kEnd},
         {"Line 2: data at 0x10030, beyond the first 64 KB"}},
        {"linear base 0x08000000, as in a file for another controller",
         {":020000040800F2", data, kEnd},
         {"Line 2: data at 0x8000030, beyond the first 64 KB"}},
        {"linear base at the top of the address space",
         {":02000004FFFFFC", ":03FFFC0002337A53", kEnd},
         {"Line 2: data at 0xFFFFFFFC, beyond the first 64 KB"}},
    };
    // A segment base is the record's value times 16, so 0800 gives 0x8000 and 1000 gives 0x10000.
    // A linear base is the value shifted left 16 bits, so 0800 gives 0x08000000 and FFFF gives
    // 0xFFFF0000. For example, data at 0x7FFE under base 0x8000 starts at 0xFFFE, and its three
    // bytes reach 0x10000.
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const auto result = ExtractHexImage(c.lines);
        // Comparing the whole error list also checks that each damaged file gets just its one
        // error, not one for every later line.
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_FALSE(result.ok());
    }

    struct Accepted {
        const char* name;
        std::vector<std::string> lines;
        size_t address;
        std::string bytes;
    };
    // Segment base 0800 puts a record addressed 0x0030 at 0x8030. The second case shows a later
    // base of 0 undoing the earlier one for the data that follows.
    const Accepted accepted[] = {
        {"segment base 0x8000 keeps the data in the first 64 KB",
         {":020000020800F4", ":03003000AABBCC9C", kEnd},
         0x8030,
         "AABBCC"},
        {"a segment base holds until the next address record",
         {":020000020800F4", ":020000020000FC", data, kEnd},
         0x30,
         "02337A"},
        {"blank lines after the end record", {data, kEnd, "", "\r"}, 0x30, "02337A"},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.name);
        const auto result = ExtractHexImage(c.lines);
        ASSERT_TRUE(result.ok()) << result.errors.front();
        EXPECT_EQ(ImageAt(result, c.address, c.bytes.size() / 2), c.bytes);
        EXPECT_TRUE(ImageBlankExcept(result, c.address, c.bytes.size() / 2));
    }
}

TEST(IntelHexTest, SegmentBaseListsTheAddressWhereTheDataGoes) {
    // The listing shows the address after the base is applied, 0x8030 = 32816, so the page is
    // 32816 / 512 = 64.09375.
    const auto result = ExtractHexImage({":020000020800F4", ":03003000AABBCC9C", kEnd});
    EXPECT_EQ(result.recordLines,
              (std::vector<std::string>{"3, 32816, 0, Data: AABBCC, Page: 64.09375"}));
}

// The layout an 8051 linker writes: an extended address record first, code segment by segment
// out of address order, the vectors in between, constants, and data up to 0xFF1B; CRLF lines.
TEST(IntelHexTest, CompilerOutputGivesItsImageByteForByte) {
    // Opened in binary so each line keeps its CR on every platform, which exercises the parser's
    // handling of a trailing CR.
    std::ifstream file(std::string(TANDEMIC_DEVICE_TEST_DATA) + "/firmware-8051.hex",
                       std::ios::binary);
    ASSERT_TRUE(file.is_open());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // 18 lines against 16 listed data records: the other two are the extended address record and
    // the end record.
    ASSERT_EQ(lines.size(), 18u);

    const auto result = ExtractHexImage(lines);
    ASSERT_TRUE(result.ok()) << result.errors.front();
    EXPECT_EQ(result.recordLines.size(), 16u);
    EXPECT_EQ(result.recordLines.back(),
              "12, 65296, 0, Data: EA3580AAD693F0B30C75A31F, Page: 127.53125");

    // Spans the records cover; everything else stays zero.
    const struct {
        size_t address, count;
    } spans[] = {{0x0000, 3},    {0x0003, 3},    {0x000B, 3},
                 {0x0800, 0x7D}, {0x1F40, 0x20}, {0xFF00, 0x1C}};
    // Zeroing every covered span in a copy and comparing it to a blank image checks that nothing
    // was written outside those spans.
    std::string rest = result.image;
    for (const auto& span : spans)
        rest.replace(2 * span.address, 2 * span.count, 2 * span.count, '0');
    EXPECT_EQ(rest, std::string(131072, '0'));

    // Across record boundaries: vectors with a gap, two code segments meeting at 0x085A.
    EXPECT_EQ(ImageAt(result, 0x0000, 14), "02080002084C0000000000020830");
    EXPECT_EQ(ImageAt(result, 0x0848, 20), "8F561EE0DE8EB38B64BF160211F6720E0EAA949D");
    // The code span from 0x0800 of 0x7D bytes ends at 0x087C, so the fourth byte read here lies
    // past it and stays 00.
    EXPECT_EQ(ImageAt(result, 0x087A, 4), "39F71100");
    // The last record covers 12 bytes from 0xFF10 up to 0xFF1B, so the final four of these 20
    // bytes from 0xFF0C are blank.
    EXPECT_EQ(ImageAt(result, 0xFF0C, 0x14), "C6A450CAEA3580AAD693F0B30C75A31F00000000");
}

// The page is the address divided by 512, written with just as many decimals as needed and none
// for whole pages: 48 / 512 = 0.09375, 1 / 512 = 0.001953125, and 512 gives 1.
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
        // The ',' case shows the separator is taken from the argument rather than fixed as '.'.
        EXPECT_EQ(HexPageText(c.address, c.separator), c.text) << c.address;
    }
}

}  // namespace
