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
// keypad, then the lower level, then the lower key code.
using TRank = std::tuple<int, xkb_level_index_t, xkb_keycode_t>;

int KeyGroup(uint16_t code, uint8_t vk) {
    if (code == KEY_102ND) return 1;
    if ((vk >= 0x60 && vk <= 0x6F) || code == KEY_KPENTER) return 2;
    return 0;
}

bool PressesLevel3(xkb_keymap* km, xkb_keycode_t kc, xkb_layout_index_t group) {
    const xkb_layout_index_t keyGroups = xkb_keymap_num_layouts_for_key(km, kc);
    if (keyGroups == 0) return false;
    const xkb_keysym_t* syms;
    const int count = xkb_keymap_key_get_syms_by_level(km, kc, group % keyGroups, 0, &syms);
    for (int s = 0; s < count; ++s) {
        if (syms[s] == XKB_KEY_ISO_Level3_Shift) return true;
    }
    return false;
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

std::unique_ptr<TXkbKeyboardLayout> TXkbKeyboardLayout::FromKeymap(xkb_keymap* km, uint32_t group) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(km);
    if (layouts == 0) return nullptr;
    group %= layouts;
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t level3 = xkb_keymap_mod_get_index(km, "Mod5");
    const xkb_mod_mask_t shiftMask = shift == XKB_MOD_INVALID ? 0 : 1u << shift;
    xkb_mod_mask_t level3Mask = level3 == XKB_MOD_INVALID ? 0 : 1u << level3;
    // AltGr characters are typed with the right Alt key: in a group where that key is not the
    // level-3 key they cannot be typed.
    if (!PressesLevel3(km, kEvdevOffset + KEY_RIGHTALT, group)) level3Mask = 0;

    auto layout = std::unique_ptr<TXkbKeyboardLayout>(new TXkbKeyboardLayout);
    std::map<char32_t, TXkbKey> keys;
    std::map<xkb_keysym_t, TXkbKey> deadKeys;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km); ++kc) {
        if (kc < kEvdevOffset) continue;
        const auto code = static_cast<uint16_t>(kc - kEvdevOffset);
        const int32_t vk = EvdevToVk(code);
        if (vk == 0 || VkToEvdev(vk) != code) continue;  // we could not press it
        const xkb_layout_index_t keyGroups = xkb_keymap_num_layouts_for_key(km, kc);
        if (keyGroups == 0) continue;
        // A key with fewer groups wraps the active one, as the server does.
        const xkb_layout_index_t g = group % keyGroups;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(km, kc, g);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            // The plainest modifier combination that selects this level, if only Shift and
            // the level-3 key are needed.
            xkb_mod_mask_t masks[16];
            const size_t n = xkb_keymap_key_get_mods_for_level(km, kc, g, level, masks, 16);
            std::optional<xkb_mod_mask_t> mask;
            for (size_t i = 0; i < n; ++i) {
                if ((masks[i] & ~(shiftMask | level3Mask)) == 0) {
                    mask = masks[i];
                    break;
                }
            }
            if (!mask) continue;
            uint8_t state = 0;
            if (*mask & shiftMask) state |= kShiftStateShift;
            if (*mask & level3Mask) state |= kShiftStateAltGr;
            const TKeyStroke stroke{static_cast<uint8_t>(vk), state};
            const TRank rank{KeyGroup(code, static_cast<uint8_t>(vk)), level, kc};
            const xkb_keysym_t* syms;
            const int count = xkb_keymap_key_get_syms_by_level(km, kc, g, level, &syms);
            for (int s = 0; s < count; ++s) {
                const char32_t ch = xkb_keysym_to_utf32(syms[s]);
                if (ch == 0) {
                    if (IsDeadKey(syms[s])) {
                        const auto known = deadKeys.find(syms[s]);
                        if (known == deadKeys.end() || rank < known->second.Rank) {
                            deadKeys[syms[s]] = {rank, stroke, syms[s]};
                        }
                    }
                    continue;
                }
                const auto known = keys.find(ch);
                if (known != keys.end() && known->second.Rank <= rank) continue;
                keys[ch] = {rank, stroke, syms[s]};
                layout->table_[ch] = stroke;
            }
        }
    }
    layout->AddDeadKeySequences(deadKeys, keys);
    // A line feed types Enter, as a carriage return does.
    if (const auto enter = layout->table_.find(U'\r'); enter != layout->table_.end()) {
        layout->table_[U'\n'] = enter->second;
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

void TXkbKeyboardLayout::AddDeadKeySequences(const std::map<xkb_keysym_t, TXkbKey>& deadKeys,
                                             const std::map<char32_t, TXkbKey>& keys) {
    if (deadKeys.empty()) return;
    std::lock_guard lock(composeMutex);
    xkb_compose_table* table = ComposeTable();
    if (!table) return;
    xkb_compose_state* state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    if (!state) return;
    // The plainest dead key first, then the base characters in order, so the choice is
    // the same on every run.
    std::vector<const TXkbKey*> dead;
    for (const auto& [sym, key] : deadKeys) dead.push_back(&key);
    std::sort(dead.begin(), dead.end(),
              [](const TXkbKey* a, const TXkbKey* b) { return a->Rank < b->Rank; });
    for (const TXkbKey* d : dead) {
        for (const auto& [baseChar, base] : keys) {
            xkb_compose_state_reset(state);
            xkb_compose_state_feed(state, d->Sym);
            xkb_compose_state_feed(state, base.Sym);
            if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSED) continue;
            const char32_t ch = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state));
            if (ch == 0 || table_.contains(ch) || sequences_.contains(ch)) continue;
            sequences_[ch] = {d->Stroke, base.Stroke};
        }
    }
    xkb_compose_state_unref(state);
}

std::vector<TKeyStroke> TXkbKeyboardLayout::KeysForChar(char32_t ch) const {
    if (const auto it = table_.find(ch); it != table_.end()) return {it->second};
    if (const auto it = sequences_.find(ch); it != sequences_.end()) return it->second;
    return {};
}

std::optional<TKeyStroke> TXkbKeyboardLayout::KeyForChar(char32_t ch) const {
    const auto it = table_.find(ch);
    if (it == table_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tandemic
