/*
 * Parses Intel HEX records line by line into a fixed 64 KB image kept as hex text. It collects one
 * error per bad line instead of stopping, so every fault shows at once. Each line passes a fixed
 * order of checks: no end already seen, mark, length, hex digits, count, checksum and known type.
 * Address records then set a running base, and data records are copied into the image at that base
 * plus their address. HexPageText gives each placed address in 512-byte pages for the record
 * listing.
 */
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

// Two upper-case hex digits of the low byte of value.
std::string TwoDigits(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

enum RecordType : unsigned {
    kData = 0,
    kEndOfFile = 1,
    kExtendedSegment = 2,
    kStartSegment = 3,
    kExtendedLinear = 4,
    kStartLinear = 5,
};

// Only reached for types 1 to 5, after the type check, so the default stands for type 5.
const char* RecordName(unsigned type) {
    switch (type) {
        case kEndOfFile:
            return "end-of-file";
        case kExtendedSegment:
            return "extended segment address";
        case kStartSegment:
            return "start segment address";
        case kExtendedLinear:
            return "extended linear address";
        default:
            return "start linear address";
    }
}

// Data bytes each record type other than data must carry; its address field is always 0000.
unsigned FixedCount(unsigned type) {
    // Types 3 and 5, the start-address records, fall to the default of four bytes.
    switch (type) {
        case kEndOfFile:
            return 0;
        case kExtendedSegment:
        case kExtendedLinear:
            return 2;
        default:
            return 4;
    }
}

// At least `digits` digits, more where the value needs them.
std::string HexNumber(uint32_t value, int digits) {
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    // A value wider than the digits asked for widens the text: 0x12345 with 5 digits gives
    // "0x12345", while 0x123456 gives six digits.
    std::string text;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += "0123456789ABCDEF"[(value >> shift) & 0xF];
    }
    return "0x" + text;
}

}  // namespace

std::string HexPageText(uint32_t address, char decimalSeparator) {
    // Whole pages come first, then the remainder scaled to nine decimals. For address 1023: 1
    // page, 511 * 1953125 = 998046875, so "1.998046875". The largest remainder stays below 10^9
    // and fits in uint32_t.
    std::string text = std::to_string(address / 512);
    // 1/512 = 0.001953125: nine decimals always suffice, so the text is exact.
    uint32_t fraction = (address % 512) * 1953125u;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    // Address 1 gives 1953125, padded to "001953125". Address 256 gives 500000000, which loses its
    // trailing zeros and becomes "5", so "0.5".
    digits.insert(0, 9 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + decimalSeparator + digits;
}

THexExtraction ExtractHexImage(const std::vector<std::string>& lines, char decimalSeparator) {
    THexExtraction result;
    // The base holds from one address record to the next: type 02 sets value * 16 and type 04 sets
    // value << 16.
    uint32_t extendedBase = 0;
    size_t endOfFileLine = 0;  // counted from 1; 0 while none has been read
    size_t lastRecordLine = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = Trimmed(lines[index]);
        if (line.empty()) continue;
        // Blank lines are not counted, so the missing-end error names the line after the last
        // record.
        lastRecordLine = index + 1;
        const auto fail = [&](const std::string& reason) {
            result.errors.push_back("Line " + std::to_string(index + 1) + ": " + reason);
        };
        // Whatever follows the end is not part of the firmware: a second file pasted on, or
        // the end record of a file that was cut and joined.
        if (endOfFileLine != 0) {
            fail("record after the end-of-file record of line " + std::to_string(endOfFileLine));
            continue;
        }
        if (line.front() != ':') {
            fail("no record mark \":\"");
            continue;
        }
        // A record is ":" followed by 2 * (5 + count) digits, so its length is odd and at least
        // 11, as in ":00000001FF".
        if (line.size() < 11 || line.size() % 2 == 0) {
            fail("not a whole record");
            continue;
        }
        std::vector<unsigned> bytes;
        bytes.reserve(line.size() / 2);
        // Stops at the first pair holding a character that is not a hex digit; the short byte
        // count then reports the line.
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
        // The bytes are the count, two address bytes, the type, the data and the checksum, so
        // count + 5 in all.
        if (bytes.size() != count + 5) {
            fail("holds " + std::to_string(bytes.size() - 5) + " data bytes, its count says " +
                 std::to_string(count));
            continue;
        }
        unsigned sum = 0;
        for (unsigned b : bytes) sum += b;
        if (sum % 256 != 0) {
            // The expected checksum is the two's complement of the other bytes. For ":0000000100"
            // the other bytes sum to 1, so "FF" is expected.
            const unsigned expected = (256 - (sum - bytes.back()) % 256) % 256;
            fail("checksum is " + TwoDigits(bytes.back()) + ", expected " + TwoDigits(expected));
            continue;
        }
        const uint32_t address = bytes[1] * 256 + bytes[2];
        const unsigned type = bytes[3];
        if (type > kStartLinear) {
            fail("unknown record type " + TwoDigits(type));
            continue;
        }
        if (type != kData) {
            // The end record is noted even when malformed, so later lines are refused and no
            // missing-end error is added.
            if (type == kEndOfFile) endOfFileLine = index + 1;
            if (count != FixedCount(type) || address != 0) {
                // A base read from a malformed record would place the data that follows at a
                // guessed address.
                fail(std::string(RecordName(type)) + " record must have address 0000 and " +
                     std::to_string(FixedCount(type)) + " data bytes");
                continue;
            }
            // An 02 record holding 1000 sets base 0x10000, so each data record that follows fails
            // as lying beyond 64 KB.
            if (type == kExtendedSegment) extendedBase = (bytes[4] * 256 + bytes[5]) * 16;
            if (type == kExtendedLinear) extendedBase = (bytes[4] * 256 + bytes[5]) << 16;
            continue;
        }
        const uint32_t placed = extendedBase + address;
        // The start is tested before the end, so a record that starts too far names its start
        // address. The first test also keeps placed + count from wrapping.
        if (placed >= kHexImageBytes) {
            fail("data at " + HexNumber(placed, 5) + ", beyond the first 64 KB");
            continue;
        }
        if (placed + count > kHexImageBytes) {
            fail("data reaches past address 0xFFFF");
            continue;
        }
        // The data is copied as text from column 9, after the mark and eight digits, so the file's
        // letter case is kept. Byte n fills characters 2n and 2n+1. A later record overwrites an
        // earlier one at the same address.
        const std::string_view data = line.substr(9, 2 * count);
        result.recordLines.push_back(std::to_string(count) + ", " + std::to_string(placed) + ", " +
                                     std::to_string(type) + ", Data: " + std::string(data) +
                                     ", Page: " + HexPageText(placed, decimalSeparator));
        std::copy(data.begin(), data.end(), result.image.begin() + 2 * placed);
    }
    // A file cut at a line boundary reads like a whole one; only its end record tells.
    if (lastRecordLine == 0) {
        // No line held anything but white space.
        result.errors.push_back("Line 1: the file is empty");
    } else if (endOfFileLine == 0) {
        result.errors.push_back("Line " + std::to_string(lastRecordLine + 1) +
                                ": no end-of-file record; the file is incomplete");
    }
    return result;
}

}  // namespace tandemic
