#include "IntelHexUnit.h"

#include <algorithm>

#include "UtilsUnit.h"

namespace tandemic {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string TwoDigits(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

enum RecordType : unsigned {
    kData = 0,
    kEndOfFile = 1,
    kExtendedSegment = 2,
    kExtendedLinear = 4,
};

}  // namespace

std::string HexPageText(uint32_t address, char decimalSeparator) {
    std::string text = std::to_string(address / 512);
    // 1/512 = 0.001953125: nine decimals always suffice, so the text is exact.
    uint32_t fraction = (address % 512) * 1953125u;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    digits.insert(0, 9 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + decimalSeparator + digits;
}

THexExtraction ExtractHexImage(const std::vector<std::string>& lines, char decimalSeparator) {
    THexExtraction result;
    uint32_t extendedBase = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = Trimmed(lines[index]);
        if (line.empty()) continue;
        const auto fail = [&](const std::string& reason) {
            result.errors.push_back("Line " + std::to_string(index + 1) + ": " + reason);
        };
        if (line.front() != ':') {
            fail("no record mark \":\"");
            continue;
        }
        if (line.size() < 11 || line.size() % 2 == 0) {
            fail("not a whole record");
            continue;
        }
        std::vector<unsigned> bytes;
        bytes.reserve(line.size() / 2);
        for (size_t i = 1; i + 1 < line.size(); i += 2) {
            const int high = HexDigitValue(line[i]);
            const int low = HexDigitValue(line[i + 1]);
            if (high < 0 || low < 0) break;
            bytes.push_back(static_cast<unsigned>(high * 16 + low));
        }
        if (bytes.size() != line.size() / 2) {
            fail("not hex digits");
            continue;
        }
        const unsigned count = bytes[0];
        if (bytes.size() != count + 5) {
            fail("holds " + std::to_string(bytes.size() - 5) + " data bytes, its count says " +
                 std::to_string(count));
            continue;
        }
        unsigned sum = 0;
        for (unsigned b : bytes) sum += b;
        if (sum % 256 != 0) {
            const unsigned expected = (256 - (sum - bytes.back()) % 256) % 256;
            fail("checksum is " + TwoDigits(bytes.back()) + ", expected " + TwoDigits(expected));
            continue;
        }
        const uint32_t address = bytes[1] * 256 + bytes[2];
        const unsigned type = bytes[3];
        if (type == kExtendedSegment || type == kExtendedLinear) {
            const uint32_t value = count == 2 ? bytes[4] * 256 + bytes[5] : 0;
            extendedBase = type == kExtendedSegment ? value * 16 : value << 16;
            continue;
        }
        if (type != kData) continue;
        if (extendedBase != 0) {
            fail("data beyond the first 64 KB (extended address " + std::to_string(extendedBase) +
                 ")");
            continue;
        }
        if (address + count > kHexImageBytes) {
            fail("data reaches past address 0xFFFF");
            continue;
        }
        const std::string_view data = line.substr(9, 2 * count);
        result.recordLines.push_back(std::to_string(count) + ", " + std::to_string(address) + ", " +
                                     std::to_string(type) + ", Data: " + std::string(data) +
                                     ", Page: " + HexPageText(address, decimalSeparator));
        std::copy(data.begin(), data.end(), result.image.begin() + 2 * address);
    }
    return result;
}

}  // namespace tandemic
