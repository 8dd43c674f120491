// A HID report descriptor as the enumeration reads it from a half's node, to find the node of
// the configuration collection.

#include "FuzzSupport.h"
#include "HidReportDescriptor.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view descriptor = fuzz::AsText(data, size);
    const int count = CountTopLevelApplicationCollections(descriptor);
    // Each collection takes at least its two-byte item.
    FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= size / 2);
    // Bytes after a whole descriptor never take away what it held.
    const std::string longer = std::string(descriptor) + std::string(1, '\0');
    FUZZ_CHECK(CountTopLevelApplicationCollections(longer) >= count);
    return 0;
}
