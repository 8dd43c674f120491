/*
 * Checks the action tables: action codes to internal names and to display texts, the two code
 * classes IsPCSideAction and IsMouseModeOrMacroAction, and the VirtualKeyNames text table indexed
 * by key code. Each test walks a list of cases and streams the code, so a failure names it.
 */
#include <gtest/gtest.h>

#include "TandemicActions.h"

using namespace tandemic;

namespace {

// Codes without a name of their own all come back as "key". This covers unused codes inside the
// range (21, 22), negative codes and codes far above the range, so callers always get a name.
TEST(ActionToName, NamesEveryActionAndFallsBackToKey) {
    const struct {
        int32_t action;
        const char* name;
    } cases[] = {{0, "default"},     {1, "key"},          {2, "backlight"},
                 {8, "mousescroll"}, {12, "modifierkey"}, {13, "togglearrowwithmouse"},
                 {16, "macro"},      {17, "noaction"},    {20, "shiftscrollwithmouse"},
                 {21, "key"},        {22, "key"},         {-1, "key"},
                 {1000, "key"},      {INT32_MIN, "key"}};
    for (const auto& c : cases) EXPECT_EQ(ActionToName(c.action), c.name) << c.action;
}

// Display texts exist only for 0 to 20, and 18 shares the text of 13. Anything outside that range,
// such as 21 or -1, gives an empty string, and the table size of 21 pins the range.
TEST(ActionDisplayName, CoversZeroToTwentyOnly) {
    EXPECT_EQ(ActionDisplayName(0), "Default");
    EXPECT_EQ(ActionDisplayName(1), "Key Map");
    EXPECT_EQ(ActionDisplayName(9), "Shift Key Profile");
    EXPECT_EQ(ActionDisplayName(18), ActionDisplayName(13));
    EXPECT_EQ(ActionDisplayName(18), "Arrow with Mouse");
    EXPECT_EQ(ActionDisplayName(20), "Scroll with Mouse");
    EXPECT_EQ(ActionDisplayName(21), "");
    EXPECT_EQ(ActionDisplayName(-1), "");
    EXPECT_EQ(ActionDisplayNames.size(), 21u);
}

// Sweeps -2 to 30 so that both ends and values outside every run are checked. Code 17, which lies
// between the two runs, must be excluded.
TEST(IsPCSideAction, IsExactlyTheModesMacrosAndModifierKeys) {
    for (int32_t action = -2; action <= 30; ++action) {
        const bool expected = (action >= 13 && action <= 16) || (action >= 18 && action <= 22);
        EXPECT_EQ(IsPCSideAction(action), expected) << action;
    }
}

// Uses the same sweep as the test above; only 21 and 22 differ, counting as PC-side but not as
// mouse mode or macro.
TEST(IsMouseModeOrMacroAction, IsThePCSideActionsLessTheModifierKeys) {
    for (int32_t action = -2; action <= 30; ++action) {
        const bool expected = (action >= 13 && action <= 16) || (action >= 18 && action <= 20);
        EXPECT_EQ(IsMouseModeOrMacroAction(action), expected) << action;
    }
}

// Spot-checks the first and last entry of each run: digits 48-57, letters 65-90, keypad 96-105 and
// F keys 112-135. Unnamed codes such as 228, 233 and 255 must hold empty strings. The texts must
// match exactly as stored, capitals and commas included.
TEST(VirtualKeyNames, HoldsTheListedTexts) {
    const struct {
        int code;
        const char* name;
    } cases[] = {{0, "Use Default"},
                 {5, "Windows 2000: X1 mouse button"},
                 {12, "CLEAR key"},
                 {32, "SPACEBAR"},
                 {48, "0 key"},
                 {57, "9 key"},
                 {65, "A key"},
                 {90, "Z key"},
                 {96, "Numeric keypad 0 key"},
                 {105, "Numeric keypad 9 key"},
                 {112, "F1 key"},
                 {135, "F24 key"},
                 {144, "NUM LOCK key"},
                 {186, "SEMI-COLON Key"},
                 {191, "FORWARD SLASH key"},
                 {220, "BACKSLASH/PIPE Key"},
                 {226, "ANGLE BRACKET"},
                 {228, ""},
                 {231, "Unicode Packet"},
                 {233, ""},
                 {245, "OEM specific"},
                 {246, "Attn key"},
                 {254, "Clear,key"},
                 {255, ""}};
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyNames[c.code], c.name) << c.code;
}

}  // namespace
