/*
 * Builds a test layout named L<seed> whose item i has action 1, key type 1 and code
 * (i*5+seed)&0xFF, so item 3 with seed 2 gets 17.
 */
#include "LayoutFixtures.h"

#include <string>

namespace tandemic::test {

std::unique_ptr<TTandemicLayout> PlainKeysLayout(int32_t layer, int seed) {
    auto layout = std::make_unique<TTandemicLayout>();
    layout->name = "L" + std::to_string(seed);
    layout->Layer = layer;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        auto& item = layout->Items[static_cast<size_t>(i)];
        item.action = 1;
        item.keyType = 1;
        item.keyCode = (i * 5 + seed) & 0xFF;
    }
    return layout;
}

}  // namespace tandemic::test
