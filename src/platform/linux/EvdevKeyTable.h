#pragma once

#include <cstdint>
#include <span>

namespace tandemic {

struct TEvdevKeyPair {
    uint16_t Code;  // evdev key code
    uint8_t Vk;     // Windows virtual key
};

// Keys that translate both ways, one virtual key per code.
std::span<const TEvdevKeyPair> EvdevKeyPairs();

// The virtual key of an evdev key as the hook reports it (left/right modifier codes); 0 for
// a key without one.
int32_t EvdevToVk(uint16_t code);

// The evdev key that types a virtual key (the generic Shift, Ctrl and Alt give the left
// keys); 0 for a virtual key without one.
uint16_t VkToEvdev(int32_t vk);

}  // namespace tandemic
