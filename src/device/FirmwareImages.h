#pragma once

// The halves' firmware images the update offers. An image is the 64 KB flash of a half written as
// hex text, two upper-case digits per byte. The images are the keyboard maker's and are not part
// of this program: they are read from the folder "firmware" beside the executable, one file per
// version named "<version>.txt" (e.g. "1.1.txt"), each time the update is opened.

#include <cstdint>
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

// A file of the folder that is not offered, and why ("holds 12 bytes, not 65536").
struct TFirmwareFileLeftOut {
    std::string FileName;  // "1.1.txt"
    std::string Reason;
};

struct TFirmwareImageList {
    std::vector<TFirmwareImage> Images;
    std::vector<TFirmwareFileLeftOut> LeftOut;  // in file name order
};

// "<programFolder>/firmware/".
std::string FirmwareFolder(const std::string& programFolder);

// Every "<version>.txt" of the folder whose text is a whole image, ordered by version number (so
// the newest is last); the others are left out with their reason. A missing folder gives none.
TFirmwareImageList LoadFirmwareImages(const std::string& folder);

// The 65,536 bytes of an image text. Blanks and line breaks are ignored; none when any other
// character is not a hex digit or the length is wrong, so a damaged file never reaches a half.
std::optional<std::string> DecodeFirmwareImage(std::string_view hex);

// Why a text is no image, as DecodeFirmwareImage refuses it; none for a whole image.
std::optional<std::string> FirmwareImageProblem(std::string_view hex);

// An image text is 128 KiB and some line breaks: a file far larger is no image and is not read.
inline constexpr std::uintmax_t kMaxFirmwareFileSize = 1024 * 1024;

}  // namespace tandemic
