#include "FirmwareImages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "AtomicFileWrite.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

// "1.10" after "1.9": compares the dot-separated numbers, then the texts.
std::vector<long> versionNumbers(const std::string& version) {
    std::vector<long> numbers;
    long current = 0;
    for (char c : version) {
        if (c == '.') {
            numbers.push_back(current);
            current = 0;
        } else if (c >= '0' && c <= '9') {
            current = std::min(current * 10 + (c - '0'), 1000000L);
        }
    }
    numbers.push_back(current);
    return numbers;
}

}  // namespace

std::string FirmwareFolder(const std::string& programFolder) {
    return WithTrailingSlash(programFolder) + "firmware/";
}

std::vector<TFirmwareImage> LoadFirmwareImages(const std::string& folder) {
    std::vector<TFirmwareImage> images;
    std::vector<std::string> names;
    FindFiles((std::filesystem::path(folder) / "*.txt").string(), names);
    for (const std::string& name : names) {
        TFirmwareImage image;
        image.Version = name.substr(0, name.size() - 4);
        if (image.Version.empty()) continue;
        if (!ReadWholeFile((std::filesystem::path(folder) / name).string(), image.Hex)) continue;
        images.push_back(std::move(image));
    }
    std::stable_sort(images.begin(), images.end(),
                     [](const TFirmwareImage& a, const TFirmwareImage& b) {
                         const auto na = versionNumbers(a.Version);
                         const auto nb = versionNumbers(b.Version);
                         return na != nb ? na < nb : a.Version < b.Version;
                     });
    return images;
}

std::optional<std::string> DecodeFirmwareImage(std::string_view hex) {
    std::string digits;
    digits.reserve(kFirmwareImageSize * 2);
    for (char c : hex) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) continue;
        if (!std::isxdigit(u)) return std::nullopt;
        digits += c;
    }
    if (digits.size() != kFirmwareImageSize * 2) return std::nullopt;
    return HexToStr(digits);
}

}  // namespace tandemic
