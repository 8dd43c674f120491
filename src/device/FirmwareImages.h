#pragma once

// The halves' firmware images the update offers. An image is the 64 KB flash of a half written as
// hex text, two upper-case digits per byte. The images are the keyboard maker's and are not part
// of this program: they are read from the folder "firmware" beside the executable, one file per
// version named "<version>.txt" (e.g. "1.1.txt").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandemic {

inline constexpr size_t kFirmwareImageSize = 65536;

struct TFirmwareImage {
    std::string Version;  // "1.0", "1.1"
    std::string Hex;      // the image text
};

// "<programFolder>/firmware/".
std::string FirmwareFolder(const std::string& programFolder);

// Every "<version>.txt" of the folder, ordered by version number (so the newest is last). A
// missing folder gives none; the texts are checked only when an image is used.
std::vector<TFirmwareImage> LoadFirmwareImages(const std::string& folder);

// The 65,536 bytes of an image text. Blanks and line breaks are ignored; none when any other
// character is not a hex digit or the length is wrong, so a damaged file never reaches a half.
std::optional<std::string> DecodeFirmwareImage(std::string_view hex);

}  // namespace tandemic
