// Text typed through the Linux output: the emitter chooses keys on an XKB layout (with Caps
// Lock and NumLock as the system set them) and our uinput keyboard writes their evdev codes.
// The codes written, played on a keymap compiled here from the same names with the same
// locks, through the compose rules for dead keys, must give back every character the layout
// can type, in order, and the keyboard must end with no key held. Letters, digits and the
// blank are on every layout, printable ASCII on the US one.

#include <linux/input.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "FuzzSupport.h"
#include "UinputOutput.h"
#include "XkbKeyboardLayout.h"
#include "classeventemitter.h"

using namespace tandemic;

namespace {

struct KeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

struct Layout {
    std::unique_ptr<TXkbKeyboardLayout> layout;
    std::unique_ptr<xkb_keymap, KeymapUnref> keymap;
};

xkb_context* context = nullptr;
xkb_compose_table* compose = nullptr;

const Layout& LayoutNamed(const std::string& name, const std::string& variant) {
    static std::map<std::string, Layout> layouts;
    Layout& entry = layouts[name + "(" + variant + ")"];
    if (!entry.keymap) {
        entry.layout = TXkbKeyboardLayout::Create({"", "", name, variant, ""});
        const xkb_rule_names names{nullptr, nullptr, name.c_str(), variant.c_str(), nullptr};
        entry.keymap.reset(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!entry.layout || !entry.keymap) std::abort();
    }
    return entry;
}

// The keys' text: each key pressed gives its character on the keymap as the locks and the
// held modifiers make it, dead keys and what follows them through the compose rules.
std::u32string Played(const std::vector<input_event>& events, xkb_keymap* keymap, bool caps,
                      bool num) {
    xkb_state* state = xkb_state_new(keymap);
    xkb_mod_mask_t locked = 0;
    if (caps) locked |= 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
    if (num) locked |= 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    xkb_state_update_mask(state, 0, 0, locked, 0, 0, 0);
    xkb_compose_state* composing =
        compose ? xkb_compose_state_new(compose, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr;
    std::u32string text;
    std::set<uint16_t> held;
    for (const input_event& e : events) {
        if (e.type != EV_KEY) continue;
        FUZZ_CHECK(e.value == 0 || e.value == 1);
        const xkb_keycode_t keycode = e.code + 8;
        if (e.value == 1) {
            FUZZ_CHECK(held.insert(e.code).second);
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, keycode);
            // Modifier keysyms pass the compose rules and type nothing.
            xkb_compose_feed_result fed = XKB_COMPOSE_FEED_IGNORED;
            if (composing) fed = xkb_compose_state_feed(composing, sym);
            const auto status = composing && fed == XKB_COMPOSE_FEED_ACCEPTED
                                    ? xkb_compose_state_get_status(composing)
                                    : XKB_COMPOSE_NOTHING;
            if (status == XKB_COMPOSE_COMPOSED) {
                char utf8[64];
                xkb_compose_state_get_utf8(composing, utf8, sizeof utf8);
                text += fuzz::CodePoints(utf8, U'\uFFFD');
                xkb_compose_state_reset(composing);
            } else if (status == XKB_COMPOSE_CANCELLED) {
                xkb_compose_state_reset(composing);
            } else if (status == XKB_COMPOSE_NOTHING) {
                const uint32_t ch = xkb_state_key_get_utf32(state, keycode);
                if (ch != 0) text += static_cast<char32_t>(ch);
            }
            xkb_state_update_key(state, keycode, XKB_KEY_DOWN);
        } else {
            FUZZ_CHECK(held.erase(e.code) == 1);
            xkb_state_update_key(state, keycode, XKB_KEY_UP);
        }
    }
    FUZZ_CHECK(held.empty());
    if (composing) xkb_compose_state_unref(composing);
    xkb_state_unref(state);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The layout and this check read the same compose rules.
    setenv("LC_ALL", "C", 1);
    context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    compose = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 600) return 0;
    const uint8_t flags = data[0];
    static const std::pair<const char*, const char*> kLayouts[] = {
        {"us", ""}, {"de", ""}, {"fr", ""}, {"us", "intl"}};
    const auto& [name, variant] = kLayouts[flags & 3];
    const Layout& layout = LayoutNamed(name, variant);
    const bool caps = flags & 4;
    const bool num = flags & 8;

    const int fd = memfd_create("keyboard", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    TUinputOutput output(TEventWriter(fd), TEventWriter(-1));
    const input_event leds[] = {MakeEvent(EV_LED, LED_CAPSL, caps),
                                MakeEvent(EV_LED, LED_NUML, num)};
    output.NoteLeds(leds);
    TEventEmitter emitter(output, *layout.layout);
    const std::string_view text = fuzz::AsText(data + 1, size - 1);
    emitter.AddText(text);
    emitter.Flush();

    std::vector<input_event> events(static_cast<size_t>(lseek(fd, 0, SEEK_END)) /
                                    sizeof(input_event));
    lseek(fd, 0, SEEK_SET);
    const size_t bytes = events.size() * sizeof(input_event);
    FUZZ_CHECK(read(fd, events.data(), bytes) == static_cast<ssize_t>(bytes));
    close(fd);

    std::u32string expected;
    const TKeyLocks locks{caps, num};
    for (const char32_t ch : fuzz::CodePoints(text, U'\uFFFD')) {
        // What every layout here types: letters, digits, blank, Enter, Tab; the US one every
        // printable ASCII character.
        const bool everywhere = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') ||
                                (ch >= U'0' && ch <= U'9') || ch == U' ' || ch == U'\n' ||
                                ch == U'\t';
        const bool onUs = (flags & 3) == 0 && ch >= 0x20 && ch < 0x7F;
        if (layout.layout->ChordsForChar(ch, locks).empty()) {
            FUZZ_CHECK(!everywhere && !onUs);
            continue;
        }
        expected += ch == U'\n' ? U'\r' : ch;
    }
    FUZZ_CHECK(Played(events, layout.keymap.get(), caps, num) == expected);
    return 0;
}
