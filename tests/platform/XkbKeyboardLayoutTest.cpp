#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <map>

#include "EvdevKeyTable.h"
#include "SimulatedInputPlatform.h"
#include "TypingCheck.h"
#include "XkbKeyboardLayout.h"
#include "classeventemitter.h"

using namespace tandemic;

namespace {

TXkbNames Names(const char* layout) {
    TXkbNames names;
    names.Rules = "evdev";
    names.Model = "pc105";
    names.Layout = layout;
    return names;
}

void ExpectSameAs(const IKeyboardLayout& real, const TSimulatedKeyboardLayout& simulated) {
    for (const auto& [ch, stroke] : simulated.Table()) {
        const auto got = real.KeyForChar(ch);
        ASSERT_TRUE(got.has_value()) << "U+" << std::hex << static_cast<uint32_t>(ch);
        EXPECT_EQ(*got, stroke) << "U+" << std::hex << static_cast<uint32_t>(ch) << ": "
                                << int(got->VirtualKey) << "/" << int(got->ShiftState);
    }
}

}  // namespace

// The simulated layouts of the tests are the real ones, character for character.
TEST(XkbKeyboardLayout, UsMatchesTheSimulatedUsLayout) {
    const auto us = TXkbKeyboardLayout::Create(Names("us"));
    ASSERT_TRUE(us);
    ExpectSameAs(*us, TSimulatedKeyboardLayout::Us());
    EXPECT_FALSE(us->KeyForChar(U'é'));
    EXPECT_FALSE(us->KeyForChar(U'€'));
}

TEST(XkbKeyboardLayout, GermanMatchesTheSimulatedGermanLayout) {
    const auto de = TXkbKeyboardLayout::Create(Names("de"));
    ASSERT_TRUE(de);
    ExpectSameAs(*de, TSimulatedKeyboardLayout::German());
    EXPECT_EQ(de->KeyForChar(U'@'), (TKeyStroke{0x51, kShiftStateAltGr}));
}

TEST(XkbKeyboardLayout, AnUnknownLayoutIsNoLayout) {
    EXPECT_FALSE(TXkbKeyboardLayout::Create(Names("no-such-layout")));
}

TEST(XkbKeyboardLayout, DefaultKeyboardFile) {
    const TXkbNames names = ParseDefaultKeyboard(
        "# KEYBOARD CONFIGURATION FILE\n"
        "XKBMODEL=\"pc105\"\n"
        "XKBLAYOUT=\"de,us\"\n"
        "XKBVARIANT='nodeadkeys'\n"
        "XKBOPTIONS=\"\"\n"
        "BACKSPACE=\"guess\"\n");
    EXPECT_EQ(names, (TXkbNames{"", "pc105", "de,us", "nodeadkeys", ""}));
}

TEST(XkbKeyboardLayout, EnvironmentComesFirst) {
    ::setenv("XKB_DEFAULT_LAYOUT", "fr", 1);
    ::setenv("XKB_DEFAULT_VARIANT", "azerty", 1);
    const TXkbNames names = SystemXkbNames();
    ::unsetenv("XKB_DEFAULT_LAYOUT");
    ::unsetenv("XKB_DEFAULT_VARIANT");
    EXPECT_EQ(names.Layout, "fr");
    EXPECT_EQ(names.Variant, "azerty");
}

TEST(XkbKeyboardLayout, AnUnknownSystemLayoutFallsBackToUs) {
    ::setenv("XKB_DEFAULT_LAYOUT", "no-such-layout", 1);
    std::vector<std::string> log;
    const auto layout =
        TXkbKeyboardLayout::CreateForSystem([&](const std::string& l) { log.push_back(l); });
    ::unsetenv("XKB_DEFAULT_LAYOUT");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->KeyForChar(U'y'), (TKeyStroke{0x59, 0}));
    EXPECT_EQ(
        log,
        (std::vector<std::string>{"Unknown keyboard layout \"no-such-layout\", typing on \"us\""}));
}

// Where the configured layout comes from when the desktop tells none: the environment, then
// /etc/default/keyboard, then "us".
TEST(XkbKeyboardLayout, FallbackOrder) {
    using TEnv = std::map<std::string, std::string>;
    const std::string germanFile =
        "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"de\"\nXKBVARIANT=\"nodeadkeys\"\n";
    struct TCase {
        TEnv Env;
        std::optional<std::string> File;
        TXkbNames Names;
        std::string Source;
    } cases[] = {
        {{{"XKB_DEFAULT_LAYOUT", "fr"}, {"XKB_DEFAULT_VARIANT", "azerty"}},
         germanFile,
         {"", "", "fr", "azerty", ""},
         "XKB_DEFAULT_LAYOUT"},
        // Other XKB_DEFAULT_* values without a layout name no layout.
        {{{"XKB_DEFAULT_VARIANT", "azerty"}},
         germanFile,
         {"", "pc105", "de", "nodeadkeys", ""},
         "/etc/default/keyboard"},
        {{{"XKB_DEFAULT_LAYOUT", ""}},
         germanFile,
         {"", "pc105", "de", "nodeadkeys", ""},
         "/etc/default/keyboard"},
        {{},
         "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"\"\n",
         {"", "", "us", "", ""},
         "no configured layout"},
        {{}, std::nullopt, {"", "", "us", "", ""}, "no configured layout"},
    };
    for (const TCase& c : cases) {
        const TXkbChoice choice = ChooseXkbNames(
            [&](const char* name) {
                const auto it = c.Env.find(name);
                return it == c.Env.end() ? std::string() : it->second;
            },
            c.File);
        EXPECT_EQ(choice.Names, c.Names) << c.Source << " " << choice.Names.Layout;
        EXPECT_EQ(choice.Source, c.Source);
    }
}

