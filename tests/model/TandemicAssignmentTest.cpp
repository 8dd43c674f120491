/*
 * Checks how AssignmentFromFileName splits a picture file name into a display name and hex codes,
 * and how KeyTypeToAction maps a key type to an action.
 */
#include <gtest/gtest.h>

#include "TandemicAssignment.h"

using namespace tandemic;

// The last dot-separated part before the extension is read as hex in pairs: type, code, extra. For
// "Scroll Up.110103.png" that gives 0x11 = 17, 1 and 3, and type 0x11 then gives action 8. Both
// letter cases of hex work ("0aFf" gives 10 and 255), earlier dots stay in the name, and ".PNG" is
// accepted too.
TEST(AssignmentFromFileName, CodesComeFromTheLastInnerExtension) {
    struct Case {
        const char* file;
        const char* name;
        int32_t keyType, keyCode, keyExtra, action;
    };
    const Case cases[] = {
        {"Alt - Right.0240.png", "Alt - Right", 2, 0x40, 0, 12},
        {"Scroll Up.110103.png", "Scroll Up", 17, 1, 3, 8},
        {"Long.1101030405.png", "Long", 17, 1, 3, 8},  // past the sixth digit is ignored
        {"Short.024.png", "Short", 2, 4, 0, 12},       // a single digit is enough
        {"a.b.0aFf.png", "a.b", 10, 255, 0, 1},
        {".0240.png", "", 2, 0x40, 0, 12},
        {"Shout.0104.PNG", "Shout", 1, 4, 0, 1},
        {"Combo.170102.png", "Combo", 0x17, 1, 2, 11},
    };
    for (const Case& c : cases) {
        const auto a = AssignmentFromFileName(c.file);
        ASSERT_TRUE(a.has_value()) << c.file;
        EXPECT_EQ(a->name, c.name) << c.file;
        EXPECT_EQ(a->keyType, c.keyType) << c.file;
        EXPECT_EQ(a->keyCode, c.keyCode) << c.file;
        EXPECT_EQ(a->keyExtra, c.keyExtra) << c.file;
        EXPECT_EQ(a->action, c.action) << c.file;
    }
}

// Refused names include ones with no code part, a one-digit code, a non-hex character within the
// first six digits, an empty code, a space or minus sign, an empty name with no code, and a name
// lacking ".png".
TEST(AssignmentFromFileName, NamesWithoutAFullCodePartAreRejected) {
    for (const char* file : {"NoCode.png", "One.0.png", "Letter.02G0.png", "Extra.02400G.png",
                             "Empty..png", "Blank.02 4.png", "Sign.-1-1.png", "", ".png", "0240"}) {
        EXPECT_FALSE(AssignmentFromFileName(file).has_value()) << '"' << file << '"';
    }
}

// Types absent from the known list, including 0x00, 0x01, 0x04, 0x12, 0x18, 0xFF and -1, all map
// to action 1, which ActionToName calls "key".
TEST(KeyTypeToAction, EachKnownTypeHasItsActionAndTheRestAreKeys) {
    const std::pair<int32_t, int32_t> table[] = {
        {0x02, 12}, {0x03, 3}, {0x05, 9},  {0x10, 7},  {0x11, 8}, {0x13, 5},
        {0x14, 6},  {0x15, 2}, {0x16, 10}, {0x17, 11}, {0x00, 1}, {0x01, 1},
        {0x04, 1},  {0x12, 1}, {0x18, 1},  {0xFF, 1},  {-1, 1},
    };
    for (const auto& [keyType, action] : table) {
        EXPECT_EQ(KeyTypeToAction(keyType), action) << keyType;
    }
}
