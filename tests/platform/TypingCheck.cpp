#include "TypingCheck.h"

#include <xkbcommon/xkbcommon.h>

#include "EvdevKeyTable.h"
#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"

namespace tandemic {

std::vector<TTypedKey> KeysFor(const IKeyboardLayout& layout, const std::u32string& text) {
    std::vector<TTypedKey> keys;
    for (const char32_t ch : text) {
        const auto stroke = layout.KeyForChar(ch);
        if (!stroke) {
            keys.push_back({});
            continue;
        }
        keys.push_back({VkToEvdev(stroke->VirtualKey), (stroke->ShiftState & kShiftStateShift) != 0,
                        (stroke->ShiftState & kShiftStateAltGr) == kShiftStateAltGr});
    }
    return keys;
}

std::vector<TKeyInput> EmittedFor(const IKeyboardLayout& layout, const std::string& text,
                                  std::vector<std::string>* log) {
    TSimulatedInputSink sink;
    TEventEmitter emitter(sink, layout);
    emitter.OnLog = [&](const std::string& line) {
        if (log) log->push_back(line);
    };
    emitter.AddText(text);
    emitter.Flush();
    return sink.Keys();
}

std::string TextOfKeys(xkb_state* state, const std::vector<TKeyInput>& keys) {
    std::string text;
    for (const TKeyInput& key : keys) {
        const xkb_keycode_t code = VkToEvdev(key.VirtualKey) + 8;
        const bool down = (key.Flags & kKeyEventKeyUp) == 0;
        if (down) {
            char utf8[16];
            xkb_state_key_get_utf8(state, code, utf8, sizeof utf8);
            text += utf8;
        }
        xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    return text;
}

}  // namespace tandemic
