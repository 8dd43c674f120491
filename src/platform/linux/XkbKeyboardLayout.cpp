#include "XkbKeyboardLayout.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "EvdevKeyTable.h"

namespace tandemic {

namespace {

constexpr xkb_keycode_t kEvdevOffset = 8;
constexpr const char* kDefaultKeyboardPath = "/etc/default/keyboard";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Rank of a way to type a character: the main block before the extra ISO key before the
// keypad, then the lower level, then fewer modifier keys, then the plainer modifier keys,
// then the lower key code.
using TRank = std::tuple<int, xkb_level_index_t, size_t, size_t, xkb_keycode_t>;

int KeyGroup(uint16_t code, uint8_t vk) {
    if (code == KEY_102ND) return 1;
    if ((vk >= 0x60 && vk <= 0x6F) || code == KEY_KPENTER) return 2;
    return 0;
}

// The virtual key that presses the key code; 0 where we have none.
uint8_t PressableVk(xkb_keycode_t kc) {
    if (kc < kEvdevOffset) return 0;
    const auto code = static_cast<uint16_t>(kc - kEvdevOffset);
    const int32_t vk = EvdevToVk(code);
    if (vk == 0 || VkToEvdev(vk) != code) return 0;
    return static_cast<uint8_t>(vk);
}

// The one symbol of the key's first level in the group.
xkb_keysym_t PlainSym(xkb_keymap* km, xkb_keycode_t kc, xkb_layout_index_t group) {
    const xkb_layout_index_t keyGroups = xkb_keymap_num_layouts_for_key(km, kc);
    if (keyGroups == 0) return XKB_KEY_NoSymbol;
    const xkb_keysym_t* syms;
    const int count = xkb_keymap_key_get_syms_by_level(km, kc, group % keyGroups, 0, &syms);
    return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

struct TModifierKey {
    xkb_keycode_t Code;
    uint8_t Vk;
};

// Modifier keys to hold, in the order they are pressed.
struct TCombo {
    std::vector<TModifierKey> Keys;
    uint8_t ShiftState = 0;
};

// The ways to reach levels 2 to 4: Shift, the level-3 key (the right Alt key where the keymap
// makes it one, else any key it binds to ISO_Level3_Shift), and both, in either order, since
// in some keymaps the first one changes what the second does.
std::vector<TCombo> Combos(xkb_keymap* km, xkb_layout_index_t group) {
    std::optional<TModifierKey> shift;
    std::vector<TModifierKey> level3;
    const auto isShift = [](xkb_keysym_t sym) {
        return sym == XKB_KEY_Shift_L || sym == XKB_KEY_Shift_R;
    };
    // The emitter's own Shift: the generic one, which presses the left key.
    if (isShift(PlainSym(km, kEvdevOffset + KEY_LEFTSHIFT, group))) {
        shift = TModifierKey{kEvdevOffset + KEY_LEFTSHIFT, kVkShiftKey};
    }
    if (PlainSym(km, kEvdevOffset + KEY_RIGHTALT, group) == XKB_KEY_ISO_Level3_Shift) {
        level3.push_back({kEvdevOffset + KEY_RIGHTALT, kVkAltGrKey});
    }
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km); ++kc) {
        const uint8_t vk = PressableVk(kc);
        if (vk == 0) continue;
        const xkb_keysym_t sym = PlainSym(km, kc, group);
        if (!shift && isShift(sym)) shift = TModifierKey{kc, vk};
        if (sym == XKB_KEY_ISO_Level3_Shift && kc != kEvdevOffset + KEY_RIGHTALT) {
            level3.push_back({kc, vk});
        }
    }
    std::vector<TCombo> combos{{}};
    if (shift) combos.push_back({{*shift}, kShiftStateShift});
    for (const TModifierKey& key : level3) {
        combos.push_back({{key}, kShiftStateAltGr});
        if (!shift) continue;
        combos.push_back({{key, *shift}, kShiftStateAltGr | kShiftStateShift});
        combos.push_back({{*shift, key}, kShiftStateAltGr | kShiftStateShift});
    }
    return combos;
}

struct TStateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using TStatePtr = std::unique_ptr<xkb_state, TStateDeleter>;

// What a key leaves behind in a state: its modifiers and its group.
struct TStateMark {
    xkb_mod_mask_t Depressed, Latched, Locked;
    xkb_layout_index_t Group;
    friend bool operator==(const TStateMark&, const TStateMark&) = default;
};

TStateMark Mark(xkb_state* state) {
    return {xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE)};
}

