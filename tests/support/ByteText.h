#pragma once

// Byte strings written and shown as spaced hex ("01 02 FF"), for readable device assertions.

#include <string>
#include <string_view>

namespace tandemic::test {

// "01 4c FC" → the bytes 01 4C FC; blanks are ignored.
std::string Bytes(std::string_view hex);
// The bytes as upper-case hex pairs separated by blanks.
std::string Spaced(std::string_view bytes);
// The bytes followed by zeros up to `size`.
std::string Padded(std::string bytes, size_t size = 64);

}  // namespace tandemic::test