// Level-3 characters are typed with whichever key the keymap binds to level 3, the right Alt
// key first; where no key we can press gives level 3 they count as not typeable.
TEST(XkbKeyboardLayout, Level3CharactersUseTheKeymapsLevel3Key) {
    struct TCase {
        const char* Options;
        std::vector<TKeyChord> At;  // for @
    } cases[] = {
        {"", {{0x51, {kVkAltGrKey}}}},
        {"lv3:ralt_alt", {}},
        {"lv3:ralt_alt,lv3:caps_switch", {{0x51, {0x14}}}},
    };
    for (const TCase& c : cases) {
        TXkbNames names = Names("de");
        names.Options = c.Options;
        const auto layout = TXkbKeyboardLayout::Create(names);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->ChordsForChar(U'@', {}), c.At) << c.Options;
        EXPECT_EQ(layout->KeyForChar(U'@').has_value(), !c.At.empty()) << c.Options;
        EXPECT_EQ(layout->KeyForChar(U'Z'), (TKeyStroke{0x59, kShiftStateShift})) << c.Options;
    }
}

// What comes out where the keys are chosen for the desktop's locks, on layouts where the
// obvious keys type something else: Caps Lock inverts the letters, NumLock changes the keypad
// positions, the level-3 key is not the right Alt key, a modifier mask selects another level,
// the order of the modifier keys matters. Only what no key can give with the lock on is typed
// with the lock switched off around it.
TEST(XkbKeyboardLayout, TextComesOutAsWrittenWhateverTheLocks) {
    struct TCase {
        const char* Layout;
        const char* Variant;
        TKeyLocks Locks;
        std::string Text;
        bool SwitchesTheLock;
    } cases[] = {
        {"us", "", {true, false}, "Abc xYz", false},
        {"de", "", {true, false}, "Ärger @€ Öl", false},
        {"de", "", {true, false}, "ß", true},
        {"cm", "azerty", {false, true}, "\"&1", false},
        {"de", "neo", {}, "!\"#%&(", false},
        {"de", "neo", {true, false}, "!\"#%&(Abc", false},
        {"fr", "oci", {}, "a\u202Fb", false},
        {"de", "T3", {}, "¦", false},
        {"fr", "", {true, false}, "Aµç", true},
    };
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    for (const TCase& c : cases) {
        const std::string name = std::string(c.Layout) + "(" + c.Variant + ")";
        TXkbNames names = Names(c.Layout);
        names.Variant = c.Variant;
        const auto layout = TXkbKeyboardLayout::Create(names);
        ASSERT_TRUE(layout) << name;
        const xkb_rule_names rules{"evdev", "pc105", c.Layout, c.Variant, nullptr};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_TRUE(keymap) << name;
        xkb_state* state = xkb_state_new(keymap);
        const auto mod = [&](const char* modName) -> xkb_mod_mask_t {
            return 1u << xkb_keymap_mod_get_index(keymap, modName);
        };
        const xkb_mod_mask_t locked = (c.Locks.CapsLock ? mod(XKB_MOD_NAME_CAPS) : 0) |
                                      (c.Locks.NumLock ? mod(XKB_MOD_NAME_NUM) : 0);
        xkb_state_update_mask(state, 0, 0, locked, 0, 0, 0);
        std::vector<std::string> log;
        const std::vector<TKeyInput> keys = EmittedFor(*layout, c.Text, &log, c.Locks);
        EXPECT_EQ(TextOfKeys(state, keys), c.Text) << name;
        EXPECT_EQ(xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED), locked) << name;
        EXPECT_TRUE(log.empty()) << name << ": " << log.front();
        // Whether the locks went off at some point (and the LEDs with them).
        xkb_state* watch = xkb_state_new(keymap);
        xkb_state_update_mask(watch, 0, 0, locked, 0, 0, 0);
        bool switches = false;
        for (const TKeyInput& key : keys) {
            xkb_state_update_key(watch, VkToEvdev(key.VirtualKey) + 8,
                                 key.Flags & kKeyEventKeyUp ? XKB_KEY_UP : XKB_KEY_DOWN);
            if (xkb_state_serialize_mods(watch, XKB_STATE_MODS_LOCKED) != locked) switches = true;
        }
        xkb_state_unref(watch);
        EXPECT_EQ(switches, c.SwitchesTheLock) << name;
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
}

// A character the layout has no key for is typed as its dead key and the key after it, in one
// batch so no other input comes between the two.
TEST(XkbKeyboardLayout, ADeadKeyAndItsBaseKeyAreSentTogether) {
    const auto de = TXkbKeyboardLayout::Create(Names("de"));
    ASSERT_TRUE(de);
    EXPECT_FALSE(de->KeyForChar(U'é'));
    EXPECT_EQ(de->KeysForChar(U'é'), (std::vector<TKeyStroke>{{0xBB, 0}, {'E', 0}}));
    EXPECT_EQ(de->KeysForChar(U'^'), (std::vector<TKeyStroke>{{0xC0, 0}, {' ', 0}}));
    EXPECT_TRUE(de->KeysForChar(U'☃').empty());

    // 511 characters fill 1022 of the 1025 places; the accent's four strokes go together.
    TSimulatedInputSink sink;
    TEventEmitter emitter(sink, *de);
    emitter.AddText(std::string(511, 'a') + "é");
    emitter.Flush();
    const auto batches = sink.KeyBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 1022u);
    EXPECT_EQ(batches[1].size(), 4u);
}
