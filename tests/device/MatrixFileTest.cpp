/*
 * Checks the 792-byte key matrix: the table a fresh TTandemicMatrix holds, SetEntry and Reset, the
 * per-user file path, how CreateMatrixFile fills the file from a model's layouts, and the upload
 * command built from a serial-port entry. The table is 132 positions of three slots, each slot a
 * kind byte and a code byte, so a pair sits at position × 6 + slot × 2. Each test gets an empty
 * temporary home from the fixture. addUser builds the model's user layouts, and createFile saves
 * the file and reads it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ClassTandemic.h"
#include "MatrixUpload.h"
#include "TempFolder.h"
#include "UtilsUnit.h"
#include "classtandemicmatrix.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Every key of the layout sends its own pair, so a pair from the wrong layout or position shows.
std::unique_ptr<TTandemicLayout> layoutOnLayer(int32_t layer, int seed) {
    auto layout = std::make_unique<TTandemicLayout>();
    layout->name = "L" + std::to_string(seed);
    layout->Layer = layer;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        auto& item = layout->Items[static_cast<size_t>(i)];
        // Action 1 on every item, so no key of these layouts falls back to the Default layer
        // unless a test sets action 0 itself.
        item.action = 1;
        // Kinds run from 1 to 20 and are never 0; for seed 1, item 0 gets kind 2 and code 13, and
        // seeds 1 to 4 give each position a different kind in each layout.
        item.keyType = 1 + (i + seed) % 20;
        item.keyCode = (i * 7 + seed * 13) & 0xFF;
    }
    return layout;
}

uint8_t at(const std::string& bytes, size_t offset) {
    return static_cast<uint8_t>(bytes.at(offset));
}

struct Pair {
    int kind;
    int code;
    bool operator==(const Pair&) const = default;
};

Pair pairIn(const std::string& bytes, int position, int slot) {
    // Position 131, slot 2 lands at 131 × 6 + 2 × 2 = 790, the second-to-last byte of the 792.
    const size_t offset = static_cast<size_t>(position * 6 + slot * 2);
    return {at(bytes, offset), at(bytes, offset + 1)};
}

Pair pairOf(const TTandemicLayout& layout, int position) {
    const auto& item = layout.Items[static_cast<size_t>(position)];
    // Masked to the low byte because the file keeps one byte for each; a keyType of 0x105 is
    // expected as 0x05.
    return {item.keyType & 0xFF, item.keyCode & 0xFF};
}

struct MatrixFileTest : ::testing::Test {
    TempFolder home;
    TTandemic model;
    // Built from the same home that createFile reads ".tandemic3/matrix.dat" back from.
    std::string path = MatrixFilePath(home.path().string());

    TTandemicLayout& addUser(int32_t layer, int seed) {
        model.UserLayouts.push_back(layoutOnLayer(layer, seed));
        return *model.UserLayouts.back();
    }

    // EXPECT rather than ASSERT, so a failed save is reported and the test still goes on with
    // whatever file is read back.
    std::string createFile() {
        std::string error;
        EXPECT_TRUE(CreateMatrixFile(model, path, error));
        EXPECT_EQ(error, "");
        EXPECT_TRUE(std::filesystem::exists(path));
        return home.read(".tandemic3/matrix.dat");
    }
};

}  // namespace

TEST(TandemicMatrixTest, FreshMatrixIsTheDefaultTableByteForByte) {
    const TTandemicMatrix matrix;
    const std::string bytes = matrix.Bytes();
    // 132 positions × 3 slots × 2 bytes = 792.
    ASSERT_EQ(bytes.size(), 792u);
    struct Case {
        int position;
        Pair slots[3];
    };
    // A sample of positions; those with all three pairs 0/00 hold empty keys.
    const Case cases[] = {
        {0, {{1, 0x3A}, {1, 0x3A}, {1, 0x3A}}},
        {34, {{2, 0x04}, {1, 0x04}, {1, 0x04}}},
        {36, {{16, 0x01}, {1, 0x04}, {1, 0x04}}},
        {39, {{0, 0}, {0, 0}, {0, 0}}},
        {44, {{5, 0x02}, {5, 0x02}, {5, 0x02}}},
        {65, {{0, 0}, {0, 0}, {0, 0}}},
        {66, {{1, 0x40}, {1, 0x40}, {1, 0x40}}},
        {73, {{1, 0x1C}, {1, 0x1C}, {1, 0x4B}}},
        {109, {{23, 0x04}, {23, 0x04}, {23, 0x04}}},
        {111, {{20, 0x01}, {20, 0x01}, {1, 0x6B}}},
        {118, {{1, 0x2C}, {1, 0x27}, {1, 0x2C}}},
        {128, {{1, 0x84}, {1, 0x84}, {1, 0x84}}},
        {131, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(pairIn(bytes, c.position, slot), c.slots[slot])
                << "position " << c.position << " slot " << slot;
        }
    }
    // Every position of the table holds a key kind the device knows.
    for (int position = 0; position < 132; ++position) {
        for (int slot = 0; slot < 3; ++slot) {
            const int kind = pairIn(bytes, position, slot).kind;
            // Only kinds 0 to 5, 16, 19, 20 and 23 are accepted anywhere in the table.
            EXPECT_TRUE(kind <= 5 || kind == 16 || kind == 19 || kind == 20 || kind == 23)
                << position;
        }
    }
}

TEST(TandemicMatrixTest, FreshMatrixIsTheWholeDefaultTable) {
    // Positions 0..131, six per line, each the kind and code of slots 0, 1 and 2.
    const std::string expected =
        "013A013A013A013B013B013B013C013C013C013D013D013D013E013E013E013F013F013F"   // 0..5
        "012201220122011701170117010A010A010A010501050105013501350135012901290129"   // 6..11
        "012101210121011501150115010901090109011901190119012B012B012B013901390139"   // 12..17
        "012001200120010801080108010701070107010601060106050105010501050205020502"   // 18..23
        "011F011F011F011A011A011A011601160116011B011B011B020201020102020801080108"   // 24..29
        "011E011E011E011401140114010401040104011D011D011D020401040104020101010101"   // 30..35
        "100101040104100201050105130101720172000000000000030C030C030C130213021302"   // 36..41
        "030003000300030201020102050205020502140001570157140101560156015501550155"   // 42..47
        "016101610161015E015E015E015B015B015B015801580158012A012A012A100210011001"   // 48..53
        "016001600160015D015D015D015A015A015A016301630163014C014C014C100110021002"   // 54..59
        "015F015F015F015C015C015C015901590159016201620162100410041004000000000000"   // 60..65
        "014001400140014101410141014201420142014301430143014401440144014501450145"   // 66..71
        "012301230123011C011C014B010B012A014E011101630111012D012D012D012A012A012A"   // 72..77
        "01240124012401180124014A010D012101500110011E0110012F012F012F013001300130"   // 78..83
        "012501540125010C01250152010E012201510136011F01360134012E0134012801280128"   // 84..89
        "01260155012601120126014D010F0123014F013701200137022002200220028002800280"   // 90..95
        "012701270127011301560113013301570133013801580138024002400240021002100210"   // 96..101
        "100110011001100210021002130113011301000000000000030903090309013101310131"   // 102..107
        "030D030D030D170417041704016F016F016F14011401016B14001400016C170217021702"   // 108..113
        "014601460146015001500150014801480148014A014A014A012C0127012C100210011001"   // 114..119
        "015201520152015101510151014B014B014B014E014E014E0128014C014C100110021002"   // 120..125
        "014901490149014F014F014F018401840184014D014D014D100410041004000000000000";  // 126..131
    // Each position is 12 hex digits, three kind/code pairs, so each 72-digit line covers six
    // positions and the 22 lines cover all 132.
    EXPECT_EQ(BytesToHex(TTandemicMatrix().Bytes()), expected);
}

TEST(TandemicMatrixTest, SetEntryPlacesKindAndCodeAndResetRestores) {
    TTandemicMatrix matrix;
    // Position 131, slot 2 goes to bytes 790 and 791; position 0, slot 1 goes to bytes 2 and 3.
    matrix.SetEntry(131, 2, 0xAB, 0xCD);
    matrix.SetEntry(0, 1, 7, 8);
    const std::string bytes = matrix.Bytes();
    EXPECT_EQ(at(bytes, 790), 0xAB);
    EXPECT_EQ(at(bytes, 791), 0xCD);
    EXPECT_EQ(at(bytes, 2), 7);
    EXPECT_EQ(at(bytes, 3), 8);
    // Reset restores the whole default table, not only the two entries changed here.
    matrix.Reset();
    EXPECT_EQ(matrix.Bytes(), TTandemicMatrix().Bytes());
}

TEST(TandemicMatrixTest, PathIsInThePerUserFolder) {
    EXPECT_EQ(MatrixFilePath("/home/ann"), "/home/ann/.tandemic3/matrix.dat");
    // A trailing separator is not doubled.
    EXPECT_EQ(MatrixFilePath("/home/ann/"), "/home/ann/.tandemic3/matrix.dat");
}

TEST_F(MatrixFileTest, OnlyDefaultAssignedFillsAllThreeSlotsFromIt) {
    // With only a Default layout, slots 1 and 2 fall back to it, so every slot equals the Default
    // pair.
    const TTandemicLayout& base = addUser(kLayerDefault, 1);
    const std::string bytes = createFile();
    ASSERT_EQ(bytes.size(), 792u);
    for (int position = 0; position < 132; ++position) {
        for (int slot = 0; slot < 3; ++slot) {
            ASSERT_EQ(pairIn(bytes, position, slot), pairOf(base, position)) << position;
        }
    }
}

TEST_F(MatrixFileTest, SlotsAreDefaultYellowBlueWithDefaultFallbackAndEmptyKeys) {
    TTandemicLayout& base = addUser(kLayerDefault, 1);
    TTandemicLayout& blue = addUser(kLayerBlue, 2);
    TTandemicLayout& yellow = addUser(kLayerYellow, 3);
    // The Red layout is added so the checks below show it reaches none of the three slots.
    addUser(kLayerRed, 4);
    yellow.Items[5].action = 0;  // falls back to the Default key
    yellow.Items[6] = {};
    yellow.Items[6].action = 1;
    yellow.Items[6].keyType = 1;
    yellow.Items[6].keyCode = 0;  // an empty key: 0/00
    blue.Items[6] = yellow.Items[6];
    blue.Items[6].keyType = 2;  // a modifier without bits keeps its kind: 2/00
    blue.Items[7].keyType = 0x105;
    blue.Items[7].keyCode = 300;  // low bytes only
    base.Items[5].action = 0;     // a Default key with action 0 still gives its own pair
    const std::string bytes = createFile();

    // The four seeds give different pairs, so each slot shows which layout it came from: 0
    // Default, 1 Yellow, 2 Blue.
    for (int position : {0, 20, 66, 131}) {
        EXPECT_EQ(pairIn(bytes, position, 0), pairOf(base, position));
        EXPECT_EQ(pairIn(bytes, position, 1), pairOf(yellow, position));
        EXPECT_EQ(pairIn(bytes, position, 2), pairOf(blue, position));
    }
    EXPECT_EQ(pairIn(bytes, 5, 0), pairOf(base, 5));
    EXPECT_EQ(pairIn(bytes, 5, 1), pairOf(base, 5));
    // A kind 1 key with code 0 is written as 0/00, while the kind 2 key with code 0 below keeps
    // its kind.
    EXPECT_EQ(pairIn(bytes, 6, 1), (Pair{0, 0}));
    EXPECT_EQ(pairIn(bytes, 6, 2), (Pair{2, 0}));
    // 0x105 and 300 keep only their low bytes: 0x05 and 44.
    EXPECT_EQ(pairIn(bytes, 7, 2), (Pair{0x05, 300 & 0xFF}));
}

TEST_F(MatrixFileTest, UserLayoutsComeBeforePresetsAndEntriesPast131NeverReachTheFile) {
    // The preset on the Default layer is added first, yet slot 0 takes the user layout.
    model.PresetLayouts.push_back(layoutOnLayer(kLayerDefault, 9));
    const TTandemicLayout& user = addUser(kLayerDefault, 1);
    const std::string first = createFile();
    EXPECT_EQ(pairIn(first, 10, 0), pairOf(user, 10));

    // Every item from position 132 on is changed, and the file stays byte for byte the same, so
    // those items do not reach it.
    for (int i = 132; i < kLayoutItemCount; ++i) {
        model.UserLayouts.back()->Items[static_cast<size_t>(i)].keyCode ^= 0x55;
    }
    EXPECT_EQ(createFile(), first);
}

TEST_F(MatrixFileTest, SecondSaveReplacesTheWholeFile) {
    // A 5000-byte file of 'x' is already there; afterwards the file is exactly 792 bytes with no
    // run of eleven 'x', so the old content is truncated, not overwritten in place.
    home.write(".tandemic3/matrix.dat", std::string(5000, 'x'));
    addUser(kLayerDefault, 1);
    const std::string bytes = createFile();
    EXPECT_EQ(bytes.size(), 792u);
    EXPECT_EQ(bytes.find('x' + std::string(10, 'x')), std::string::npos);
}

TEST_F(MatrixFileTest, NoDefaultLayoutWritesNothingButTheFolder) {
    addUser(kLayerBlue, 2);
    std::string error;
    EXPECT_FALSE(CreateMatrixFile(model, path, error));
    EXPECT_EQ(error, "Cannot create matrix file.  A Default layer needs to be assigned");
    // The .tandemic3 folder is made even though the missing Default layer stops the file from
    // being written.
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".tandemic3"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MatrixFileTest, UnwritableFolderIsReportedNotThrown) {
    addUser(kLayerDefault, 1);
    // A plain file named blocked sits where the folder of the matrix file must be, so the write
    // fails with the system's "Not a directory" message, which comes back in error rather than as
    // an exception.
    home.write("blocked", "a file where the folder should be");
    const std::string blockedPath = (home.path() / "blocked" / "matrix.dat").string();
    std::string error;
    EXPECT_FALSE(CreateMatrixFile(model, blockedPath, error));
    EXPECT_EQ(error, "Cannot write the matrix file \"" + blockedPath + "\": Not a directory.");
}

TEST(MatrixUploadTest, PortIsTheEntryBeforeItsBracketTrimmed) {
    struct Case {
        std::string entry;
        std::string port;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0 (CP2102 USB to UART)", "/dev/ttyUSB0"},  // keeps its case
        {"  /dev/ttyS1\t", "/dev/ttyS1"},
        {"COM3 (\\Device\\Serial0)", "COM3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Spaces around the program are trimmed; the port is the entry up to its bracket with
        // white space trimmed, and an empty entry gives an empty port. The log line quotes the
        // program and the file but not the port.
        const auto command = MatrixUploadCommand(" /opt/up/uploadMatrix ", c.entry, "/h/m.dat");
        EXPECT_EQ(command.Program, "/opt/up/uploadMatrix");
        EXPECT_EQ(command.Arguments, (std::vector<std::string>{c.port, "/h/m.dat"})) << c.entry;
        EXPECT_EQ(command.LogLine, "\"/opt/up/uploadMatrix\" " + c.port + " \"/h/m.dat\"");
    }
    // SerialPortEntry builds the "path (description)" form that the port is cut back out of.
    EXPECT_EQ(SerialPortEntry("/dev/ttyUSB0", "CP2102"), "/dev/ttyUSB0 (CP2102)");
}
