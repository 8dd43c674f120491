#pragma once

// The key matrix a fresh TTandemicMatrix starts from: for each of the 132 physical key positions
// the keys of three layers (Default, Yellow, Blue) as (kind, code) pairs.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tandemic {

inline constexpr size_t kMatrixPositions = 132;
inline constexpr size_t kMatrixSlots = 3;
inline constexpr size_t kMatrixEntrySize = kMatrixSlots * 2;
inline constexpr size_t kMatrixFileSize = kMatrixPositions * kMatrixEntrySize;  // 792

// A device key type and its code; {0, 0} stands for no key.
struct TMatrixPair {
    uint8_t kind = 0;
    uint8_t code = 0;
};

// The pairs of slots 0, 1 and 2 of one position, kind before code.
using TMatrixEntry = std::array<uint8_t, kMatrixEntrySize>;

constexpr TMatrixEntry MakeMatrixEntry(TMatrixPair pair0, TMatrixPair pair1, TMatrixPair pair2) {
    return {pair0.kind, pair0.code, pair1.kind, pair1.code, pair2.kind, pair2.code};
}

using TMatrixTable = std::array<TMatrixEntry, kMatrixPositions>;

// Position 0 first; left-half positions 0..65, right-half positions 66..131.
extern const TMatrixTable DefaultMatrix;

}  // namespace tandemic
