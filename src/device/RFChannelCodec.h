#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandemic {

inline constexpr uint32_t kRFChannelMin = 1000000;
inline constexpr uint32_t kRFChannelMax = 9000000;

// Bits 16-23, 8-15, 0-7 of the channel, most significant first; bits 24-31 are dropped.
std::string ChannelToBytes(uint32_t channel);
// Exactly three bytes b0 b1 b2 give b0*65536 + b1*256 + b2; any other length gives 0.
uint32_t BytesToChannel(std::string_view bytes);

}  // namespace tandemic
