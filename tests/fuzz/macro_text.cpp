// A macro text as a special key plays it: typed text, key commands, pauses, program starts,
// monitor moves and the date and time. Playing never throws, sends everything it queued and
// leaves no key other than a modifier held down.

#include <map>

#include "FuzzSupport.h"
#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"
#include "classtandemicmacros.h"

using namespace tandemic;

namespace {

bool IsModifier(uint16_t vk) {
    return (vk >= 0x10 && vk <= 0x12) || (vk >= 0xA0 && vk <= 0xA5) || vk == 0x5B || vk == 0x5C;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    TSimulatedInputPlatform p;
    if (flags & 1) p.Screen.SetMonitors({{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}});
    const TSimulatedKeyboardLayout layout =
        (flags & 2) ? TSimulatedKeyboardLayout::German() : TSimulatedKeyboardLayout::Us();
    p.Launcher.SetResult(flags & 4);
    const TMacroLocale locale = TMacroLocale::English();
    // Pauses end at once; a refused pause (the program ending) now and then.
    TMacroServices services{p.Screen,
                            p.Launcher,
                            p.Clipboard,
                            p.Clock,
                            locale,
                            [&](int64_t) { return !(flags & 8); },
                            [](const std::string&) {}};
    TEventEmitter emitter(p.Sink, layout);
    TTandemicMacro macro(services, emitter);
    try {
        macro.Play(fuzz::AsText(data + 1, size - 1));
    } catch (...) {
        FUZZ_CHECK(!"Play threw");
    }
    FUZZ_CHECK(emitter.Count() == 0);

    std::map<uint16_t, bool> down;
    for (const TKeyInput& key : p.Sink.Keys()) down[key.VirtualKey] = !(key.Flags & kKeyEventKeyUp);
    for (const auto& [vk, held] : down) FUZZ_CHECK(!held || IsModifier(vk));
    return 0;
}
