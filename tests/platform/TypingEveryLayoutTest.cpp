// Every layout and variant of the installed XKB data: what a macro types comes out as the text
// it was given, with no lock on, with Caps Lock, with NumLock and with both, and every
// character of levels 1 to 4 is offered. Left out: the keys whose symbol the compose rules
// rewrite (Arabic-script ligatures), levels 5 to 8, and the lock states a keymap cannot reach
// (Caps Lock where no key locks it, NumLock without a NumLock key).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EvdevKeyTable.h"
#include "SimulatedInputPlatform.h"
#include "TypingCheck.h"
#include "XkbKeyboardLayout.h"
#include "classeventemitter.h"

using namespace tandemic;

namespace {

constexpr int kShards = 8;
constexpr xkb_keycode_t kOffset = 8;
constexpr const char* kRulesList = "/usr/share/X11/xkb/rules/evdev.lst";

struct TKeymapName {
    std::string Layout;
    std::string Variant;
    std::string Text() const { return Variant.empty() ? Layout : Layout + "(" + Variant + ")"; }
};

// The layouts and variants the rules list offers.
std::vector<TKeymapName> InstalledKeymaps() {
    std::vector<TKeymapName> names;
    std::ifstream in(kRulesList);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.starts_with("! ")) {
            section = line.substr(2);
            continue;
        }
        std::istringstream words(line);
        std::string name;
        std::string description;
        if (!(words >> name)) continue;
        if (section == "layout") names.push_back({name, ""});
        // "  nodeadkeys      de: German (no dead keys)"
        if (section == "variant" && (words >> description) && description.ends_with(':')) {
            names.push_back({description.substr(0, description.size() - 1), name});
        }
    }
    return names;
}

std::string Locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return "C";
}

std::string Hex(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

std::string Utf8(char32_t ch) {
    char text[8] = {};
    xkb_keysym_to_utf8(xkb_utf32_to_keysym(ch), text, sizeof text);
    return text;
}

bool Pressable(xkb_keycode_t kc) {
    if (kc < kOffset) return false;
    const auto code = static_cast<uint16_t>(kc - kOffset);
    const int32_t vk = EvdevToVk(code);
    return vk != 0 && VkToEvdev(vk) == code;
}

struct TLockState {
    const char* Name;
    TKeyLocks Locks;
    xkb_mod_mask_t Locked = 0;
};

// Whether some key, alone or with Shift, locks the modifiers: a keymap that gives Caps Lock
// no key (a Colemak's second Backspace) cannot have it on.
bool SomeKeyLocks(xkb_keymap* km, xkb_mod_mask_t mods) {
    for (const bool shift : {false, true}) {
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km);
             ++kc) {
            xkb_state* state = xkb_state_new(km);
            if (shift) xkb_state_update_key(state, kOffset + KEY_LEFTSHIFT, XKB_KEY_DOWN);
            xkb_state_update_key(state, kc, XKB_KEY_DOWN);
            xkb_state_update_key(state, kc, XKB_KEY_UP);
            if (shift) xkb_state_update_key(state, kOffset + KEY_LEFTSHIFT, XKB_KEY_UP);
            const bool locks = (xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED) & mods) != 0;
            xkb_state_unref(state);
            if (locks) return true;
        }
    }
    return false;
}

// The lock states to type in: none, Caps Lock (the Lock modifier locked), NumLock (what
// pressing the NumLock key locks) and both. A keymap without a lock is typed without it.
std::vector<TLockState> LockStates(xkb_keymap* km) {
    std::vector<TLockState> states{{"no lock", {}, 0}};
    const xkb_mod_index_t lock = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_CAPS);
    if (lock != XKB_MOD_INVALID && SomeKeyLocks(km, 1u << lock)) {
        states.push_back({"Caps Lock", {true, false}, 1u << lock});
    }
    xkb_state* state = xkb_state_new(km);
    const xkb_keycode_t numLock = kOffset + KEY_NUMLOCK;
    if (xkb_state_key_get_one_sym(state, numLock) == XKB_KEY_Num_Lock) {
        xkb_state_update_key(state, numLock, XKB_KEY_DOWN);
        xkb_state_update_key(state, numLock, XKB_KEY_UP);
        const xkb_mod_mask_t locked = xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED);
        if (locked != 0) {
            states.push_back({"NumLock", {false, true}, locked});
            if (states[1].Locks.CapsLock) {
                states.push_back(
                    {"Caps Lock and NumLock", {true, true}, locked | states[1].Locked});
            }
        }
    }
    xkb_state_unref(state);
    return states;
}

