/*
 * Scans a folder for "*.txt" firmware texts, keeps those whose hex digits make exactly
 * kFirmwareImageSize bytes, and orders them by dotted version number. Each rejected file is
 * recorded with its reason. FirmwareImageProblem is the single test: LoadFirmwareImages filters
 * files with it, and DecodeFirmwareImage refuses any text it objects to before dropping white
 * space and converting the digits.
 */
#include "FirmwareImages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AtomicFileWrite.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

// "1.10" after "1.9": compares the dot-separated numbers, then the texts.
std::vector<long> versionNumbers(const std::string& version) {
    // Characters other than digits and dots are skipped, so "1.2b" reads {1, 2} and an empty field
    // such as the middle of "1..3" reads 0.
    std::vector<long> numbers;
    long current = 0;
    for (char c : version) {
        if (c == '.') {
            numbers.push_back(current);
            current = 0;
        } else if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing long; every field from 1000000
            // up compares as equal.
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

TFirmwareImageList LoadFirmwareImages(const std::string& folder) {
    namespace fs = std::filesystem;
    TFirmwareImageList list;
    std::vector<std::string> names;
    FindFiles((fs::path(folder) / "*.txt").string(), names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        TFirmwareImage image;
        // Drops the last four characters, the ".txt" the search pattern asks for; a file named
        // only ".txt" gives an empty version and is skipped with no reason recorded.
        image.Version = name.substr(0, name.size() - 4);
        if (image.Version.empty()) continue;
        const fs::path path = fs::path(folder) / name;
        std::error_code ec;
        // A failed size query is not reported here: the read below then fails or succeeds on its
        // own and reports its own reason.
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > kMaxFirmwareFileSize) {
            list.LeftOut.push_back(
                {name, "is too large for an image (" + std::to_string(size / 1024) + " KiB)"});
            continue;
        }
        // errno is cleared so that a failure which sets no error is not reported with an older
        // value.
        errno = 0;
        if (!ReadWholeFile(path.string(), image.Hex)) {
            const int error = errno;
            list.LeftOut.push_back(
                {name, error != 0 ? "cannot be read: " + std::string(std::strerror(error))
                                  : "cannot be read"});
            continue;
        }
        if (std::optional<std::string> problem = FirmwareImageProblem(image.Hex)) {
            list.LeftOut.push_back({name, std::move(*problem)});
            continue;
        }
        list.Images.push_back(std::move(image));
    }
    // Stable, so versions that compare equal keep file name order. "1.1" and "1.01" both read {1,
    // 1}, so their texts decide.
    std::stable_sort(list.Images.begin(), list.Images.end(),
                     [](const TFirmwareImage& a, const TFirmwareImage& b) {
                         const auto na = versionNumbers(a.Version);
                         const auto nb = versionNumbers(b.Version);
                         return na != nb ? na < nb : a.Version < b.Version;
                     });
    return list;
}

// Counts every character that is not white space. The first character that is not a hex digit is
// reported with its offset in the whole text, white space included. Only an exact digit count
// passes; an odd count is named before a wrong byte count.
std::optional<std::string> FirmwareImageProblem(std::string_view hex) {
    size_t digits = 0;
    for (size_t at = 0; at < hex.size(); ++at) {
        const auto u = static_cast<unsigned char>(hex[at]);
        if (std::isspace(u)) continue;
        if (!std::isxdigit(u)) {
            return "is not an image: it holds a character that is not a hex digit (at byte " +
                   std::to_string(at) + ")";
        }
        ++digits;
    }
    if (digits == kFirmwareImageSize * 2) return std::nullopt;
    if (digits % 2 != 0) return "is not an image: it ends in half a byte";
    return "is not a whole image: it holds " + std::to_string(digits / 2) + " bytes, not " +
           std::to_string(kFirmwareImageSize);
}

std::optional<std::string> DecodeFirmwareImage(std::string_view hex) {
    if (FirmwareImageProblem(hex)) return std::nullopt;
    std::string digits;
    digits.reserve(kFirmwareImageSize * 2);
    for (char c : hex) {
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    }
    return HexToStr(digits);
}

}  // namespace tandemic