// The modifiers whose lock lights the LED, found by trying each real modifier; the named
// modifier where none does (a keymap without that LED).
xkb_mod_mask_t LockedModsFor(xkb_keymap* km, xkb_layout_index_t group, const char* led,
                             const char* fallback) {
    TStatePtr state(xkb_state_new(km));
    if (state && xkb_keymap_led_get_index(km, led) != XKB_LED_INVALID) {
        const xkb_mod_index_t mods = std::min<xkb_mod_index_t>(xkb_keymap_num_mods(km), 8);
        for (xkb_mod_index_t m = 0; m < mods; ++m) {
            xkb_state_update_mask(state.get(), 0, 0, 1u << m, 0, 0, group);
            if (xkb_state_led_name_is_active(state.get(), led) > 0) return 1u << m;
        }
    }
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(km, fallback);
    return index == XKB_MOD_INVALID ? 0 : 1u << index;
}

bool IsDeadKey(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= 0xfe93; }

// The compose rules the desktop's programs apply to dead keys: those of the user's locale
// (and the user's own compose file). Loaded once; null where the system has none.
xkb_compose_table* ComposeTable() {
    static xkb_compose_table* const table = [] {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        if (!context) return static_cast<xkb_compose_table*>(nullptr);
        xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
        std::string locale = "C";
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            if (!Env(name).empty()) {
                locale = Env(name);
                break;
            }
        }
        xkb_compose_table* compose = xkb_compose_table_new_from_locale(
            context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (!compose && locale != "C") {
            compose = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
        }
        xkb_context_unref(context);
        return compose;
    }();
    return table;
}

// The table's reference count is not atomic: one user at a time.
std::mutex composeMutex;

struct TContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct TKeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};

}  // namespace

TXkbNames ParseDefaultKeyboard(std::string_view content) {
    TXkbNames names;
    std::istringstream in{std::string(content)};
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line.starts_with('#')) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        key.erase(0, key.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r") + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (key == "XKBMODEL") names.Model = value;
        if (key == "XKBLAYOUT") names.Layout = value;
        if (key == "XKBVARIANT") names.Variant = value;
        if (key == "XKBOPTIONS") names.Options = value;
    }
    return names;
}

TXkbChoice ChooseXkbNames(const std::function<std::string(const char*)>& env,
                          const std::optional<std::string>& defaultKeyboard) {
    if (!env("XKB_DEFAULT_LAYOUT").empty()) {
        return {{env("XKB_DEFAULT_RULES"), env("XKB_DEFAULT_MODEL"), env("XKB_DEFAULT_LAYOUT"),
                 env("XKB_DEFAULT_VARIANT"), env("XKB_DEFAULT_OPTIONS")},
                "XKB_DEFAULT_LAYOUT"};
    }
    if (defaultKeyboard) {
        TXkbNames names = ParseDefaultKeyboard(*defaultKeyboard);
        if (!names.Layout.empty()) return {names, kDefaultKeyboardPath};
    }
    TXkbNames us;
    us.Layout = "us";
    return {us, "no configured layout"};
}

namespace {

TXkbChoice SystemXkbChoice() {
    std::optional<std::string> content;
    if (std::ifstream file(kDefaultKeyboardPath); file) {
        std::stringstream read;
        read << file.rdbuf();
        content = read.str();
    }
    return ChooseXkbNames(Env, content);
}

}  // namespace

TXkbNames SystemXkbNames() { return SystemXkbChoice().Names; }

