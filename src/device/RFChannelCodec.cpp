/*
 * Converts an RF channel number to and from three bytes, most significant first.
 */
#include "RFChannelCodec.h"

namespace tandemic {

// 1000000 is 0x0F4240, giving bytes 0F 42 40.
std::string ChannelToBytes(uint32_t channel) {
    return std::string{static_cast<char>((channel >> 16) & 0xFF),
                       static_cast<char>((channel >> 8) & 0xFF), static_cast<char>(channel & 0xFF)};
}

uint32_t BytesToChannel(std::string_view bytes) {
    // 0 is below kRFChannelMin, so it never reads as a valid channel.
    if (bytes.size() != 3) return 0;
    const auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]));
    };
    return byte(0) << 16 | byte(1) << 8 | byte(2);
}

}  // namespace tandemic
