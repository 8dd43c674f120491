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

// The program's icon (desktop menu, window, tray) at `size` x `size`: the two halves of the
// keyboard, each with its mouse ball.
QImage DrawProgramIcon(int size);
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace tandemic::datagen