std::unique_ptr<TXkbKeyboardLayout> TXkbKeyboardLayout::Create(const TXkbNames& names) {
    // Our names only: the environment was read by SystemXkbNames if it was wanted.
    std::unique_ptr<xkb_context, TContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) return nullptr;
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    const auto field = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const xkb_rule_names ruleNames{field(names.Rules), field(names.Model), field(names.Layout),
                                   field(names.Variant), field(names.Options)};
    std::unique_ptr<xkb_keymap, TKeymapDeleter> keymap(
        xkb_keymap_new_from_names(context.get(), &ruleNames, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return nullptr;

    return FromKeymap(keymap.get(), 0);
}

namespace {

// How one keysym is typed, and how plain that way is.
struct TFound {
    TRank Rank;
    TKeyChord Chord;
    TKeyStroke Stroke;
    // What the presses give, the modifier keys' first: a compose sequence sees them all.
    std::vector<xkb_keysym_t> Pressed;
};

struct TFoundKeys {
    std::map<char32_t, TFound> Chars;
    std::map<xkb_keysym_t, TFound> DeadKeys;
};

// The plainer way of the two.
template <typename TKey>
void Keep(std::map<TKey, TFound>& best, TKey key, TFound way) {
    const auto [it, fresh] = best.try_emplace(key, way);
    if (!fresh && way.Rank < it->second.Rank) it->second = std::move(way);
}

// Everything the keys give in the group with the modifiers locked, for each way of holding
// modifier keys: only what a press really gives and that leaves the keyboard as it found it.
TFoundKeys FindKeys(xkb_keymap* km, xkb_layout_index_t group, xkb_mod_mask_t locked,
                    const std::vector<TCombo>& combos) {
    TFoundKeys found;
    for (size_t c = 0; c < combos.size(); ++c) {
        const TCombo& combo = combos[c];
        TStatePtr state(xkb_state_new(km));
        if (!state) break;
        xkb_state_update_mask(state.get(), 0, 0, locked, 0, 0, group);
        const TStateMark start = Mark(state.get());
        std::vector<xkb_keysym_t> pressed;
        for (const TModifierKey& key : combo.Keys) {
            pressed.push_back(xkb_state_key_get_one_sym(state.get(), key.Code));
            xkb_state_update_key(state.get(), key.Code, XKB_KEY_DOWN);
        }
        const TStateMark held = Mark(state.get());
        TFoundKeys here;
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km);
             ++kc) {
            const uint8_t vk = PressableVk(kc);
            if (vk == 0) continue;
            if (std::any_of(combo.Keys.begin(), combo.Keys.end(),
                            [&](const TModifierKey& key) { return key.Code == kc; })) {
                continue;
            }
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), kc);
            if (sym == XKB_KEY_NoSymbol) continue;
            const char32_t ch = xkb_state_key_get_utf32(state.get(), kc);
            if (ch == 0 && !IsDeadKey(sym)) continue;
            const xkb_level_index_t level =
                xkb_state_key_get_level(state.get(), kc, xkb_state_key_get_layout(state.get(), kc));
            // A key with an action of its own (a lock, a group switch) is no way to type.
            xkb_state_update_key(state.get(), kc, XKB_KEY_DOWN);
            xkb_state_update_key(state.get(), kc, XKB_KEY_UP);
            if (!(Mark(state.get()) == held)) {
                xkb_state_update_mask(state.get(), held.Depressed, held.Latched, held.Locked, 0, 0,
                                      held.Group);
                continue;
            }
            const auto code = static_cast<uint16_t>(kc - kEvdevOffset);
            TFound way{{KeyGroup(code, vk), level, combo.Keys.size(), c, kc},
                       {vk, {}},
                       {vk, combo.ShiftState},
                       pressed};
            way.Pressed.push_back(sym);
            for (const TModifierKey& key : combo.Keys) way.Chord.Held.push_back(key.Vk);
            if (ch == 0) {
                Keep(here.DeadKeys, sym, std::move(way));
            } else {
                Keep(here.Chars, ch, std::move(way));
            }
        }
        // Releasing must bring back the keyboard as it was; else nothing of this way counts.
        for (auto key = combo.Keys.rbegin(); key != combo.Keys.rend(); ++key) {
            xkb_state_update_key(state.get(), key->Code, XKB_KEY_UP);
        }
        if (!(Mark(state.get()) == start)) continue;
        for (auto& [ch, way] : here.Chars) Keep(found.Chars, ch, std::move(way));
        for (auto& [sym, way] : here.DeadKeys) Keep(found.DeadKeys, sym, std::move(way));
    }
    return found;
}

}  // namespace

