#pragma once

// Intel HEX firmware files of the halves' 8051-family controller, turned into the 64 KB image
// the program carries its firmware in: 131,072 hex characters, two per byte, byte 0 first.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tandemic {

inline constexpr size_t kHexImageBytes = 65536;

struct THexExtraction {
    // The image as hex text; bytes no data record writes read "00". Data characters keep the
    // letter case of the file.
    std::string image = std::string(2 * kHexImageBytes, '0');
    // One line per data record: "<count>, <address>, <type>, Data: <data>, Page: <address/512>",
    // with the address where the data is placed.
    std::vector<std::string> recordLines;
    // "Line <n>: <reason>" for every line that is not a sound record; the image is not to be
    // used when there is any.
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }
};

// Reads the lines of a HEX file. Blank lines and trailing white space (a CR of a Windows file)
// are ignored. Every record is checked (mark, hex digits, length against its count, checksum,
// known type; address and end records with their fixed length and address 0000). The file must
// end with exactly one end-of-file record, so a cut or joined file is refused. Data records are
// placed at the extended base plus their 16-bit address and must lie within the first 64 KB.
// Start-address records place nothing.
THexExtraction ExtractHexImage(const std::vector<std::string>& lines, char decimalSeparator = '.');

// address / 512 in general decimal form: no trailing zeros ("0", "0.5", "127.998046875").
std::string HexPageText(uint32_t address, char decimalSeparator = '.');

}  // namespace tandemic
