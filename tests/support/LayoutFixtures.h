#pragma once

#include <cstdint>
#include <memory>

#include "ClassTandemicLayout.h"

namespace tandemic::test {

// A user layout "L<seed>" on `layer` whose every key is a plain key of its own code (spread by
// the seed), so tables built from the wrong layout or position show.
std::unique_ptr<TTandemicLayout> PlainKeysLayout(int32_t layer, int seed);

}  // namespace tandemic::test