namespace {

// Characters that no key gives but a dead key and the key after it compose.
void AddDeadKeySequences(const TFoundKeys& found, std::map<char32_t, TXkbTyping>& table) {
    if (found.DeadKeys.empty()) return;
    std::lock_guard lock(composeMutex);
    xkb_compose_table* compose = ComposeTable();
    if (!compose) return;
    xkb_compose_state* state = xkb_compose_state_new(compose, XKB_COMPOSE_STATE_NO_FLAGS);
    if (!state) return;
    // The plainest dead key first, then the base characters in order, so the choice is
    // the same on every run.
    std::vector<const TFound*> dead;
    for (const auto& [sym, way] : found.DeadKeys) dead.push_back(&way);
    std::sort(dead.begin(), dead.end(),
              [](const TFound* a, const TFound* b) { return a->Rank < b->Rank; });
    for (const TFound* d : dead) {
        for (const auto& [baseChar, base] : found.Chars) {
            xkb_compose_state_reset(state);
            for (const xkb_keysym_t sym : d->Pressed) xkb_compose_state_feed(state, sym);
            for (const xkb_keysym_t sym : base.Pressed) xkb_compose_state_feed(state, sym);
            if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSED) continue;
            const char32_t ch = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state));
            if (ch == 0 || table.contains(ch)) continue;
            table[ch] = {{d->Chord, base.Chord}, {d->Stroke, base.Stroke}};
        }
    }
    xkb_compose_state_unref(state);
}

