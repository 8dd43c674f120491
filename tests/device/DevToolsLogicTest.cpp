/*
 * Exercises the pure helpers of the developer tools with literal inputs: bits and modifier flags
 * turned into a byte, typed hex turned into one raw report, the DPI list, the mouse-mode form
 * turned into ordered address writes, the test save document and the key-set rename list. No
 * device is involved, so each test compares returned values only. Table-driven loops stream the
 * case input after each expectation so a failure names its case.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ByteText.h"
#include "DevToolsLogic.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Bits are read most significant first, so "10011001" is 153 or 0x99 and "1" reads as 10000000,
// 128 or 0x80. Empty bits give empty text and no hex at all, which is why byteHex is optional
// rather than a string.
TEST(DevToolsLogicTest, BitsGiveTheByteInDecimalAndHex) {
    struct Case {
        const char* bits;
        const char* byteText;
        std::optional<std::string> byteHex;
    };
    const Case cases[] = {
        {"00000001", "1", "01"},   {"10011001", "153", "99"},
        {"11111111", "255", "FF"}, {"1", "128", "80"},  // missing low bits count as 0
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const TBitsFields fields = BitsToByteFields(c.bits);
        EXPECT_EQ(fields.byteText, c.byteText) << c.bits;
        EXPECT_EQ(fields.byteHex, c.byteHex) << c.bits;
    }
}

// Bit 7 is set in every case; the one-flag rows put ctrl, shift and alt on bits 0, 1 and 2, and
// right with win adds bits 3 and 4, so right, win and ctrl give 10011001, which is 0x99.
TEST(DevToolsLogicTest, KeyTypeBitsGiveTheModifierByte) {
    struct Case {
        bool right, win, alt, shift, ctrl;
        const char* bits;
        const char* hex;
    };
    const Case cases[] = {
        {false, false, false, false, false, "10000000", "80"},
        {true, true, false, false, true, "10011001", "99"},
        {false, false, true, false, false, "10000100", "84"},
        {false, false, false, true, false, "10000010", "82"},
        {true, true, true, true, true, "10011111", "9F"},
    };
    for (const Case& c : cases) {
        const std::string bits = KeyTypeBits(c.right, c.win, c.alt, c.shift, c.ctrl);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(BitsToByteFields(bits).byteHex, std::string(c.hex)) << c.bits;
    }
}

// Spacing, line breaks and lower-case digits are accepted. One report holds at most 64 bytes: 128
// digits pass and 130 are refused, as are an odd digit count or any non-hex digit. Empty text is
// an empty report, not a refusal.
TEST(DevToolsLogicTest, RawReportTakesWholeHexPairsOfOneReport) {
    EXPECT_EQ(RawReportBytes("010401"), Bytes("01 04 01"));
    EXPECT_EQ(RawReportBytes("01 04\n01\r\n"), Bytes("01 04 01"));
    EXPECT_EQ(RawReportBytes("0a0B"), Bytes("0A 0B"));
    EXPECT_EQ(RawReportBytes(""), std::string());
    EXPECT_EQ(RawReportBytes(std::string(128, 'f')), std::string(64, '\xFF'));
    // Bad digits would otherwise be sent as blanks (0x20) in their place.
    EXPECT_EQ(RawReportBytes("01zz"), std::nullopt);
    EXPECT_EQ(RawReportBytes("010"), std::nullopt);
    EXPECT_EQ(RawReportBytes(std::string(130, '0')), std::nullopt);
}

// The checked values match steps of 100 up to 1000, 200 up to 4000, 500 up to 10000 and 1000 up to
// 12000, giving 10 + 15 + 12 + 2 = 39 entries, with indices taken on both sides of each change of
// step.
TEST(DevToolsLogicTest, DpiListHasItsThirtyNineEntries) {
    const std::vector<int> dpis = DeviceConfigurationDpis();
    ASSERT_EQ(dpis.size(), 39u);
    EXPECT_EQ(dpis.front(), 100);
    EXPECT_EQ(dpis[9], 1000);
    EXPECT_EQ(dpis[10], 1200);
    EXPECT_EQ(dpis[24], 4000);
    EXPECT_EQ(dpis[25], 4500);
    EXPECT_EQ(dpis[36], 10000);
    EXPECT_EQ(dpis[37], 11000);
    EXPECT_EQ(dpis.back(), 12000);
}

// Each write becomes its address as eight upper-case hex digits, then its data as spaced hex
// bytes, so whole write sequences compare as strings in order.
std::vector<std::string> Spelled(const TMouseModeWrites& result) {
    std::vector<std::string> out;
    for (const auto& write : result.writes) {
        char address[16];
        std::snprintf(address, sizeof address, "%08X", write.address);
        out.push_back(std::string(address) + ": " + Spaced(write.data));
    }
    return out;
}

// The default form yields eight writes, four of them two-byte codes at addresses 12 apart; the
// last write is the distance, 30 stored as 0x1E.
TEST(DevToolsLogicTest, MouseModeWritesOfTheDefaultLayer) {
    const TMouseModeWrites result = MouseModeWrites(TMouseModeForm{});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Spelled(result), (std::vector<std::string>{
                                   "FF00735C: 01",
                                   "FF00736F: 01 52",
                                   "FF00737B: 01 51",
                                   "FF007387: 01 50",
                                   "FF007393: 01 4F",
                                   "FF007369: 00",
                                   "FF00735D: 00",
                                   "FF00735E: 1E",
                               }));
}

// Layer 5 moves the code writes to 7379 through 739D, still 12 apart, and moves the later
// single-byte writes too. The disabled flag makes the first write 00, "11ff" is stored as 11 FF
// and distance 44 as 0x2C.
TEST(DevToolsLogicTest, MouseModeWritesOfTheOrangeLayer) {
    TMouseModeForm form;
    form.enabled = false;
    form.layer = 5;
    form.up = "015299";  // only the first four digits count
    form.down = "11ff";
    form.left = "1103";
    form.right = "0304";
    form.distance = "44";
    form.ortho = true;
    const TMouseModeWrites result = MouseModeWrites(form);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Spelled(result), (std::vector<std::string>{
                                   "FF00735C: 00",
                                   "FF007379: 01 52",
                                   "FF007385: 11 FF",
                                   "FF007391: 11 03",
                                   "FF00739D: 03 04",
                                   "FF00736E: 01",
                                   "FF007367: 00",
                                   "FF007368: 2C",
                               }));
}

// Distance is read as decimal after trimming spaces and stored as one byte in the last write, so "
// 30 " gives 1E.
TEST(DevToolsLogicTest, MouseModeDistanceStoresItsByte) {
    for (const auto& [text, byte] : std::vector<std::pair<std::string, std::string>>{
             {"255", "FF"}, {" 30 ", "1E"}, {"0", "00"}}) {
        TMouseModeForm form;
        form.distance = text;
        const TMouseModeWrites result = MouseModeWrites(form);
        ASSERT_EQ(result.error, "") << text;
        EXPECT_EQ(Spaced(result.writes.back().data), byte) << text;
    }
}

// A bad field used to end the save half way (or write blanks for bad digits); now nothing goes out.
TEST(DevToolsLogicTest, MouseModeBadFieldWritesNothing) {
    struct Case {
        const char* name;
        void (*edit)(TMouseModeForm&);
        const char* error;
    };
    const Case cases[] = {
        {"distance not a number", [](TMouseModeForm& f) { f.distance = "3x"; },
         "'3x' is not a valid integer value"},
        {"distance empty", [](TMouseModeForm& f) { f.distance = ""; },
         "'' is not a valid integer value"},
        {"distance above a byte", [](TMouseModeForm& f) { f.distance = "256"; },
         "'256' is out of range: the distance threshold is 0 to 255"},
        {"distance far above", [](TMouseModeForm& f) { f.distance = "300"; },
         "'300' is out of range: the distance threshold is 0 to 255"},
        {"distance negative", [](TMouseModeForm& f) { f.distance = "-1"; },
         "'-1' is out of range: the distance threshold is 0 to 255"},
        {"up code too short", [](TMouseModeForm& f) { f.up = "01"; },
         "'01' is not a four-digit hex code"},
        {"right code not hex", [](TMouseModeForm& f) { f.right = "01G5"; },
         "'01G5' is not a four-digit hex code"},
        {"no layer", [](TMouseModeForm& f) { f.layer = -1; }, "Choose a layer"},
    };
    // Each case breaks one field of an otherwise valid default form, so the error must come from
    // that field, and the empty write list shows the whole form is checked before any write is
    // built. Distance must be a decimal 0 to 255, a code needs four hex digits, and layer -1 means
    // none was chosen.
    for (const Case& c : cases) {
        TMouseModeForm form;
        c.edit(form);
        const TMouseModeWrites result = MouseModeWrites(form);
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_TRUE(result.writes.empty()) << c.name;
    }
}

// Parsing as ordered_json keeps keys in the order written. In each of the six rows the first eight
// of 14 entries hold x and y of 10, and the other six are empty objects.
TEST(DevToolsLogicTest, TestSaveDocumentHasSixRowsOfFourteenKeys) {
    const auto document = nlohmann::ordered_json::parse(TestSaveJsonText());
    EXPECT_EQ(document["type"], "Tandemic Crest - Left");
    EXPECT_EQ(document["version"], 3);
    EXPECT_EQ(document["debounce"], 5);
    ASSERT_EQ(document["keys"].size(), 6u);
    for (const auto& row : document["keys"]) {
        ASSERT_EQ(row.size(), 14u);
        for (size_t i = 0; i < 14; ++i) {
            if (i < 8) {
                EXPECT_EQ(row[i], (nlohmann::ordered_json{{"x", 10}, {"y", 10}}));
            } else {
                EXPECT_EQ(row[i], nlohmann::ordered_json::object());
            }
        }
    }
}

// The result is flat pairs, old path then new path. Only .png files, in any case, whose file name
// carries a code of whole hex bytes are listed; the new name lower-cases the extension and may
// rewrite the code, as 7504 becomes 010405, and a name left unchanged is still listed.
TEST(DevToolsLogicTest, KeySetRenameListConvertsOldCodes) {
    const std::vector<std::string> files = {
        "/k/keysets/Standard/a.7504.png",
        "/k/keysets/Standard/Letters/b.0104.PNG",  // extension case does not matter
        "/k/keysets/Standard/readme.txt",          // not a picture
        "/k/keysets/Standard/plain.png",           // no code part
        "/k/keysets/Standard/odd.123.png",         // not whole bytes
        "/k/keysets/Standard/word.caps.png",       // not a code
        "/k/keys.sets/c.1C00.png",                 // dots in folders are not codes
    };
    EXPECT_EQ(KeySetRenameList(files), (std::vector<std::string>{
                                           "/k/keysets/Standard/a.7504.png",
                                           "/k/keysets/Standard/a.010405.png",
                                           "/k/keysets/Standard/Letters/b.0104.PNG",
                                           "/k/keysets/Standard/Letters/b.0104.png",
                                           "/k/keys.sets/c.1C00.png",
                                           "/k/keys.sets/c.1C00.png",
                                       }));
    // Every line ends in a newline, the last one included.
    EXPECT_EQ(JoinLines({"a", "b"}), "a\nb\n");
}

}  // namespace
