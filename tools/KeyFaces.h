#pragma once

// Key caps, special-key pictures and the badge of the assignments tree.

#include <QImage>

#include "KeyCatalogue.h"

namespace tandemic::datagen {

inline constexpr int kFaceSize = 32;

// A 32 x 32 cap: its outline and legend in one ink on a transparent ground, so that recolouring
// (which keeps only each pixel's opacity) shows it in any layer colour.
QImage DrawKeyFace(const Legend& legend);

// The picture of a PC-side action (0 default, 13..16, 18..20), drawn like a cap.
QImage DrawSpecialKey(int action);

// The special-key pictures that exist, with their file names ("<name>.<n>.png").
struct SpecialKey {
    int number;
    const char* name;
};
std::span<const SpecialKey> SpecialKeys();

// The background of the badge that names a key's PC-side action in the assignments tree; it is
// stretched to the badge, and black text is drawn on it.
QImage DrawBadge();

}  // namespace tandemic::datagen