// A key, alone or with modifier keys held, that turns the keyboard's locks from `from` to
// `to` and changes nothing else; empty where the keymap has none we can press.
std::optional<TXkbTyping> LockChord(xkb_keymap* km, xkb_layout_index_t group,
                                    const std::vector<TCombo>& combos, xkb_mod_mask_t from,
                                    xkb_mod_mask_t to) {
    TStatePtr state(xkb_state_new(km));
    if (!state) return std::nullopt;
    for (const TCombo& combo : combos) {
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km);
             ++kc) {
            const uint8_t vk = PressableVk(kc);
            if (vk == 0) continue;
            xkb_state_update_mask(state.get(), 0, 0, from, 0, 0, group);
            for (const TModifierKey& key : combo.Keys) {
                xkb_state_update_key(state.get(), key.Code, XKB_KEY_DOWN);
            }
            xkb_state_update_key(state.get(), kc, XKB_KEY_DOWN);
            xkb_state_update_key(state.get(), kc, XKB_KEY_UP);
            for (auto key = combo.Keys.rbegin(); key != combo.Keys.rend(); ++key) {
                xkb_state_update_key(state.get(), key->Code, XKB_KEY_UP);
            }
            if (!(Mark(state.get()) == TStateMark{0, 0, to, group})) continue;
            TXkbTyping typing{{{vk, {}}}, {{vk, combo.ShiftState}}};
            for (const TModifierKey& key : combo.Keys) typing.Chords[0].Held.push_back(key.Vk);
            return typing;
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<TXkbKeyboardLayout> TXkbKeyboardLayout::FromKeymap(xkb_keymap* km, uint32_t group) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(km);
    if (layouts == 0) return nullptr;
    group %= layouts;
    const std::vector<TCombo> combos = Combos(km, group);
    // The desktop tells the locks by their LEDs.
    const xkb_mod_mask_t caps = LockedModsFor(km, group, XKB_LED_NAME_CAPS, XKB_MOD_NAME_CAPS);
    const xkb_mod_mask_t num = LockedModsFor(km, group, XKB_LED_NAME_NUM, XKB_MOD_NAME_NUM);

    const auto lockedMods = [&](size_t index) {
        return ((index & 1) ? caps : 0) | ((index & 2) ? num : 0);
    };

    auto layout = std::unique_ptr<TXkbKeyboardLayout>(new TXkbKeyboardLayout);
    for (size_t index = 0; index < layout->tables_.size(); ++index) {
        const TFoundKeys found = FindKeys(km, group, lockedMods(index), combos);
        TTable& table = layout->tables_[index];
        for (const auto& [ch, way] : found.Chars) table[ch] = {{way.Chord}, {way.Stroke}};
        AddDeadKeySequences(found, table);
    }
    // What a lock makes impossible (Caps Lock turns µ into its capital wherever the key does
    // not use the lock itself) is typed with the lock switched off around it.
    for (size_t index = 1; index < layout->tables_.size(); ++index) {
        TTable& table = layout->tables_[index];
        for (const size_t lock : {size_t{1}, size_t{2}}) {
            if ((index & lock) == 0) continue;
            const size_t without = index & ~lock;
            const auto off = LockChord(km, group, combos, lockedMods(index), lockedMods(without));
            const auto on = LockChord(km, group, combos, lockedMods(without), lockedMods(index));
            if (!off || !on) continue;
            for (const auto& [ch, typing] : layout->tables_[without]) {
                if (table.contains(ch)) continue;
                TXkbTyping& around = table[ch];
                for (const TXkbTyping* part : {&*off, &typing, &*on}) {
                    around.Chords.insert(around.Chords.end(), part->Chords.begin(),
                                         part->Chords.end());
                    around.Strokes.insert(around.Strokes.end(), part->Strokes.begin(),
                                          part->Strokes.end());
                }
            }
        }
    }
    for (TTable& table : layout->tables_) {
        // A line feed types Enter, as a carriage return does.
        if (const auto enter = table.find(U'\r'); enter != table.end()) {
            table[U'\n'] = enter->second;
        }
    }
    return layout;
}

std::unique_ptr<TXkbKeyboardLayout> TXkbKeyboardLayout::CreateForSystem(
    const std::function<void(const std::string&)>& log) {
    const TXkbChoice choice = SystemXkbChoice();
    const TXkbNames& names = choice.Names;
    if (auto layout = Create(names)) {
        if (log) log("Keyboard layout \"" + names.Layout + "\" from " + choice.Source);
        return layout;
    }
    if (log) log("Unknown keyboard layout \"" + names.Layout + "\", typing on \"us\"");
    TXkbNames us;
    us.Layout = "us";
    auto layout = Create(us);
    if (!layout && log) log("No keyboard layout data: text cannot be typed");
    return layout;
}

const TXkbTyping* TXkbKeyboardLayout::Find(char32_t ch, TKeyLocks locks) const {
    const TTable& table = tables_[LockIndex(locks)];
    const auto it = table.find(ch);
    return it == table.end() ? nullptr : &it->second;
}

std::vector<TKeyStroke> TXkbKeyboardLayout::KeysForChar(char32_t ch) const {
    const TXkbTyping* typing = Find(ch, {});
    return typing ? typing->Strokes : std::vector<TKeyStroke>{};
}

std::optional<TKeyStroke> TXkbKeyboardLayout::KeyForChar(char32_t ch) const {
    const TXkbTyping* typing = Find(ch, {});
    if (!typing || typing->Strokes.size() != 1) return std::nullopt;
    return typing->Strokes[0];
}

std::vector<TKeyChord> TXkbKeyboardLayout::ChordsForChar(char32_t ch, TKeyLocks locks) const {
    const TXkbTyping* typing = Find(ch, locks);
    return typing ? typing->Chords : std::vector<TKeyChord>{};
}

}  // namespace tandemic
