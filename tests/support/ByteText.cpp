/*
 * Converts between byte strings and spaced hex text for assertions, and pads byte strings with
 * zeros up to a report size.
 */
#include "ByteText.h"

#include <stdexcept>

namespace tandemic::test {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit");
}

}  // namespace

// Two digits make one byte, high nibble first, e.g. "4c" gives 0x4C; blanks are skipped anywhere,
// even inside a pair, so "0 1" gives 01. Any other character throws.
std::string Bytes(std::string_view hex) {
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        if (high < 0) {
            high = digit(c);
        } else {
            out += static_cast<char>(high << 4 | digit(c));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string Spaced(std::string_view bytes) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string Padded(std::string bytes, size_t size) {
    if (bytes.size() < size) bytes.resize(size, '\0');
    return bytes;
}

}  // namespace tandemic::test