// What a client reads from the records on a keyboard whose locks are `locked`: the text of
// the key presses, dead keys composed by the locale's rules. Empty also when the keys leave a
// modifier, a lock or a half-composed sequence behind.
std::string Played(xkb_keymap* km, xkb_compose_table* table, xkb_mod_mask_t locked,
                   const std::vector<TKeyInput>& keys) {
    xkb_state* state = xkb_state_new(km);
    xkb_state_update_mask(state, 0, 0, locked, 0, 0, 0);
    xkb_compose_state* compose =
        table ? xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr;
    std::string text;
    bool pending = false;
    for (const TKeyInput& key : keys) {
        const xkb_keycode_t code = VkToEvdev(key.VirtualKey) + kOffset;
        const bool down = (key.Flags & kKeyEventKeyUp) == 0;
        if (down) {
            char utf8[64] = {};
            xkb_state_key_get_utf8(state, code, utf8, sizeof utf8);
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
            if (compose && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
                switch (xkb_compose_state_get_status(compose)) {
                    case XKB_COMPOSE_COMPOSING:
                        pending = true;
                        break;
                    case XKB_COMPOSE_COMPOSED:
                        xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
                        text += utf8;
                        xkb_compose_state_reset(compose);
                        pending = false;
                        break;
                    case XKB_COMPOSE_CANCELLED:
                        xkb_compose_state_reset(compose);
                        pending = false;
                        break;
                    case XKB_COMPOSE_NOTHING:
                        text += utf8;
                        break;
                }
            } else {
                text += utf8;
            }
        }
        xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    const bool restored = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED) == 0 &&
                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED) == 0 &&
                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED) == locked &&
                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) == 0;
    xkb_compose_state_unref(compose);
    xkb_state_unref(state);
    if (!restored || pending) return {};
    return text;
}

// A key whose symbol alone the compose rules turn into other text (the Arabic-script
// ligature keys): the character itself is not what a client gets from its key either.
bool RewrittenByCompose(xkb_compose_table* table, char32_t ch) {
    if (!table) return false;
    xkb_compose_state* compose = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_state_feed(compose, xkb_utf32_to_keysym(ch));
    const bool rewritten = xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSED;
    xkb_compose_state_unref(compose);
    return rewritten;
}

struct TWalk {
    std::set<char32_t> Candidates;  // whatever the layout could be asked for
    std::set<char32_t> Required;    // what it must offer: levels 1 to 4, where level 3 exists
};

