/*
 * Checks the layout model of 144 key items. This covers how a key index maps to device, row and
 * column, the rules SetItem follows when it overwrites a key, selection, cloning and packed item
 * storage. Most tests write a .tandemiclayout JSON text into a temporary folder, load it and
 * inspect the items and the result code. Saving is checked for its exact shape and for round
 * trips. Loading is checked for old versions that go through the legacy key code conversion, for
 * newer versions, for malformed text, and for members of the wrong type or missing ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "ClassTandemicLayout.h"
#include "TempFolder.h"

using namespace tandemic;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A layout in which every stored field of every item carries a value of its own.
TTandemicLayout FullLayout() {
    // Every item gets values that differ by index. These cover int32 extremes, a negative setting,
    // quotes, backslash, tab, newline, ü, € and an emoji, so any field dropped or mangled on save
    // or clone would be noticed.
    TTandemicLayout layout;
    layout.name = "Everything";
    layout.keySet = "Standard";
    layout.deviceType = "Tandemic Glide";
    for (int i = 0; i < kLayoutItemCount; ++i) {
        TTandemicLayoutItem& item = layout.Items[i];
        item.action = i % 23;
        item.desc = "Key " + std::to_string(i);
        // (i * 7) % 256 keeps the key type within a byte; the largest, 143 * 7 = 1001, becomes
        // 233.
        item.keyType = (i * 7) % 256;
        item.keyCode = 255 - i;
        item.keyExtra = i % 16;
        item.intsetting1 = -i;
        item.intsetting2 = i * 1000;
        item.intsetting3 = INT32_MIN + i;
        item.intsetting4 = INT32_MAX - i;
        item.strsetting1 = "Grüße, \"quoted\"\\ \t{ENTER} € 😀 " + std::to_string(i);
        item.strsetting2 = "up";
        item.strsetting3 = "";
        item.strsetting4 = "line\nbreak";
    }
    layout.Items[0].keyCode = 255;
    return layout;
}

// Each test gets its own temporary folder, and file() gives a path inside it.
class LayoutFile : public ::testing::Test {
protected:
    test::TempFolder temp;
    std::string file(const std::string& name) const { return (temp.path() / name).string(); }

    // Loads text as a layout file into layout; returns the result.
    LayoutLoadResult Load(TTandemicLayout& layout, const std::string& text,
                          std::vector<std::string>* messages = nullptr) {
        // Writes the text to a fixed file name, so each call replaces the previous input.
        const auto path = temp.write("in.tandemiclayout", text);
        // Messages are gathered only when the caller passes a vector; otherwise they are dropped.
        return layout.LoadFromFile(path.string(), [messages](const std::string& m) {
            if (messages) messages->push_back(m);
        });
    }

    // A version-3 document with every entry written by a fresh layout.
    static ordered_json Document(int version) {
        // Starting from what a fresh layout writes gives a full "keys" object, so a test only
        // edits the entries it cares about.
        ordered_json doc = ordered_json::parse(TTandemicLayout().ToJsonText());
        doc["version"] = version;
        return doc;
    }
};

// Indexes 0..65 are device 0 and 66..131 are device 1, six rows to a column; 132..143 are device
// 1, columns 11 and 12. For example, 70 is 4 past 66, which gives row 4, column 0, and 133 is row
// 1, column 11.
TEST(KeyPosition, IndexAndReverseAgree) {
    const struct {
        int index, dev, row, col;
    } cases[] = {{0, 0, 0, 0},    {65, 0, 5, 10},  {66, 1, 0, 0},   {70, 1, 4, 0},
                 {131, 1, 5, 10}, {132, 1, 0, 11}, {133, 1, 1, 11}, {143, 1, 5, 12}};
    for (const auto& c : cases) {
        const TKeyPosition p = KeyPositionFromIndex(c.index);
        EXPECT_EQ(p.dev, c.dev) << c.index;
        EXPECT_EQ(p.row, c.row) << c.index;
        EXPECT_EQ(p.col, c.col) << c.index;
        EXPECT_EQ(KeyPositionIndex(c.dev, c.row, c.col), c.index);
    }
}

// A fresh layout's items already hold the position their index maps to, with zero action and type
// and an empty description.
TEST(TTandemicLayout, NewLayoutItemsKnowTheirPosition) {
    const TTandemicLayout layout;
    EXPECT_EQ(layout.version, 0);
    EXPECT_FALSE(layout.Modified);
    EXPECT_FALSE(layout.IsPreset);
    EXPECT_EQ(layout.Layer, 0);
    for (int i = 0; i < kLayoutItemCount; ++i) {
        const TKeyPosition p = KeyPositionFromIndex(i);
        const TTandemicLayoutItem& item = layout.Items[i];
        EXPECT_EQ(item.dev, p.dev);
        EXPECT_EQ(item.row, p.row);
        EXPECT_EQ(item.col, p.col);
        EXPECT_EQ(item.action, 0);
        EXPECT_EQ(item.keyType, 0);
        EXPECT_TRUE(item.desc.empty());
    }
    EXPECT_EQ(layout.Items[70].dev, 1);
    EXPECT_EQ(layout.Items[70].row, 4);
}

// Plain key 1 over a macro (16) or a mode key (18) keeps the old action but takes the new code. A
// macro over a macro keeps the old code, and action 0 clears both. Every case takes the new desc,
// type and extra, and leaves intsetting1 and strsetting1 untouched. Index 7 gives row 1.
TEST(TTandemicLayout, SetItemFollowsTheKeepRules) {
    const struct {
        const char* what;
        int oldAction, oldCode;
        int action, keyCode;
        int wantAction, wantCode;
        bool wantModified;
    } cases[] = {
        {"plain key over a macro keeps the macro", 16, 9, 1, 5, 16, 5, true},
        {"plain key over backlight takes the key", 2, 9, 1, 5, 1, 5, true},
        {"plain key over a mode key keeps the mode", 18, 9, 1, 5, 18, 5, true},
        {"macro over a macro keeps the code", 16, 9, 16, 5, 16, 9, true},
        {"macro over a key takes the code", 1, 9, 16, 5, 16, 5, true},
        {"default over a macro clears it", 16, 9, 0, 0, 0, 0, true},
        {"modifier over a key", 1, 9, 12, 5, 12, 5, true},
    };
    for (const auto& c : cases) {
        TTandemicLayout layout;
        layout.Items[7].action = c.oldAction;
        layout.Items[7].keyCode = c.oldCode;
        layout.Items[7].intsetting1 = 3;
        layout.Items[7].strsetting1 = "text";
        layout.SetItem(c.action, 7, "New", 1, c.keyCode, 2);
        const TTandemicLayoutItem& item = layout.Items[7];
        EXPECT_EQ(item.action, c.wantAction) << c.what;
        EXPECT_EQ(item.keyCode, c.wantCode) << c.what;
        EXPECT_EQ(item.desc, "New") << c.what;
        EXPECT_EQ(item.keyType, 1) << c.what;
        EXPECT_EQ(item.keyExtra, 2) << c.what;
        EXPECT_EQ(item.intsetting1, 3) << c.what;
        EXPECT_EQ(item.strsetting1, "text") << c.what;
        EXPECT_EQ(item.row, 1) << c.what;
        EXPECT_EQ(layout.Modified, c.wantModified) << c.what;
    }
}

// Modified says whether this one call changed anything: a repeat of the same values clears it. An
// index outside 0..143 is ignored and also leaves Modified false.
TEST(TTandemicLayout, SetItemReportsNoChangeAndIgnoresBadIndexes) {
    TTandemicLayout layout;
    layout.SetItem(1, 3, "A", 1, 4, 0);
    EXPECT_TRUE(layout.Modified);
    layout.SetItem(1, 3, "A", 1, 4, 0);
    EXPECT_FALSE(layout.Modified);
    layout.SetItem(1, 3, "a", 1, 4, 0);  // desc compares case-sensitively
    EXPECT_TRUE(layout.Modified);

    // A snapshot lets the out-of-range calls be checked to leave every item unchanged.
    const TTandemicLayout before = layout;
    for (int index : {-1, 144, 1000}) {
        layout.Modified = true;
        layout.SetItem(1, index, "X", 1, 9, 0);
        EXPECT_FALSE(layout.Modified);
        EXPECT_EQ(layout.Items, before.Items);
    }
}

// Only keyType 1 items whose code matches are selected, so item 5 (type 2) is not. Each call adds
// to the selection without clearing it, and a code that matches nothing adds nothing.
TEST(TTandemicLayout, SelectionAccumulatesUntilCleared) {
    TTandemicLayout layout;
    for (int i : {10, 20}) {
        layout.Items[i].keyType = 1;
        layout.Items[i].keyCode = 4;
    }
    layout.Items[5].keyType = 2;
    layout.Items[5].keyCode = 4;
    layout.Items[30].keyType = 1;
    layout.Items[30].keyCode = 5;

    layout.SelectByKeyCode(4);
    layout.SelectByKeyCode(5);
    layout.SelectByKeyCode(99);
    for (int i = 0; i < kLayoutItemCount; ++i) {
        EXPECT_EQ(layout.Items[i].Selected, i == 10 || i == 30) << i;
    }
    layout.ClearSelection();
    for (const auto& item : layout.Items) EXPECT_FALSE(item.Selected);
}

// The clone copies name, keySet and the items. It does not take version, deviceType, IsPreset or
// Layer, and it starts as Modified.
TEST(TTandemicLayout, CloneCopiesEveryStoredField) {
    TTandemicLayout source = FullLayout();
    source.version = 3;
    source.IsPreset = true;
    source.Layer = 4;
    source.Items[12].Selected = true;

    const auto clone = source.Clone();
    EXPECT_EQ(clone->name, source.name);
    EXPECT_EQ(clone->keySet, source.keySet);
    EXPECT_EQ(clone->version, 0);
    EXPECT_EQ(clone->deviceType, "");
    EXPECT_FALSE(clone->IsPreset);
    EXPECT_EQ(clone->Layer, 0);
    EXPECT_TRUE(clone->Modified);
    // Clearing the source's selection before comparing means the clone's item 12 must equal the
    // unselected item.
    source.Items[12].Selected = false;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        EXPECT_EQ(clone->Items[i], source.Items[i]) << i;
    }
    EXPECT_EQ(clone->Items[1].strsetting1, source.Items[1].strsetting1);
    EXPECT_EQ(clone->Items[1].intsetting3, INT32_MIN + 1);
}

// Saving creates the missing subfolders. Loading sets version 3 from the file and clears a
// Modified flag that was set beforehand.
TEST_F(LayoutFile, RoundTripKeepsEveryField) {
    const TTandemicLayout original = FullLayout();
    ASSERT_TRUE(original.SaveToFile(file("sub/folder/Everything.tandemiclayout")));

    TTandemicLayout loaded;
    loaded.Modified = true;
    ASSERT_EQ(loaded.LoadFromFile(file("sub/folder/Everything.tandemiclayout")),
              LayoutLoadResult::Loaded);
    EXPECT_EQ(loaded.version, 3);
    EXPECT_EQ(loaded.keySet, original.keySet);
    EXPECT_EQ(loaded.deviceType, original.deviceType);
    EXPECT_FALSE(loaded.Modified);
    for (int i = 0; i < kLayoutItemCount; ++i) {
        EXPECT_EQ(loaded.Items[i], original.Items[i]) << i;
    }
    EXPECT_EQ(loaded.Items[0].keyCode, 255);
}

// The saved text is pure ASCII, with non-ASCII escaped, and an emoji becomes a UTF-16 surrogate
// pair. Top members come in a fixed order, and "keys" is an object whose members "0".."143" come
// in index order, each with the same sixteen members in a fixed order.
TEST_F(LayoutFile, WritesVersionThreeInTheKnownShape) {
    TTandemicLayout layout = FullLayout();
    ASSERT_TRUE(layout.SaveToFile(file("x.tandemiclayout")));
    EXPECT_EQ(layout.version, 0);  // saving does not change the version in memory

    const std::string text = temp.read("x.tandemiclayout");
    // ASSERT stops at the first non-ASCII byte, so a bad file reports one failure, not thousands.
    for (unsigned char c : text) ASSERT_LT(c, 0x80) << "non-ASCII must be escaped";
    EXPECT_EQ(text.rfind("{\n  \"version\": 3,\n  \"name\": \"Everything\",", 0), 0u) << text;
    EXPECT_NE(text.find("\\u00fc"), std::string::npos);         // ü
    EXPECT_NE(text.find("\\ud83d\\ude00"), std::string::npos);  // an emoji as a surrogate pair

    const ordered_json doc = ordered_json::parse(text);
    std::vector<std::string> top;
    for (const auto& [key, value] : doc.items()) top.push_back(key);
    EXPECT_EQ(top, (std::vector<std::string>{"version", "name", "keySet", "deviceType", "keys"}));
    ASSERT_EQ(doc["keys"].size(), 144u);
    int expected = 0;
    for (const auto& [key, value] : doc["keys"].items()) {
        EXPECT_EQ(key, std::to_string(expected++));
        std::vector<std::string> members;
        for (const auto& [member, v] : value.items()) members.push_back(member);
        EXPECT_EQ(members,
                  (std::vector<std::string>{"dev", "col", "row", "action", "desc", "keyType",
                                            "keyCode", "keyExtra", "intsetting1", "intsetting2",
                                            "intsetting3", "intsetting4", "strsetting1",
                                            "strsetting2", "strsetting3", "strsetting4"}));
    }
    EXPECT_EQ(doc["keys"]["7"]["intsetting1"], -7);
    EXPECT_EQ(doc["keys"]["70"]["dev"], 1);
}

// Stored dev, row and col are ignored; item 70 gets the position its index maps to. Byte fields
// keep only their low byte: 300 - 256 = 44, -1 becomes 255, and 263 becomes 7.
TEST_F(LayoutFile, PositionsComeFromTheIndexAndCodesKeepTheirLowByte) {
    ordered_json doc = Document(3);
    doc["keys"]["70"]["dev"] = 0;
    doc["keys"]["70"]["row"] = 0;
    doc["keys"]["70"]["col"] = 0;
    doc["keys"]["70"]["keyCode"] = 300;
    doc["keys"]["70"]["keyType"] = -1;
    doc["keys"]["70"]["keyExtra"] = 256 + 7;
    TTandemicLayout layout;
    ASSERT_EQ(Load(layout, doc.dump()), LayoutLoadResult::Loaded);
    const TTandemicLayoutItem& item = layout.Items[70];
    EXPECT_EQ(item.dev, 1);
    EXPECT_EQ(item.row, 4);
    EXPECT_EQ(item.col, 0);
    EXPECT_EQ(item.keyCode, 44);
    EXPECT_EQ(item.keyType, 255);
    EXPECT_EQ(item.keyExtra, 7);
}

// An empty or missing keySet or deviceType falls back to "Standard" or "Tandemic Crest". A missing
// version reads as 0.
TEST_F(LayoutFile, EmptyKeySetAndDeviceTypeTakeTheirDefaults) {
    ordered_json doc = Document(3);
    doc["keySet"] = "";
    doc["deviceType"] = "";
    TTandemicLayout layout;
    ASSERT_EQ(Load(layout, doc.dump()), LayoutLoadResult::Loaded);
    EXPECT_EQ(layout.keySet, "Standard");
    EXPECT_EQ(layout.deviceType, "Tandemic Crest");

    doc.erase("keySet");
    doc.erase("deviceType");
    doc.erase("version");
    ASSERT_EQ(Load(layout, doc.dump()), LayoutLoadResult::Loaded);
    EXPECT_EQ(layout.keySet, "Standard");
    EXPECT_EQ(layout.deviceType, "Tandemic Crest");
    EXPECT_EQ(layout.version, 0);
}

// Entries 132..135 that are missing, null or "" take wheel defaults, and 136..143 take spare
// defaults. The defaults set only action, type, code and position, so the other fields stay.
// Missing entries below 132 keep whatever the layout already held.
TEST_F(LayoutFile, MissingEntriesTakeWheelAndSpareDefaults) {
    ordered_json doc = Document(3);
    for (int i = 132; i < 144; ++i) doc["keys"].erase(std::to_string(i));
    doc["keys"]["5"] = nullptr;  // null and "" count as missing
    doc["keys"]["6"] = "";
    doc.erase("name");

    TTandemicLayout layout;
    layout.Items[5].action = 11;
    layout.Items[5].desc = "held";
    layout.Items[6].keyCode = 42;
    layout.Items[133].intsetting1 = 9;  // fields the defaults do not name stay
    layout.Items[140].strsetting1 = "kept";
    ASSERT_EQ(Load(layout, doc.dump()), LayoutLoadResult::Loaded);

    // The wheel codes alternate 1 and 255 along rows 0..3 of column 11.
    const int wheelCodes[] = {1, 255, 1, 255};
    for (int i = 132; i <= 135; ++i) {
        const TTandemicLayoutItem& item = layout.Items[i];
        EXPECT_EQ(item.action, 8) << i;
        EXPECT_EQ(item.dev, 1) << i;
        EXPECT_EQ(item.keyType, 17) << i;
        EXPECT_EQ(item.keyCode, wheelCodes[i - 132]) << i;
        EXPECT_EQ(item.col, 11) << i;
        EXPECT_EQ(item.row, i - 132) << i;
    }
    for (int i = 136; i < 144; ++i) {
        const TTandemicLayoutItem& item = layout.Items[i];
        const TKeyPosition p = KeyPositionFromIndex(i);
        EXPECT_EQ(item.action, 1) << i;
        EXPECT_EQ(item.keyType, 28) << i;
        EXPECT_EQ(item.keyCode, 0) << i;
        EXPECT_EQ(item.dev, p.dev) << i;
        EXPECT_EQ(item.row, p.row) << i;
        EXPECT_EQ(item.col, p.col) << i;
    }
    EXPECT_EQ(layout.Items[133].intsetting1, 9);
    EXPECT_EQ(layout.Items[140].strsetting1, "kept");
    // Missing entries 0..131 stay as the layout held them.
    EXPECT_EQ(layout.Items[5].action, 11);
    EXPECT_EQ(layout.Items[5].desc, "held");
    EXPECT_EQ(layout.Items[6].keyCode, 42);
}

TEST(ConvertLegacyKeyCode, FollowsTheConversionTable) {
    const struct {
        int type, code, extra;
        int newType, newCode, newExtra;
    } cases[] = {
        {0, 4, 0, 0, 4, 0},     {1, 4, 3, 1, 4, 3},     {2, 4, 0, 2, 4, 0},
        {5, 7, 0, 32, 7, 0},    {17, 1, 0, 17, 0, 0},   {17, 255, 0, 17, 1, 0},
        {17, 5, 2, 17, 5, 2},   {19, 1, 0, 33, 3, 1},   {19, 2, 0, 33, 2, 1},
        {19, 3, 0, 33, 1, 1},   {19, 4, 0, 33, 0, 1},   {19, 5, 7, 33, 3, 7},
        {19, 6, 7, 33, 2, 7},   {19, 7, 7, 33, 1, 7},   {19, 8, 7, 33, 0, 7},
        {19, 9, 7, 33, 9, 7},   {19, 0, 7, 33, 0, 7},   {21, 0, 0, 34, 2, 0},
        {21, 3, 0, 34, 3, 0},   {22, 9, 0, 32, 9, 1},   {23, 9, 0, 2, 9, 0},
        {26, 9, 0, 1, 9, 0},    {112, 4, 0, 1, 4, 0},   {120, 4, 0, 1, 4, 8},
        {127, 4, 0, 1, 4, 15},  {128, 4, 0, 1, 4, 0},   {143, 4, 0, 1, 4, 15},
        {144, 4, 0, 1, 4, 0},   {145, 4, 0, 1, 4, 16},  {159, 4, 0, 1, 4, 240},
        {3, 4, 5, 3, 4, 5},     {18, 4, 5, 18, 4, 5},   {111, 4, 5, 111, 4, 5},
        {160, 4, 5, 160, 4, 5}, {255, 4, 5, 255, 4, 5},
    };
    for (const auto& c : cases) {
        // The fields are single bytes, as ConvertLegacyKeyCode takes them, so the table values are
        // narrowed to uint8_t here.
        uint8_t type = c.type, code = c.code, extra = c.extra;
        ConvertLegacyKeyCode(type, code, extra);
        EXPECT_EQ(type, c.newType) << c.type << "/" << c.code;
        EXPECT_EQ(code, c.newCode) << c.type << "/" << c.code;
        EXPECT_EQ(extra, c.newExtra) << c.type << "/" << c.code;
    }
}

// The two bytes are type and code, and the result adds the converted extra. 0x75 = 117 becomes
// type 1, code 4, extra 117 - 112 = 5; 0x13 = 19 with code 2 becomes 0x21, code 2, extra 1. Empty
// input gives three zero bytes.
TEST(KeyCodeToText, ConvertsTwoLegacyBytesToThree) {
    EXPECT_EQ(KeyCodeToText(std::string{'\x75', '\x04'}), (std::string{'\x01', '\x04', '\x05'}));
    EXPECT_EQ(KeyCodeToText(std::string{'\x13', '\x02'}), (std::string{'\x21', '\x02', '\x01'}));
    EXPECT_EQ(KeyCodeToText(""), std::string(3, '\0'));
}

// Versions 1 and 2, and a file with no version, go through the legacy conversion; version 3 values
// are taken as written. For example, type 120 becomes type 1 with extra 8 only below version 3.
TEST_F(LayoutFile, OldVersionsGoThroughTheLegacyConversion) {
    const struct {
        int version;  // -1: no "version" member
        int type, code, extra;
        int wantType, wantCode, wantExtra;
    } cases[] = {
        {2, 120, 4, 0, 1, 4, 8}, {3, 120, 4, 0, 120, 4, 0}, {-1, 120, 4, 0, 1, 4, 8},
        {1, 19, 2, 0, 33, 2, 1}, {2, 19, 6, 9, 33, 2, 9},   {3, 19, 6, 9, 19, 6, 9},
    };
    for (const auto& c : cases) {
        ordered_json doc = Document(c.version);
        if (c.version < 0) doc.erase("version");
        doc["keys"]["10"]["keyType"] = c.type;
        doc["keys"]["10"]["keyCode"] = c.code;
        doc["keys"]["10"]["keyExtra"] = c.extra;
        TTandemicLayout layout;
        ASSERT_EQ(Load(layout, doc.dump()), LayoutLoadResult::Loaded);
        EXPECT_EQ(layout.Items[10].keyType, c.wantType) << c.version << "/" << c.type;
        EXPECT_EQ(layout.Items[10].keyCode, c.wantCode) << c.version << "/" << c.type;
        EXPECT_EQ(layout.Items[10].keyExtra, c.wantExtra) << c.version << "/" << c.type;
    }
}

// A version-4 file returns NewerVersion with a single message, and the items and Modified stay as
// they were. The header is still read, so version, keySet and deviceType come from the file.
TEST_F(LayoutFile, NewerVersionIsReportedAndNotRead) {
    ordered_json doc = Document(4);
    doc["keySet"] = "Future";
    doc["deviceType"] = "Tandemic Glide";
    doc["keys"]["3"]["action"] = 5;

    TTandemicLayout layout;
    layout.Items[3].desc = "mine";
    layout.Modified = true;
    const auto itemsBefore = layout.Items;
    std::vector<std::string> messages;
    EXPECT_EQ(Load(layout, doc.dump(), &messages), LayoutLoadResult::NewerVersion);
    EXPECT_EQ(messages, std::vector<std::string>{"Can't Load File Version 4"});
    EXPECT_EQ(layout.Items, itemsBefore);
    EXPECT_TRUE(layout.Modified);
    EXPECT_EQ(layout.version, 4);
    EXPECT_EQ(layout.keySet, "Future");
    EXPECT_EQ(layout.deviceType, "Tandemic Glide");
}

// Each text is refused as Unreadable with no message, and nothing in the layout changes. That
// includes valid JSON with no "keys" object, and token pairs split by blanks. A form feed is not
// JSON whitespace, so it breaks the last text too.
TEST_F(LayoutFile, MalformedFilesAreLeftUnread) {
    const char* texts[] = {
        "",
        "not json at all",
        "{\"version\": 3, \"keys\": {",
        "[1, 2, 3]",
        "\"text\"",
        "{\"version\": 3, \"keySet\": \"X\"}",
        "{\"version\": 3, \"keySet\": \"X\", \"keys\": [1, 2]}",
        "{\"version\": 3, \"keySet\": \"X\", \"keys\": \"none\"}",
        // Blanks that separate tokens count: two numbers, a broken literal, a split key.
        "{\"version\": 3 4, \"keys\": {}}",
        "{\"version\": 3, \"keys\": {\"1\": {\"action\": tr ue}}}",
        "{\"version\": 3, \"keys\": {\"1\": {\"action\": 1 .5}}}",
        "{\"version\": 3, \"keys\"\f: {}}",
    };
    for (const char* text : texts) {
        TTandemicLayout layout;
        layout.keySet = "Mine";
        layout.Items[0].desc = "kept";
        std::vector<std::string> messages;
        EXPECT_EQ(Load(layout, text, &messages), LayoutLoadResult::Unreadable) << text;
        EXPECT_EQ(layout.keySet, "Mine") << text;
        EXPECT_EQ(layout.Items[0].desc, "kept") << text;
        EXPECT_TRUE(messages.empty());
    }
}

// Blanks inside strings survive both the compact dump (-1) and the indented one (4).
TEST_F(LayoutFile, BlanksInsideTextsAreKept) {
    ordered_json doc = Document(3);
    doc["keySet"] = "My  set";
    doc["keys"]["1"] = {{"desc", " two  spaces\tand a tab\n"},
                        {"strsetting1", "quote \" then  blanks \\"},
                        {"strsetting2", "{ \"not\": json }"}};
    for (const int indent : {-1, 4}) {
        TTandemicLayout layout;
        ASSERT_EQ(Load(layout, doc.dump(indent)), LayoutLoadResult::Loaded) << indent;
        EXPECT_EQ(layout.keySet, "My  set");
        EXPECT_EQ(layout.Items[1].desc, " two  spaces\tand a tab\n");
        EXPECT_EQ(layout.Items[1].strsetting1, "quote \" then  blanks \\");
        EXPECT_EQ(layout.Items[1].strsetting2, "{ \"not\": json }");
    }
}

// Wrong types are converted, not refused: "16" becomes 16, 12 becomes "12", 4.9 is truncated to 4
// and true becomes 1. An entry that is present replaces every field, so unnamed members become
// zero or empty. An entry that is not an object gives an all-zero item, with its position still
// taken from the index.
TEST_F(LayoutFile, MembersOfOtherTypesReadLeniently) {
    ordered_json doc = Document(3);
    doc["keys"]["1"] = {{"action", "16"}, {"desc", 12}, {"keyCode", 4.9}, {"intsetting1", true}};
    doc["keys"]["2"] = 7;  // present, but no members: zeros
    TTandemicLayout layout;
    layout.Items[2].desc = "old";
    ASSERT_EQ(Load(layout, doc.dump()), LayoutLoadResult::Loaded);
    EXPECT_EQ(layout.Items[1].action, 16);
    EXPECT_EQ(layout.Items[1].desc, "12");
    EXPECT_EQ(layout.Items[1].keyCode, 4);
    EXPECT_EQ(layout.Items[1].intsetting1, 1);
    EXPECT_EQ(layout.Items[1].strsetting1, "");
    EXPECT_EQ(layout.Items[2].desc, "");
    EXPECT_EQ(layout.Items[2].row, 2);
}

// Missing means the file is absent; the layout's fields stay untouched.
TEST_F(LayoutFile, MissingFileLeavesTheLayoutAlone) {
    TTandemicLayout layout;
    layout.keySet = "Mine";
    EXPECT_EQ(layout.LoadFromFile(file("nothing.tandemiclayout")), LayoutLoadResult::Missing);
    EXPECT_EQ(layout.keySet, "Mine");
}

// The first save fails because a file stands where its folder should be. The second fails because
// the target is a folder; its content survives. Exactly two entries remain afterward, so no
// temporary file is left behind.
TEST_F(LayoutFile, SaveFailureIsAResultAndLeavesTheOldFile) {
    temp.write("blocker", "a file where a folder should be");
    EXPECT_FALSE(TTandemicLayout().SaveToFile(file("blocker/x.tandemiclayout")));

    // A target that cannot be replaced (a folder of that name) keeps its content.
    temp.write("taken.tandemiclayout/inside", "x");
    EXPECT_FALSE(TTandemicLayout().SaveToFile(file("taken.tandemiclayout")));
    EXPECT_EQ(temp.read("taken.tandemiclayout/inside"), "x");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "no temporary file is left behind";
}

}  // namespace

// Each case edits every seventh item, so the packed store holds edited and default items together.
// Copying from a packed store leaves the source packed, while indexing unpacks it. Packed or not,
// the items compare equal to the snapshot taken before packing.
TEST(LayoutItems, PackedDefinitionsComeBackAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void(TTandemicLayoutItem&)> set;
    };
    const Case cases[] = {
        {"zero", [](TTandemicLayoutItem&) {}},
        {"small numbers",
         [](TTandemicLayoutItem& i) {
             i.action = kaMacro;
             i.keyType = 1;
             i.keyCode = 0x04;
             i.keyExtra = 2;
         }},
        {"extreme numbers",
         [](TTandemicLayoutItem& i) {
             i.intsetting1 = -1;
             i.intsetting2 = std::numeric_limits<int32_t>::min();
             i.intsetting3 = std::numeric_limits<int32_t>::max();
             i.intsetting4 = 300;
             // A key code of -129 and int32 extremes check that packing does not narrow or lose
             // numbers.
             i.keyCode = -129;
         }},
        {"texts",
         [](TTandemicLayoutItem& i) {
             i.desc = "Grüße \"quoted\"";
             i.strsetting1 = std::string(1000, 'x');
             // The length is given explicitly so that the embedded zero byte and "zero" stay in
             // the string.
             i.strsetting2 = std::string("with\0zero", 9);
             i.strsetting4 = "{left}";
         }},
    };
    for (const Case& c : cases) {
        TTandemicLayout layout;
        for (size_t k = 0; k < layout.Items.size(); k += 7) c.set(layout.Items[k]);
        const auto before = layout.Items;
        layout.Items.Pack();
        ASSERT_TRUE(layout.Items.IsPacked()) << c.what;
        // Any reach unpacks: a copy, a comparison, an item.
        const TLayoutItems copy = layout.Items;
        EXPECT_EQ(copy, before) << c.what;
        EXPECT_TRUE(layout.Items.IsPacked()) << c.what << ": copying leaves the source packed";
        // Indexing with operator[] unpacks the store, which the IsPacked check after it relies on.
        EXPECT_EQ(layout.Items[7], before[7]) << c.what;
        EXPECT_FALSE(layout.Items.IsPacked()) << c.what;
        EXPECT_EQ(layout.Items, before) << c.what;
        // Edits after unpacking stay.
        layout.Items[0].desc = "edited";
        EXPECT_EQ(layout.Items[0].desc, "edited") << c.what;
    }
}
