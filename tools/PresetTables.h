#pragma once

// The preset layouts "QWERTY", "QWERTY - Blue" and "QWERTY - Yellow", by key name per physical key.

#include <vector>

#include "DeviceGeometry.h"

namespace tandemic::datagen {

// One key of a preset: the half, its place and the name of its Standard key image.
struct PresetKey {
    int dev;
    int row;
    int col;
    const char* name;
};

struct PresetLayer {
    const char* layoutName;
    // The Default layer names every physical key; the others only the keys they change, the rest
    // fall through to the Default layer.
    bool complete;
};

inline constexpr PresetLayer kPresetLayers[] = {
    {"QWERTY", true},
    {"QWERTY - Blue", false},
    {"QWERTY - Yellow", false},
};

// The keys a preset layer gives one half of a model.
std::vector<PresetKey> PresetKeys(int layer, Model model, int dev);

}  // namespace tandemic::datagen
