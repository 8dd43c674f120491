#pragma once

#include <array>
#include <cstdint>

namespace tandemic {

// HID keyboard usages (page 7) of the layouts against the virtual keys the hook reports. 255
// where there is no pair; the two tables are exact inverses. Indices are 0..255.
extern const std::array<int32_t, 256> HidToVk;
extern const std::array<int32_t, 256> VkToHid;

}  // namespace tandemic
