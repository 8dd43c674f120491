// A HID report descriptor as the enumeration reads it from a half's node, to find the node of
// the configuration collection. The count is compared with a plain reading of the descriptor
// here: the items first, then the collections among them.

#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "HidReportDescriptor.h"

using namespace tandemic;

namespace {

struct Item {
    bool isLong = false;
    int type = 0;  // 0 main, 1 global, 2 local, 3 reserved
    int tag = 0;
    uint32_t value = 0;  // short items: the data as an unsigned little-endian number
};

// Every whole item; a last item whose data is cut off is no item.
std::vector<Item> Items(std::string_view bytes) {
    std::vector<Item> items;
    size_t at = 0;
    while (at < bytes.size()) {
        const auto prefix = static_cast<uint8_t>(bytes[at]);
        Item item;
        size_t length;
        if (prefix == 0xFE) {
            if (bytes.size() - at < 3) break;
            item.isLong = true;
            length = 3 + static_cast<uint8_t>(bytes[at + 1]);
        } else {
            static constexpr size_t kDataSize[] = {0, 1, 2, 4};
            const size_t data = kDataSize[prefix & 3];
            length = 1 + data;
            if (bytes.size() - at < length) break;
            item.type = (prefix >> 2) & 3;
            item.tag = prefix >> 4;
            for (size_t k = data; k > 0; --k) {
                item.value = item.value << 8 | static_cast<uint8_t>(bytes[at + k]);
            }
        }
        items.push_back(item);
        at += length;
    }
    return items;
}

int TopLevelApplications(const std::vector<Item>& items) {
    int count = 0;
    int open = 0;
    for (const Item& item : items) {
        if (item.isLong || item.type != 0) continue;
        if (item.tag == 0xA) {
            if (open == 0 && item.value == 1) ++count;
            ++open;
        } else if (item.tag == 0xC && open > 0) {
            --open;
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view descriptor = fuzz::AsText(data, size);
    const int count = CountTopLevelApplicationCollections(descriptor);
    FUZZ_CHECK(count == TopLevelApplications(Items(descriptor)));
    // Bytes after a whole descriptor never take away what it held.
    const std::string longer = std::string(descriptor) + std::string(1, '\0');
    FUZZ_CHECK(CountTopLevelApplicationCollections(longer) >= count);
    return 0;
}
