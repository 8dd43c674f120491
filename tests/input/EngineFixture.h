#pragma once

// The simulated engine with helpers for defining special keys and tapping them, and the model's
// log kept.

#include <memory>
#include <string>
#include <vector>

#include "SimulatedEngine.h"

namespace tandemic::test {

inline constexpr int32_t kVkF13 = 0x7C;
inline constexpr int32_t kVkF14 = 0x7D;
inline constexpr int32_t kUsageF13 = 0x68;
inline constexpr int32_t kUsageF14 = 0x69;
inline constexpr int64_t kLeftHandle = 11;
inline constexpr int64_t kRightHandle = 22;

class EngineFixture : public TSimulatedEngine {
public:
    EngineFixture() {
        model.OnLog = [this](const std::string& line) { log.push_back(line); };
        platform.Mice.SetDeviceName(kLeftHandle, "Tandemic Glide Left");
        platform.Mice.SetDeviceName(kRightHandle, "Tandemic Glide Right");
    }

    // A layout on a layer, a preset or the user's.
    TTandemicLayout& AddLayout(const std::string& name, int32_t layer, bool preset) {
        auto layout = std::make_unique<TTandemicLayout>();
        layout->name = name;
        layout->IsPreset = preset;
        layout->Layer = layer;
        TTandemicLayout& ref = *layout;
        (preset ? model.PresetLayouts : model.UserLayouts).push_back(std::move(layout));
        return ref;
    }

    // Makes key definition index of the layout a special key sending usage.
    static TTandemicLayoutItem& Define(TTandemicLayout& layout, int index, int32_t action,
                                       int32_t usage, int32_t intsetting1 = 0,
                                       int32_t intsetting2 = 0, std::string text = {}) {
        TTandemicLayoutItem& item = layout.Items[static_cast<size_t>(index)];
        item.action = action;
        item.keyType = 1;
        item.keyCode = usage;
        item.intsetting1 = intsetting1;
        item.intsetting2 = intsetting2;
        item.strsetting1 = std::move(text);
        return item;
    }

    // Presses and releases through the key source; the two verdicts.
    std::pair<int32_t, int32_t> Tap(int32_t vk) {
        const int32_t down = platform.Keys.Inject(vk, true);
        const int32_t up = platform.Keys.Inject(vk, false);
        return {down, up};
    }

    std::vector<std::string> log;
};

}  // namespace tandemic::test
