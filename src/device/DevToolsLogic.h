#pragma once

// What the developer tools window decides without widgets: the bits calculator, the raw report,
// the device-side mouse-mode block, the mouse resolutions offered, and the two test writers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandemic {

// ---- Bits / Hex ----

struct TBitsFields {
    std::string byteText;                // decimal, empty for empty bits
    std::optional<std::string> byteHex;  // two upper-case digits; none: keep the field as it is
};

// Eight '0'/'1' characters, first = bit 7, to the byte fields.
TBitsFields BitsToByteFields(std::string_view bits);

// The key-type byte of a modifier combination as bits: "1000" (left) or "1001" (right), then
// WIN, ALT, SHIFT, CTRL.
std::string KeyTypeBits(bool right, bool win, bool alt, bool shift, bool ctrl);

// ---- Raw report ----

// The bytes of a report typed as hex, white space and line breaks ignored; the first byte is the
// report ID. None when the text is not whole hex pairs or is longer than one report.
std::optional<std::string> RawReportBytes(std::string_view hexText);

// ---- Firmware HEX file ----

// The lines of a HEX file as the developer tools show and read them: the bytes as UTF-8 text (a
// leading byte-order mark dropped, each byte of a malformed sequence one U+FFFD, as the text
// widgets decode them), split at line feeds, a carriage return ending a line dropped, and the
// empty line after a final line feed not counted.
std::vector<std::string> HexFileLines(std::string_view content);

// ---- Device configuration ----

// The mouse resolutions offered: 100..1000 by 100, 1200..4000 by 200, 4500..10000 by 500,
// 11000, 12000.
std::vector<int> DeviceConfigurationDpis();

// ---- Device mouse mode ----

inline constexpr uint32_t kMouseModeEnabledAddress = 0xFF00735C;
inline constexpr uint32_t kMouseModeDistanceAddress = 0xFF00735D;
inline constexpr int kMaxMouseModeDistance = 255;
inline constexpr uint32_t kMouseModeOrthoAddress = 0xFF007369;
inline constexpr uint32_t kMouseModeUpAddress = 0xFF00736F;
inline constexpr uint32_t kMouseModeDownAddress = 0xFF00737B;
inline constexpr uint32_t kMouseModeLeftAddress = 0xFF007387;
inline constexpr uint32_t kMouseModeRightAddress = 0xFF007393;
inline constexpr int kMouseModeLayers = 6;

// The tab's fields as typed.
struct TMouseModeForm {
    bool enabled = true;
    int layer = 0;  // 0 Default .. 5 Orange
    std::string up = "0152";
    std::string down = "0151";
    std::string left = "0150";
    std::string right = "014F";
    std::string distance = "30";
    bool ortho = false;
};

struct TAddressWrite {
    uint32_t address = 0;
    std::string data;
};

struct TMouseModeWrites {
    std::vector<TAddressWrite> writes;  // in the order they go out
    std::string error;                  // why nothing may be written; empty when fine
};

// The eight addressed writes of the chosen layer and the common enabled flag. Every field is
// checked first, so a bad one writes nothing instead of half a block: each direction needs four
// hex digits (more are ignored), the distance a whole number (its low 8 bits are stored).
TMouseModeWrites MouseModeWrites(const TMouseModeForm& form);

// ---- Test writers ----

inline constexpr const char* kTestSaveFileName = "TestSave.json";
inline constexpr const char* kTestListFileName = "Test.txt";

// The JSON test document: a Crest left half with 6 rows of 14 key entries.
std::string TestSaveJsonText();

// For each ".png" key picture (any case) whose name carries a hex key code, the line of its
// path and the line of its name with the code converted from the old code values to the current
// ones ("a.7504.png" → "a.010405.png"; a zero extra byte leaves four digits). Other files are
// skipped.
std::vector<std::string> KeySetRenameList(const std::vector<std::string>& files);

// Lines joined, each ending in a line break.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace tandemic
