#include "HidReportDescriptor.h"

#include <cstddef>
#include <cstdint>

namespace tandemic {

namespace {

constexpr uint8_t kLongItem = 0xFE;
constexpr uint8_t kItemTypeMain = 0;
constexpr uint8_t kTagCollection = 0x0A;
constexpr uint8_t kTagEndCollection = 0x0C;
constexpr uint8_t kCollectionApplication = 0x01;

}  // namespace

int CountTopLevelApplicationCollections(std::string_view descriptor) {
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(descriptor[i]); };
    int count = 0;
    int depth = 0;
    size_t i = 0;
    while (i < descriptor.size()) {
        const uint8_t prefix = byteAt(i);
        if (prefix == kLongItem) {
            // Long item: size byte, tag byte, then its data; never a collection.
            if (i + 2 >= descriptor.size()) break;
            i += 3 + byteAt(i + 1);
            continue;
        }
        const size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        const uint8_t type = (prefix >> 2) & 0x03;
        const uint8_t tag = prefix >> 4;
        if (i + 1 + size > descriptor.size()) break;
        if (type == kItemTypeMain && tag == kTagCollection) {
            // A collection without data is a physical one; the data is one little-endian number
            // of up to four bytes, all of which name the kind.
            uint32_t kind = 0;
            for (size_t k = size; k > 0; --k) kind = kind << 8 | byteAt(i + k);
            if (depth == 0 && kind == kCollectionApplication) ++count;
            ++depth;
        } else if (type == kItemTypeMain && tag == kTagEndCollection) {
            // An unmatched end is a fault of the device; it must not hide later collections.
            if (depth > 0) --depth;
        }
        i += 1 + size;
    }
    return count;
}

}  // namespace tandemic
