/*
 * Tests the key-set manager. It lists sets as folders under a root, categories as folders inside a
 * set, and key pictures as PNG files in a category whose name ends in a hexadecimal code. It then
 * decodes those pictures either at load or when first drawn. Results are compared with the log
 * lines collected through OnLog and with the sorted set, category and image lists. Further cases
 * cover special-key slots chosen by file name, damaged or huge PNGs, decoding many pictures in one
 * call, and a listing made ahead of time that is taken over later with its log replayed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "PngFixtures.h"
#include "TempFolder.h"
#include "classtandemickeyset.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

// Each case gets a fresh temporary folder and a manager whose log lines go into log. Png writes a
// square PNG, size by size pixels in one colour, at a path below that folder. A failed ASSERT_TRUE
// inside Png returns only from Png, not from the whole test.
class KeySetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OnLog is set in SetUp, so every line from mgr, and from any manager that copies this
        // OnLog, lands in log.
        mgr.OnLog = [this](const std::string& line) { log.push_back(line); };
    }
    void Png(const std::string& relative, int size = 2, uint32_t rgba = 0x808080FF) {
        ASSERT_TRUE(test::WriteSolidPng(temp.path() / relative, size, size, rgba));
    }
    // Root ends with a slash, as do the folder paths in the expected log lines.
    std::string Root() const { return (temp.path() / "keysets").string() + "/"; }

    test::TempFolder temp;
    TTandemicKeySetMgr mgr;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(KeySetTest, LoadsSetsCategoriesAndImagesInSortedOrderWithTheirLogLines) {
    Png("keysets/Standard/Letters/b.0105.png", 3);
    Png("keysets/Standard/Letters/A.0104.png", 4);
    // The upper-case .PNG extension still counts.
    Png("keysets/Standard/Letters/upper.0106.PNG");
    Png("keysets/Standard/Letters/Bad.zz.png");  // not hexadecimal: skipped
    Png("keysets/Standard/Letters/NoCode.png");  // no code part: skipped
    // This is not a .png file, so it is left out of the png count below.
    temp.write("keysets/Standard/Letters/notes.txt", "not a picture");
    // The name has a .png extension but the content is not a PNG, so it is listed but logged as
    // not a PNG file and left without a picture.
    temp.write("keysets/Standard/Letters/broken.0109.png", "not a png");
    // A dangling link counts as a png and is listed, but its picture is reported not found.
    fs::create_symlink(temp.path() / "nowhere.png",
                       temp.path() / "keysets/Standard/Letters/gone.0108.png");
    Png("keysets/Standard/mods/Alt - Right.0240.png");
    // This image shares A's code in another category; both images are kept.
    Png("keysets/Standard/mods/Same as A.0104.png");
    Png("keysets/Standard/mods/deeper/Below.0107.png");  // below a category: not read
    fs::create_directories(temp.path() / "keysets/Standard/Empty");
    Png("keysets/Standard/Loose.0101.png");  // directly in a set: not read
    Png("keysets/Loose.0101.png");           // directly in the root: not read
    fs::create_directories(temp.path() / "keysets/Other");

    mgr.LoadKeySets((temp.path() / "keysets").string());  // a missing delimiter is added

    const std::string letters = Root() + "Standard/Letters/";
    // Letters holds seven pngs: b, A, upper, Bad, NoCode, broken and gone. Only five of them carry
    // a valid code and become images, so the count is taken before that filter. Keysets Found 2
    // includes Other, which has no categories and so logs no category lines. The folder deeper and
    // the loose files log nothing at all.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Keysets Found 2",
                       "loading category Empty",
                       " cat contains 0 pngs",
                       "loading category Letters",
                       " cat contains 7 pngs",
                       "file " + letters + "broken.0109.png not loaded: not a PNG file",
                       "file " + letters + "gone.0108.png not found",
                       "loading category mods",
                       " cat contains 2 pngs",
                   }));

    // Sets are sorted by name, so the empty Other comes before Standard.
    ASSERT_EQ(mgr.Sets.size(), 2u);
    EXPECT_EQ(mgr.Sets[0]->name, "Other");
    EXPECT_TRUE(mgr.Sets[0]->Categories.empty());
    const TTandemicKeySet& standard = *mgr.Sets[1];
    ASSERT_EQ(standard.Categories.size(), 3u);
    EXPECT_EQ(standard.Categories[0].name, "Empty");
    EXPECT_EQ(standard.Categories[2].name, "mods");

    const auto& images = standard.Categories[1].Images;
    std::vector<std::string> names;
    for (const TKeyImage& image : images) names.push_back(image.name);
    // Images are sorted by name, not by file order, and the undecodable broken and gone stay
    // listed.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "broken", "gone", "upper"}));
    EXPECT_EQ(images[0].Image.Width, 4);
    // The code 0104 is expected to give key type 1, key code 4, no extra and action 1.
    EXPECT_EQ(std::tie(images[0].keyType, images[0].keyCode, images[0].keyExtra, images[0].action),
              std::make_tuple(1, 4, 0, 1));
    EXPECT_EQ(images[1].Image.Width, 3);
    EXPECT_TRUE(images[2].Image.IsNull());  // kept, without a picture
    EXPECT_TRUE(images[3].Image.IsNull());
    EXPECT_FALSE(images[4].Image.IsNull());
    // Loading leaves both face pointers null.
    EXPECT_EQ(images[0].WhiteFace, nullptr);
    EXPECT_EQ(images[0].DarkFace, nullptr);

    const TKeyImage& alt = standard.Categories[2].Images[0];
    // The spaces and dash in the file name are kept in the image name as written.
    EXPECT_EQ(alt.name, "Alt - Right");
    EXPECT_EQ(alt.action, 12);
}

TEST_F(KeySetTest, FindKeyImageTakesTheFirstMatchAcrossCategories) {
    Png("keysets/Standard/A/First.0104.png", 2);
    Png("keysets/Standard/B/Second.0104.png", 3);
    Png("keysets/Standard/B/Extra.010402.png", 4);
    mgr.LoadKeySets(Root());

    // Set names match ignoring case, but not with an extra space; an empty name finds nothing.
    TTandemicKeySet* set = mgr.GetKeySet("STANDARD");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, mgr.GetKeySet("standard"));
    EXPECT_EQ(mgr.GetKeySet("Standard "), nullptr);
    EXPECT_EQ(mgr.GetKeySet(""), nullptr);

    // Categories are searched in order, so First in A wins over Second in B, which carries the
    // same code.
    const TKeyImage* first = set->FindKeyImage(0, 1, 4, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "First");
    ASSERT_NE(set->FindKeyImage(5, 1, 4, 2), nullptr);  // Kind is not compared
    EXPECT_EQ(set->FindKeyImage(5, 1, 4, 2)->name, "Extra");
    // With the same type but code 5, nothing matches.
    EXPECT_EQ(set->FindKeyImage(0, 1, 5, 0), nullptr);
    EXPECT_EQ(set->FindKeyImage(9999, 1, 4, 0), nullptr);  // no image has action 9999
    set->Categories[1].Images[1].action = 9999;            // "Second", after "Extra"
    ASSERT_NE(set->FindKeyImage(9999, 0, 0, 0), nullptr);
    EXPECT_EQ(set->FindKeyImage(9999, 0, 0, 0)->name, "Second");
}

TEST_F(KeySetTest, AMissingFolderGivesNoSetsAndUnsetLogIsHarmless) {
    mgr.LoadKeySets((temp.path() / "none").string());
    EXPECT_EQ(log, std::vector<std::string>{"Keysets Found 0"});
    EXPECT_TRUE(mgr.Sets.empty());

    // This manager never sets OnLog, so loading must work without a log callback.
    TTandemicKeySetMgr silent;
    Png("keysets/S/C/K.0104.png");
    silent.LoadKeySets(Root());
    ASSERT_EQ(silent.Sets.size(), 1u);
    EXPECT_EQ(silent.Sets[0]->Categories[0].Images.size(), 1u);
}

TEST(SpecialKeys, TheNumberAfterTheLastDotChoosesTheSlot) {
    struct Case {
        const char* file;
        int slot;  // -1: ignored
    };
    // The slot is the number after the last dot of the name before the extension. 31 and -1 are
    // ignored. A name with no number there, such as 12.png, or with a malformed one, such as abc
    // or 3x, goes to slot 0.
    const Case cases[] = {
        {"Mouse mode.12.png", 12}, {"12.png", 0},       {"Big.31.png", -1},
        {"Negative.-1.png", -1},   {"Word.abc.png", 0}, {"Upper.5.PNG", 5},
        {"a.b.30.png", 30},        {"Zero.0.png", 0},   {"Mixed.3x.png", 0},
    };
    for (const Case& c : cases) {
        test::TempFolder temp;
        ASSERT_TRUE(test::WriteSolidPng(temp.path() / c.file, 5, 5, 0xFFFFFFFF));
        TTandemicKeySetMgr mgr;
        mgr.LoadSpecialKeys(temp.path().string());
        for (int n = 0; n < kSpecialKeyCount; ++n) {
            // Exactly one slot, c.slot, ends up with a picture; when the slot is -1, none does.
            EXPECT_EQ(mgr.SpecialKeys[n].Image.IsNull(), n != c.slot) << c.file << " slot " << n;
        }
    }
}

TEST(SpecialKeys, ALaterFileReplacesAnEarlierOneUnlessItIsUnreadable) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "a.3.png", 1, 1, 0xFFFFFFFF));
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "b.3.png", 2, 2, 0xFFFFFFFF));
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "c.4.png", 3, 3, 0xFFFFFFFF));
    temp.write("d.4.png", "broken");
    TTandemicKeySetMgr mgr;
    // The folder is given with a trailing slash here and without one above; both forms are
    // accepted.
    mgr.LoadSpecialKeys(temp.path().string() + "/");
    // b.3 comes after a.3, so its 2-pixel picture takes slot 3. d.4 does not decode, so c.4 keeps
    // slot 4.
    EXPECT_EQ(mgr.SpecialKeys[3].Image.Width, 2);
    EXPECT_EQ(mgr.SpecialKeys[4].Image.Width, 3);
}

TEST_F(KeySetTest, DamagedPicturesAreRefusedWithALogLineAndDoNotSlowTheStart) {
    // A set as shipped: caps of 32 x 32 pixels, and the special-key pictures.
    for (int i = 0; i < 40; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "keysets/Standard/Letters/K%02d.01%02X.png", i, i);
        Png(name, 32, 0x404040FF);
    }
    for (int n = 0; n < 8; ++n) Png("specialkeys/Special." + std::to_string(n) + ".png", 32);
    // Each run loads into a fresh manager that shares the fixture's log. It times listing plus
    // decoding of both folders on steady_clock, which wall-clock changes cannot move.
    const auto load = [this] {
        TTandemicKeySetMgr fresh;
        fresh.OnLog = mgr.OnLog;
        const auto start = std::chrono::steady_clock::now();
        fresh.LoadKeySets(Root());
        fresh.LoadSpecialKeys((temp.path() / "specialkeys").string());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return std::make_pair(took.count(), std::move(fresh));
    };
    // This is the baseline: 40 sound caps and 8 sound special keys.
    const double sound = load().first;

    // Five caps and a special key whose text chunk claims 2 GB, and pictures of 8000 x 8000.
    const fs::path data = TANDEMIC_MODEL_TEST_DATA;
    const std::vector<std::string> damaged = {
        "keysets/Standard/Letters/T1.0150.png", "keysets/Standard/Letters/T2.0151.png",
        "keysets/Standard/Letters/T3.0152.png", "keysets/Standard/Letters/T4.0153.png",
        "keysets/Standard/Letters/T5.0154.png", "specialkeys/Text.13.png",
    };
    for (const std::string& file : damaged) {
        fs::copy_file(data / "png-text-chunk-2gb.png", temp.path() / file);
    }
    fs::copy_file(data / "png-8000x8000.png",
                  temp.path() / "keysets/Standard/Letters/Big.0160.png");
    fs::copy_file(data / "png-8000x8000.png", temp.path() / "specialkeys/Big.14.png");
    log.clear();
    // The second run covers the same tree plus the five damaged caps, the damaged special key and
    // the two oversized pictures.
    auto [withDamage, loaded] = load();

    // The damaged files may add at most one second over the baseline.
    EXPECT_LT(withDamage - sound, 1.0) << "seconds more than the sound start's " << sound;
    // Returns the reason after "not loaded: " from the first log line about the file, or a marker
    // when no such line exists.
    const auto logged = [this](const std::string& file) {
        const std::string head = "file " + (temp.path() / file).string() + " not loaded: ";
        for (const std::string& line : log) {
            if (line.rfind(head, 0) == 0) return line.substr(head.size());
        }
        return std::string("(no log line)");
    };
    for (const std::string& file : damaged) {
        // Each damaged file gets its own log line carrying the decoder's reason.
        EXPECT_NE(logged(file).find("chunk data is too large"), std::string::npos) << logged(file);
    }
    for (const char* file : {"keysets/Standard/Letters/Big.0160.png", "specialkeys/Big.14.png"}) {
        EXPECT_NE(logged(file).find("exceeds user limit"), std::string::npos) << logged(file);
    }
    // The refused caps stay listed (and assignable), without a picture; the rest is loaded.
    const auto& images = loaded.Sets.at(0)->Categories.at(0).Images;
    // 40 sound caps, 5 damaged ones and 1 oversized one make 46 listed images.
    ASSERT_EQ(images.size(), 46u);
    for (const TKeyImage& image : images) {
        // The sound caps are all named K.., so a leading T singles out the damaged ones; only they
        // and Big lack a picture.
        EXPECT_EQ(image.Image.IsNull(), image.name == "Big" || image.name[0] == 'T') << image.name;
    }
    // Special slots 13 and 14 are refused, while slot 7, the last sound special key, is loaded.
    EXPECT_TRUE(loaded.SpecialKeys[13].Image.IsNull());
    EXPECT_TRUE(loaded.SpecialKeys[14].Image.IsNull());
    EXPECT_FALSE(loaded.SpecialKeys[7].Image.IsNull());
}

TEST_F(KeySetTest, DecodingWhenDrawnGivesThePicturesAndLogLinesOfDecodingAtLoad) {
    Png("keysets/Standard/Letters/A.0104.png", 4);
    Png("keysets/Standard/Letters/b.0105.png", 3);
    temp.write("keysets/Standard/Letters/broken.0109.png", "not a png");
    Png("keysets/Standard/Letters/gone.0108.png");
    Png("specialkeys/a.3.png", 1);
    Png("specialkeys/b.3.png", 2);  // a later file replaces an earlier one...
    Png("specialkeys/c.4.png", 3);
    temp.write("specialkeys/d.4.png", "broken");  // ...unless it is unreadable
    // DecodeWhenDrawn is set before loading, so listing only records each picture's files and
    // decodes nothing until Picture is asked.
    mgr.DecodeWhenDrawn = true;
    mgr.LoadKeySets(Root());
    mgr.LoadSpecialKeys((temp.path() / "specialkeys").string());
    EXPECT_EQ(log, (std::vector<std::string>{"Keysets Found 1", "loading category Letters",
                                             " cat contains 4 pngs"}))
        << "listing decodes nothing";
    auto& images = mgr.Sets.at(0)->Categories.at(0).Images;
    ASSERT_EQ(images.size(), 4u);
    for (const TKeyImage& image : images) EXPECT_TRUE(image.Image.IsNull()) << image.name;
    // The file is removed after listing, so the deferred decode finds it gone and logs "not
    // found", as a load-time decode would.
    fs::remove(temp.path() / "keysets/Standard/Letters/gone.0108.png");

    log.clear();
    const std::string letters = Root() + "Standard/Letters/";
    struct Case {
        size_t index;
        int width;  // 0: no picture
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {0, 4, {}},
        {1, 3, {}},
        {2, 0, {"file " + letters + "broken.0109.png not loaded: not a PNG file"}},
        {3, 0, {"file " + letters + "gone.0108.png not found"}},
    };
    for (const Case& c : cases) {
        // Asked twice: decoded (and logged) once.
        for (int round = 0; round < 2; ++round) {
            log.clear();
            // Picture decodes on the first request and returns a reference to the image's own
            // stored picture, as the address check shows. The second round must log nothing.
            const RgbaImage& picture = mgr.Picture(images[c.index]);
            EXPECT_EQ(picture.Width, c.width) << images[c.index].name;
            EXPECT_EQ(&picture, &images[c.index].Image);
            EXPECT_EQ(log, round == 0 ? c.logged : std::vector<std::string>{})
                << images[c.index].name << " round " << round;
        }
    }
    // Deferred special keys end up as at load time: slot 3 gets the later b.3, and slot 4 gets c.4
    // because d.4 fails. Slot 5 has no file and stays empty.
    EXPECT_EQ(mgr.Picture(mgr.SpecialKeys[3]).Width, 2);
    EXPECT_EQ(mgr.Picture(mgr.SpecialKeys[4]).Width, 3);
    EXPECT_TRUE(mgr.Picture(mgr.SpecialKeys[5]).IsNull());
}

TEST_F(KeySetTest, DecodingSeveralAtOnceEndsAsAskingForEachInTurn) {
    // Enough pictures for several threads, each with its own width to tell them apart.
    for (int n = 1; n <= 24; ++n) {
        char name[64];
        // The codes run from 0101 to 0118 in hexadecimal, and the widths from 1 to 24, so each
        // picture is told apart by its width.
        std::snprintf(name, sizeof name, "keysets/Standard/Letters/k%02d.%04x.png", n, 0x100 + n);
        Png(name, n);
    }
    temp.write("keysets/Standard/Letters/k25.0200.png", "not a png");
    Png("keysets/Standard/Letters/k26.0201.png");
    Png("specialkeys/a.3.png", 1);
    Png("specialkeys/b.3.png", 2);
    temp.write("specialkeys/d.4.png", "broken");

    TTandemicKeySetMgr inTurn;
    std::vector<std::string> inTurnLog;
    inTurn.OnLog = [&inTurnLog](const std::string& line) { inTurnLog.push_back(line); };
    // Both managers list the same tree with decoding deferred. inTurn is the reference and is
    // asked for one Picture at a time.
    for (TTandemicKeySetMgr* m : {&mgr, &inTurn}) {
        m->DecodeWhenDrawn = true;
        m->LoadKeySets(Root());
        m->LoadSpecialKeys((temp.path() / "specialkeys").string());
    }
    // The file is removed after listing, so k26 is missing at decode time in both managers.
    fs::remove(temp.path() / "keysets/Standard/Letters/k26.0201.png");
    log.clear();
    inTurnLog.clear();

    // Out of file order, one twice, one left out, one already decoded, and none at all.
    const auto asked = [](TTandemicKeySetMgr& m) {
        auto& images = m.Sets.at(0)->Categories.at(0).Images;
        std::vector<TKeyPicture*> pictures;
        for (size_t i : {25u, 24u, 3u, 0u}) pictures.push_back(&images.at(i));
        pictures.push_back(&m.SpecialKeys[4]);
        pictures.push_back(&images.at(24));
        pictures.push_back(nullptr);
        pictures.push_back(&m.SpecialKeys[3]);
        pictures.push_back(&images.at(7));  // decoded before
        for (size_t i = 8; i < 24; ++i) pictures.push_back(&images.at(i));
        return pictures;
    };
    // k08 is decoded in both managers and the logs are cleared, so its decoding leaves no line in
    // what is compared.
    mgr.Picture(mgr.Sets.at(0)->Categories.at(0).Images.at(7));
    inTurn.Picture(inTurn.Sets.at(0)->Categories.at(0).Images.at(7));
    log.clear();
    inTurnLog.clear();

    // DecodePictures takes the whole list in one call, nulls included; the reference loop skips
    // the nulls itself.
    mgr.DecodePictures(asked(mgr));
    for (TKeyPicture* picture : asked(inTurn)) {
        if (picture != nullptr) inTurn.Picture(*picture);
    }
    // The vectors must match in content and order, so a batch decode must log as the same requests
    // made one at a time would.
    EXPECT_EQ(log, inTurnLog);
    EXPECT_EQ(log.size(), 3u);  // the broken and the missing key, the broken special key
    const auto widths = [](TTandemicKeySetMgr& m) {
        std::vector<int> w;
        for (const TKeyImage& image : m.Sets.at(0)->Categories.at(0).Images) {
            // -1 marks a picture whose files are still waiting to decode; otherwise the entry is
            // its width.
            w.push_back(image.PendingFiles.empty() ? image.Image.Width : -1);
        }
        for (const TSpecialKeyImage& special : m.SpecialKeys) {
            w.push_back(special.PendingFiles.empty() ? special.Image.Width : -1);
        }
        return w;
    };
    EXPECT_EQ(widths(mgr), widths(inTurn));
    EXPECT_EQ(widths(mgr)[2], -1) << "a picture not asked for stays to decode";
    EXPECT_EQ(widths(mgr)[23], 24);
    EXPECT_EQ(widths(mgr)[26 + 3], 2) << "the last special-key file that decodes wins";
}

// A start lists the key sets on another thread; the window takes that listing only for its own
// folders, and its log reads as if the listing had been done at the taking.
TEST_F(KeySetTest, AReadAheadIsTakenWithWhatItLoggedAndOnlyForItsFolders) {
    Png("keysets/Standard/Letters/A.0104.png", 4);
    temp.write("keysets/Standard/Letters/broken.0109.png", "not a png");
    Png("keysets/Standard/mods/Alt - Right.0240.png");
    Png("specialkeys/a.3.png", 2);
    const std::string specialKeys = (temp.path() / "specialkeys").string() + "/";

    // Summarises a manager as set/category/image with the number of files each image still has to
    // decode, plus that number for special slot 3.
    const auto listed = [](TTandemicKeySetMgr& m) {
        std::vector<std::string> facts;
        for (const auto& set : m.Sets) {
            for (const TTandemicKeySetCategory& category : set->Categories) {
                for (const TKeyImage& image : category.Images) {
                    facts.push_back(set->name + "/" + category.name + "/" + image.name + " " +
                                    std::to_string(image.PendingFiles.size()));
                }
            }
        }
        facts.push_back("special 3: " + std::to_string(m.SpecialKeys[3].PendingFiles.size()));
        return facts;
    };
    // This is the reference listing, done directly and logging through the fixture.
    const std::unique_ptr<TTandemicKeySetMgr> direct = ListKeySets(Root(), specialKeys, mgr.OnLog);
    const std::vector<std::string> directLog = log;
    // Five lines: the set count, then a category line and a count line for each of Letters and
    // mods. The broken file logs nothing yet, because listing decodes nothing.
    ASSERT_EQ(directLog.size(), 5u);

    // IsFor must match the key-set folder and the special-key folder, each in its own place.
    TKeySetsReadAhead ahead(Root(), specialKeys);
    EXPECT_FALSE(ahead.IsFor(Root(), Root()));
    EXPECT_FALSE(ahead.IsFor(specialKeys, specialKeys));
    ASSERT_TRUE(ahead.IsFor(Root(), specialKeys));
    log = {"before the taking"};
    // Take hands over the listed manager and replays its log lines through the given OnLog, after
    // the lines already there.
    const std::unique_ptr<TTandemicKeySetMgr> taken = ahead.Take(mgr.OnLog);
    std::vector<std::string> expectedLog{"before the taking"};
    expectedLog.insert(expectedLog.end(), directLog.begin(), directLog.end());
    EXPECT_EQ(log, expectedLog);
    EXPECT_EQ(listed(*taken), listed(*direct));
    // A manager listed ahead of time defers decoding.
    EXPECT_TRUE(taken->DecodeWhenDrawn);

    // The taken manager logs where the taker said, when a picture is first drawn.
    log.clear();
    auto& letters = taken->Sets.at(0)->Categories.at(0).Images;
    // The broken file was not logged during the replay; it is logged only now, when it is drawn,
    // through the taker's OnLog.
    EXPECT_EQ(taken->Picture(letters.at(0)).Width, 4);
    EXPECT_TRUE(taken->Picture(letters.at(1)).IsNull());
    EXPECT_EQ(log, (std::vector<std::string>{"file " + Root() +
                                             "Standard/Letters/broken.0109.png not loaded: "
                                             "not a PNG file"}));
}