// The characters of the keymap's first group. A level needs at most Shift and the modifiers
// the keymap's level-3 key sets, where it has a level-3 key we can press.
TWalk Characters(xkb_keymap* km, xkb_compose_table* table) {
    TWalk walk;
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shift = shiftIndex == XKB_MOD_INVALID ? 0 : 1u << shiftIndex;
    xkb_mod_mask_t level3 = 0;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km); ++kc) {
        const xkb_keysym_t* syms;
        if (!Pressable(kc) || xkb_keymap_key_get_syms_by_level(km, kc, 0, 0, &syms) != 1 ||
            syms[0] != XKB_KEY_ISO_Level3_Shift) {
            continue;
        }
        xkb_state* state = xkb_state_new(km);
        xkb_state_update_key(state, kc, XKB_KEY_DOWN);
        level3 |= xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
        xkb_state_unref(state);
    }
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km); ++kc) {
        if (xkb_keymap_num_layouts_for_key(km, kc) == 0) continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(km, kc, 0);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            xkb_mod_mask_t masks[32];
            const size_t n = xkb_keymap_key_get_mods_for_level(km, kc, 0, level, masks, 32);
            bool reachable = false;
            for (size_t i = 0; i < n; ++i) {
                if ((masks[i] & ~(shift | level3)) == 0) reachable = true;
            }
            const xkb_keysym_t* syms;
            const int count = xkb_keymap_key_get_syms_by_level(km, kc, 0, level, &syms);
            for (int s = 0; s < count; ++s) {
                const char32_t ch = xkb_keysym_to_utf32(syms[s]);
                if (ch == 0) continue;
                walk.Candidates.insert(ch);
                // Noncharacters stand in for what a layout has no code point for.
                const bool noncharacter = (ch >= 0xFDD0 && ch <= 0xFDEF) || (ch & 0xFFFE) == 0xFFFE;
                if (Pressable(kc) && level < 4 && reachable && count == 1 && !noncharacter &&
                    !RewrittenByCompose(table, ch)) {
                    walk.Required.insert(ch);
                }
            }
        }
    }
    // What dead keys may compose.
    for (const auto& [first, last] :
         {std::pair<char32_t, char32_t>{0x20, 0x2FF}, {0x370, 0x52F}, {0x1E00, 0x1FFF}}) {
        for (char32_t ch = first; ch <= last; ++ch) walk.Candidates.insert(ch);
    }
    return walk;
}

class TypingEveryLayout : public testing::TestWithParam<int> {};

TEST_P(TypingEveryLayout, EveryCharacterComesOutAsAsked) {
    const std::vector<TKeymapName> all = InstalledKeymaps();
    ASSERT_GT(all.size(), 500u) << kRulesList;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, Locale().c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!table) {
        table = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    for (size_t i = GetParam(); i < all.size(); i += kShards) {
        const TKeymapName& name = all[i];
        const xkb_rule_names rules{"evdev", "pc105", name.Layout.c_str(),
                                   name.Variant.empty() ? nullptr : name.Variant.c_str(), nullptr};
        xkb_keymap* km = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!km) continue;  // a list entry without data of its own
        const auto layout = TXkbKeyboardLayout::FromKeymap(km, 0);
        ASSERT_TRUE(layout) << name.Text();
        const TWalk walk = Characters(km, table);
        for (const TLockState& lock : LockStates(km)) {
            std::string wrong;
            std::string refused;
            int wrongCount = 0;
            int refusedCount = 0;
            for (const char32_t ch : walk.Candidates) {
                const std::string asked = Utf8(ch);
                std::vector<std::string> log;
                const std::vector<TKeyInput> keys = EmittedFor(*layout, asked, &log, lock.Locks);
                if (keys.empty()) {
                    if (walk.Required.contains(ch)) {
                        ++refusedCount;
                        refused += " " + Hex(ch);
                    }
                    continue;
                }
                if (RewrittenByCompose(table, ch)) continue;
                const std::string typed = Played(km, table, lock.Locked, keys);
                // A line feed is typed as Enter, which clients read as a carriage return.
                if (typed != (ch == U'\n' ? "\r" : asked)) {
                    ++wrongCount;
                    wrong += " " + Hex(ch) + "→\"" + typed + "\"";
                }
            }
            EXPECT_EQ(wrongCount, 0)
                << name.Text() << " [" << lock.Name << "] comes out wrong:" << wrong;
            EXPECT_EQ(refusedCount, 0)
                << name.Text() << " [" << lock.Name << "] refuses:" << refused;
        }
        xkb_keymap_unref(km);
    }
    xkb_compose_table_unref(table);
    xkb_context_unref(context);
}

INSTANTIATE_TEST_SUITE_P(Shard, TypingEveryLayout, testing::Range(0, kShards));

}  // namespace
