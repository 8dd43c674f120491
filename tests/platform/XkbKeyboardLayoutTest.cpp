#include <gtest/gtest.h>

#include <map>

#include "SimulatedInputPlatform.h"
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

// AltGr characters are typed with the right Alt key; where the options make that key a plain
// Alt, pressing it would type something else, so the characters count as not typeable.
TEST(XkbKeyboardLayout, AltGrCharactersNeedTheRightAltAsLevel3Key) {
    TXkbNames names = Names("de");
    names.Options = "lv3:ralt_alt";
    const auto plainAlt = TXkbKeyboardLayout::Create(names);
    ASSERT_TRUE(plainAlt);
    EXPECT_FALSE(plainAlt->KeyForChar(U'@'));
    EXPECT_FALSE(plainAlt->KeyForChar(U'€'));
    EXPECT_EQ(plainAlt->KeyForChar(U'Z'), (TKeyStroke{0x59, kShiftStateShift}));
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
