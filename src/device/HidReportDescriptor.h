#pragma once

#include <string_view>

namespace tandemic {

// The number of top-level application collections in a HID report descriptor: each becomes a
// collection of its own to the system (on Windows the "&colNN" interfaces). Long items, push and
// pop and nested collections are walked over; a descriptor cut short counts what it holds.
int CountTopLevelApplicationCollections(std::string_view descriptor);

}  // namespace tandemic
