/*
 * Helpers that link the layout, the event emitter and xkbcommon in typing tests. FollowUntil pumps
 * a keymap source until a condition holds. KeysFor gives the evdev key and modifiers a layout
 * needs for each character. EmittedFor runs text through the emitter into a simulated sink and
 * returns the key inputs. TextOfKeys replays key inputs through an xkb state with compose to get
 * the text they would type. Together they let a test compare what the emitter sends with what a
 * keymap produces.
 */
#include "TypingCheck.h"

#include <poll.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>

#include "EvdevKeyTable.h"
#include "SessionKeyboardLayout.h"
#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"

namespace tandemic {

// done is tested before each wait, so a condition already true returns at once. Each round waits
// up to 50 ms on the source's descriptor, then calls Dispatch whether or not data arrived. Returns
// false after five seconds or on a failed Dispatch.
bool FollowUntil(IKeymapSource& source, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pollfd ready{source.Fd(), POLLIN, 0};
        ::poll(&ready, 1, 50);
        if (!source.Dispatch()) return false;
    }
    return true;
}

// One inner vector per character, in text order, and empty when the layout has no strokes for it.
// Shift is any shift bit set; AltGr needs every bit of kShiftStateAltGr.
std::vector<std::vector<TTypedKey>> KeysFor(const IKeyboardLayout& layout,
                                            const std::u32string& text) {
    std::vector<std::vector<TTypedKey>> keys;
    for (const char32_t ch : text) {
        std::vector<TTypedKey>& typed = keys.emplace_back();
        for (const TKeyStroke& stroke : layout.KeysForChar(ch)) {
            typed.push_back({VkToEvdev(stroke.VirtualKey),
                             (stroke.ShiftState & kShiftStateShift) != 0,
                             (stroke.ShiftState & kShiftStateAltGr) == kShiftStateAltGr});
        }
    }
    return keys;
}

// The sink's locks are set before any text is added, and keys are read only after Flush. A null
// log drops the emitter's lines.
std::vector<TKeyInput> EmittedFor(const IKeyboardLayout& layout, const std::string& text,
                                  std::vector<std::string>* log, TKeyLocks locks) {
    TSimulatedInputSink sink;
    sink.SetLocks(locks);
    TEventEmitter emitter(sink, layout);
    emitter.OnLog = [&](const std::string& line) {
        if (log) log->push_back(line);
    };
    emitter.AddText(text);
    emitter.Flush();
    return sink.Keys();
}

// The caller's state is updated by every key, so modifiers left held stay in it after return. If
// no compose table can be built, compose is null and each key's own text is appended.
std::string TextOfKeys(xkb_state* state, const std::vector<TKeyInput>& keys) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    xkb_compose_state* compose =
        table ? xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr;
    std::string text;
    for (const TKeyInput& key : keys) {
        // xkb keycodes are evdev codes offset by 8.
        const xkb_keycode_t code = VkToEvdev(key.VirtualKey) + 8;
        const bool down = (key.Flags & kKeyEventKeyUp) == 0;
        if (down) {
            char utf8[16];
            // Text is read before this key's own state update, so it reflects only modifiers
            // pressed by earlier keys.
            xkb_state_key_get_utf8(state, code, utf8, sizeof utf8);
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
            if (compose) xkb_compose_state_feed(compose, sym);
            switch (compose ? xkb_compose_state_get_status(compose) : XKB_COMPOSE_NOTHING) {
                // While a sequence is still open nothing is appended. A completed sequence appends
                // its result, and a cancelled one appends nothing, not even the key that cancelled
                // it.
                case XKB_COMPOSE_COMPOSING:
                    break;
                case XKB_COMPOSE_COMPOSED:
                    xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
                    text += utf8;
                    xkb_compose_state_reset(compose);
                    break;
                case XKB_COMPOSE_CANCELLED:
                    xkb_compose_state_reset(compose);
                    break;
                case XKB_COMPOSE_NOTHING:
                    text += utf8;
                    break;
            }
        }
        // Both down and up reach the state, so a shift pressed then released affects only the keys
        // typed between.
        xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    xkb_compose_state_unref(compose);
    xkb_compose_table_unref(table);
    xkb_context_unref(context);
    return text;
}

}  // namespace tandemic
