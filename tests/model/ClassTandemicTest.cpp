/*
 * Tests TTandemic's layout registry, device loading and layer assignment against real files in a
 * temporary folder, with a fake main window standing in for the host. The Registry fixture points
 * the model's data root and the host's product folder into a TempFolder, and collects log lines
 * and key-table rebuild counts. Each test writes layout, device or layer files, calls LoadLayouts,
 * LoadDevice or LoadLayerAssignment, then checks the lists, the files on disk and the host calls.
 * Several tests run the same steps with and without lazy reading or read-ahead and require
 * identical outcomes. The Layers fixture loads a fixed set of presets and user layouts first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "ClassTandemic.h"
#include "TempFolder.h"

using namespace tandemic;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// Product name used three ways: as the device type written into layouts, as the folder name under
// data/layouts and the user folder, and as the layer file's base name. The first test shows device
// types are matched exactly, since "tandemic crest" is not listed.
constexpr const char* kCrest = "Tandemic Crest";

// Records what the model asks of the main window, and whether the loading flag was set then.
class FakeHost : public IModelHost {
public:
    // Only a reference is kept, so the model must outlive the host. Registry declares model before
    // host, which makes model exist when host(model) runs.
    explicit FakeHost(const TTandemic& model) : model_(model) {}

    // Answers DeviceType(); only layouts whose deviceType equals this string are listed.
    std::string deviceType = kCrest;
    // Registry sets this with a trailing slash, so tests can append a file name to it directly.
    std::string productFolder;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> tabs;
    // Runs inside RedrawLayout, so a test can act or throw in the middle of LoadDevice's refresh.
    std::function<void()> duringRedraw;

    std::string DeviceType() const override { return deviceType; }
    std::string ProductLayoutsFolder() const override { return productFolder; }
    void ClearLayoutsTree() override { Record("ClearLayoutsTree"); }
    void FillLayoutsTree() override { Record("FillLayoutsTree"); }
    void FillAssignmentsTree() override { Record("FillAssignmentsTree"); }
    void SetViewTabs(const std::vector<std::string>& names) override {
        tabs = names;
        Record("SetViewTabs");
    }
    void ViewTabChanged() override { Record("ViewTabChanged"); }
    void SetLayoutEditable(bool editable) override {
        Record(editable ? "SetLayoutEditable(true)" : "SetLayoutEditable(false)");
    }
    void ScrollLayoutsTree() override { Record("ScrollLayoutsTree"); }
    void RedrawLayout() override {
        Record("RedrawLayout");
        if (duringRedraw) duringRedraw();
    }
    void RepaintLayoutsTree() override { Record("RepaintLayoutsTree"); }
    // Not recorded in calls; tests compare these texts, e.g. "Can't Load File Version 9",
    // separately.
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Each save is kept as a pair of whether it succeeded and the error number. A success is
    // expected as {true, 0}.
    void LayerFileSaved(bool saved, int error) override {
        layerFileSaves.emplace_back(saved, error);
    }
    std::vector<std::pair<bool, int>> layerFileSaves;

private:
    void Record(const std::string& call) {
        // Reads the flag at call time, not when the host was built.
        calls.push_back(call + (model_.Loading ? " [loading]" : ""));
    }
    const TTandemic& model_;
};

// Base fixture: every test starts with an empty temporary tree, a model wired to the fake host and
// capturing callbacks, and no layouts loaded.
class Registry : public ::testing::Test {
protected:
    // The constructor body runs after temp, model and host are all built, so temp.path() is ready
    // here.
    Registry() : host(model) {
        model.RootPath = (temp.path() / "data").string();  // no trailing delimiter: one is added
        // The product folder is the user layouts folder, "user/<product>/". The layer file also
        // lives there, as "<product>.json".
        host.productFolder = (temp.path() / "user" / kCrest).string() + "/";
        model.Host = &host;
        // Lines are captured verbatim; several tests compare the exact text, or the number of
        // lines, after a load.
        model.OnLog = [this](const std::string& line) { log.push_back(line); };
        // Counts builder calls; LoadLayouts is expected to trigger one, and SaveLayout another.
        model.OnRebuildKeyTable = [this](TTandemic&) { ++rebuilds; };
    }

    // Where the presets of the product are expected: "<root>/layouts/<product>/", with the
    // trailing slash for appending names.
    std::string presetDir() const { return (temp.path() / "data/layouts" / kCrest).string() + "/"; }
    std::string userDir() const { return host.productFolder; }

    // Writes a layout file; action 1 with keyCode 4 on item 0 tells it apart.
    static void WriteLayout(const std::string& folder, const std::string& name,
                            const std::string& deviceType = kCrest, int marker = 4) {
        // The layout is built in memory and saved, so the file has the same format the model
        // writes itself.
        TTandemicLayout layout;
        layout.name = name;
        layout.keySet = "Standard";
        layout.deviceType = deviceType;
        layout.Items[0].action = kaKey;
        layout.Items[0].keyCode = marker;
        // Item 5 carries settings beyond action and keyCode, so tests can check they survive
        // copies, clones, layers and reloads.
        layout.Items[5].intsetting2 = -3;
        layout.Items[5].strsetting1 = "macro";
        // An ASSERT in a void helper returns only from the helper; the calling test goes on
        // running.
        ASSERT_TRUE(layout.SaveToFile(folder + name + ".tandemiclayout"));
    }

    // Presets come first, then user layouts, as ListLayoutNames reports them.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        model.ListLayoutNames(names);
        return names;
    }

    static bool Exists(const std::string& path) {
        std::error_code ec;  // a name too long for the folder does not exist there
        // The error_code overload reports false instead of throwing on paths the file system
        // rejects.
        return fs::exists(path, ec);
    }

    // Declared first so the folder exists before, and outlives, the model and the host that point
    // into it.
    test::TempFolder temp;
    TTandemic model;
    FakeHost host;
    std::vector<std::string> log;
    int rebuilds = 0;
};

// Presets and user layouts of other products, a wrong-case extension and a non-layout file are all
// left out.
TEST_F(Registry, LoadsPresetsThenUserLayoutsOfTheCurrentProductOnly) {
    WriteLayout(presetDir(), "QWERTY");
    WriteLayout(presetDir(), "azerty");
    WriteLayout(presetDir(), "Glide only", "Tandemic Glide");
    WriteLayout(presetDir(), "Lower case product", "tandemic crest");
    WriteLayout(userDir(), "Mine");
    WriteLayout(userDir(), "Other", "Tandemic Glide");
    temp.write("user/Tandemic Crest/Shouted.TANDEMICLAYOUT", "{}");  // extension is exact
    temp.write("user/Tandemic Crest/notes.txt", "");

    model.LoadLayouts();
    // azerty comes before QWERTY, so the expected order ignores letter case.
    EXPECT_THAT(Names(), ElementsAre("azerty", "QWERTY", "Mine"));
    EXPECT_TRUE(model.PresetLayouts[0]->IsPreset);
    EXPECT_FALSE(model.UserLayouts[0]->IsPreset);
    EXPECT_EQ(model.UserLayouts[0]->Items[5].strsetting1, "macro");
    // One load rebuilds the key table once.
    EXPECT_EQ(rebuilds, 1);

    // A reload replaces both lists.
    fs::remove(presetDir() + "azerty.tandemiclayout");
    // A reload rebuilds both lists from the disk rather than adding to them, so the removed preset
    // is gone.
    model.LoadLayouts();
    EXPECT_THAT(Names(), ElementsAre("QWERTY", "Mine"));
}

// A read-ahead reads a folder before the load. The load must consume it and reset the pointer, and
// must not reuse it for a later load or for a different folder.
TEST_F(Registry, AFolderReadAheadIsTakenOnceAndOnlyForItsFolder) {
    WriteLayout(userDir(), "Mine");
    // The Glide layout is read by the read-ahead but still filtered by product at the load.
    WriteLayout(userDir(), "Other", "Tandemic Glide");  // read, then dropped as another product's
    // Invalid JSON: the file is not listed, and one log line names its full path.
    temp.write("user/Tandemic Crest/Torn.tandemiclayout", "{\"version\": 3, \"keys\": {");
    model.UserFolderReadAhead = std::make_unique<TLayoutFolderReadAhead>(userDir());
    model.LoadLayouts();
    // Consumed by the load, whether it was used or not.
    EXPECT_EQ(model.UserFolderReadAhead, nullptr);
    EXPECT_THAT(Names(), ElementsAre("Mine"));
    EXPECT_EQ(model.UserLayouts[0]->Items[5].strsetting1, "macro");
    EXPECT_THAT(log, ElementsAre("layout file not readable: " + userDir() + "Torn.tandemiclayout"));

    // A later load reads the folder as it is then.
    WriteLayout(userDir(), "Added");
    // The pointer is empty now, so this load reads the folder directly and sees the new file.
    model.LoadLayouts();
    EXPECT_THAT(Names(), ElementsAre("Added", "Mine"));

    // A read of another folder is not used, and not kept for a later load either.
    const std::string elsewhere = (temp.path() / "elsewhere").string() + "/";
    WriteLayout(elsewhere, "Stranger");
    // Its folder differs from the user folder, so the load discards it unused; Stranger never
    // appears.
    model.UserFolderReadAhead = std::make_unique<TLayoutFolderReadAhead>(elsewhere);
    model.LoadLayouts();
    EXPECT_EQ(model.UserFolderReadAhead, nullptr);
    EXPECT_THAT(Names(), ElementsAre("Added", "Mine"));

    // The presets alike: taken for their own folder only, never the user's layouts as presets.
    WriteLayout(presetDir(), "QWERTY");
    // Whatever folder the preset read-ahead was made for, only the real preset folder's QWERTY
    // ends up as a preset. The user layouts stay user layouts.
    for (const std::string& folder : {presetDir(), userDir(), elsewhere}) {
        model.PresetFolderReadAhead = std::make_unique<TLayoutFolderReadAhead>(folder);
        model.LoadLayouts();
        EXPECT_EQ(model.PresetFolderReadAhead, nullptr) << folder;
        EXPECT_THAT(Names(), ElementsAre("QWERTY", "Added", "Mine")) << folder;
        ASSERT_EQ(model.PresetLayouts.size(), 1u) << folder;
        EXPECT_TRUE(model.PresetLayouts[0]->IsPreset) << folder;
    }
}

// Device descriptions can also be read ahead. Any log lines from that reading are held back and
// sent at the load that uses them.
TEST_F(Registry, ADeviceReadAheadIsTakenWithWhatItLoggedAndOnlyForItsProduct) {
    // A region off its view's picture is emptied, with a line in the log.
    temp.write("data/devices/Crest/device.json",
               R"({"version":1,"views":[{"name":"Top","image":"top.png",
                                         "regions":[{"x":5000,"y":10,"r":5}]}]})");
    // A second product's device, used to make a read-ahead whose name does not match.
    temp.write("data/devices/Glide/device.json",
               R"({"version":1,"views":[{"name":"Side","image":"side.png","regions":[]}]})");
    const std::string offThePicture =
        "device Crest, view \"Top\": regions off the 4096 x 4096 picture left empty: 0";

    // What the reading logged is told once, at the load that takes it, in the load's order.
    model.DeviceReadAhead = std::make_unique<TDeviceReadAhead>(model.RootPath, "Crest");
    // Pushed after the read-ahead was made but before the load. The device's line must come after
    // it, proving it was held until LoadDevice.
    log.push_back("before the load");
    model.LoadDevice("Crest");
    EXPECT_EQ(model.DeviceReadAhead, nullptr);
    ASSERT_NE(model.Device, nullptr);
    EXPECT_EQ(model.Device->Name, "Crest");
    ASSERT_EQ(model.Device->Views.size(), 1u);
    // The region at x 5000 lies outside the picture, so its r is reset to 0.
    EXPECT_EQ(model.Device->Views[0]->Regions[0].r, 0);
    EXPECT_THAT(log, ElementsAre("before the load", offThePicture));
    // The loaded description logs through the model from then on.
    ASSERT_TRUE(model.Device->OnLog);
    model.Device->OnLog("later");
    EXPECT_EQ(log.back(), "later");

    // A read of another product, or of another data folder, is not used, and not kept.
    const std::string elsewhere = (temp.path() / "elsewhere").string();
    // A mismatched product name or root makes LoadDevice drop the read-ahead and read Crest from
    // disk. The out-of-picture line is then logged once by that fresh read.
    for (const auto& [root, name] : {std::pair{model.RootPath, std::string("Glide")},
                                     std::pair{elsewhere, std::string("Crest")}}) {
        model.DeviceReadAhead = std::make_unique<TDeviceReadAhead>(root, name);
        log.clear();
        model.LoadDevice("Crest");
        EXPECT_EQ(model.DeviceReadAhead, nullptr) << root << " " << name;
        ASSERT_EQ(model.Device->Views.size(), 1u) << root << " " << name;
        EXPECT_EQ(model.Device->Views[0]->Name, "Top") << root << " " << name;
        EXPECT_THAT(log, ElementsAre(offThePicture)) << root << " " << name;
    }
}

// Listing reads only each file's top. Full definitions are read per layout on first access to
// Items, and the result must equal an ordinary full load.
TEST_F(Registry, ListedLayoutsAreReadWhenTheirDefinitionsAreFirstReached) {
    for (const char* name : {"One", "Two", "Three"}) WriteLayout(userDir(), name);
    // A tiny file holding only key 0, read whole at listing time and kept packed instead of parsed
    // into Items.
    temp.write("user/Tandemic Crest/Small.tandemiclayout",
               R"({"version": 3, "keySet": "Mini", "keys": {"0": {"action": 1, "keyCode": 9}}})");
    model.LoadLayouts();
    ASSERT_THAT(Names(), ElementsAre("One", "Small", "Three", "Two"));
    // What the list shows is there; the definitions of a written layout are not read yet, those
    // of a file small enough to be read whole wait packed.
    for (const auto& layout : model.UserLayouts) {
        // The layouts written by WriteLayout are large files and stay unread; only Small is not.
        EXPECT_EQ(layout->Items.IsUnread(), layout->name != "Small") << layout->name;
        EXPECT_EQ(layout->keySet, layout->name == "Small" ? "Mini" : "Standard");
        EXPECT_EQ(layout->deviceType, kCrest);
        // The header fields are available before the definitions are read. version reports
        // kLayoutFileVersion either way.
        EXPECT_EQ(layout->version, kLayoutFileVersion);
    }
    EXPECT_TRUE(model.FindLayout("Small")->Items.IsPacked());
    TTandemicLayout fresh;
    ASSERT_EQ(fresh.LoadFromFile(userDir() + "Two.tandemiclayout"), LayoutLoadResult::Loaded);
    TTandemicLayout& two = *model.FindLayout("Two");
    // Comparing Items reaches the definitions, which reads "Two" from its file.
    EXPECT_EQ(two.Items, fresh.Items);
    EXPECT_FALSE(two.Items.IsUnread());
    // A read on first access is not a change, so Modified stays false.
    EXPECT_FALSE(two.Modified);
    // Reading one layout leaves the others unread.
    EXPECT_TRUE(model.FindLayout("One")->Items.IsUnread());
    EXPECT_TRUE(log.empty());
}

// Every command on a layout whose definitions were not read yet ends as on one read at once.
TEST_F(Registry, ALayoutNotYetReadActsInEveryCommandAsOneRead) {
    struct Command {
        const char* name;
        std::function<bool(TTandemic&)> run;
    };
    const Command commands[] = {
        {"shown", [](TTandemic&) { return true; }},
        {"key edited and saved",
         [](TTandemic& m) {
             TTandemicLayout& layout = *m.FindLayout("Mine");
             // A macro on key 7 plus a text setting, so the save writes more than the marker key.
             layout.SetItem(kaMacro, 7, "typed", 1, 30, 0);
             layout.Items[7].strsetting1 = "hello";
             return m.SaveLayout(layout);
         }},
        {"key set changed and saved",
         [](TTandemic& m) {
             TTandemicLayout& layout = *m.FindLayout("Mine");
             layout.keySet = "Other";
             return m.SaveLayout(layout);
         }},
        {"renamed", [](TTandemic& m) { return m.RenameLayout(*m.FindLayout("Mine"), "Yours"); }},
        {"renamed in case only",
         [](TTandemic& m) { return m.RenameLayout(*m.FindLayout("Mine"), "MINE"); }},
        {"deleted", [](TTandemic& m) { return m.DeleteLayout("Mine"); }},
        {"copied", [](TTandemic& m) { return m.CreateLayout("Copy", "Mine", "Set") != nullptr; }},
        {"cloned",
         [](TTandemic& m) {
             // Clone and copy must carry the definitions of an unread layout, not an empty set.
             const std::unique_ptr<TTandemicLayout> copy = m.FindLayout("Mine")->Clone();
             return copy->Items[5].strsetting1 == "macro" && copy->Items[0].keyCode == 4;
         }},
        {"copied by value",
         [](TTandemic& m) {
             const TTandemicLayout copy = *m.FindLayout("Mine");
             return copy.Items[5].strsetting1 == "macro";
         }},
        {"on a layer",
         [this](TTandemic& m) {
             // The layer file names the layout in lower case; the lookup still finds Mine and
             // reads its settings.
             temp.write("user/Tandemic Crest/Tandemic Crest.json", R"({"FN_Blue": "mine"})");
             m.LoadLayerAssignment(false);
             const TTandemicLayout* blue = m.LayoutForLayer(kLayerBlue);
             return blue != nullptr && blue->Items[5].intsetting2 == -3;
         }},
        {"reloaded after its file was replaced",
         [this](TTandemic& m) {
             // Marker 77 replaces the file; the reload must show the new content, not keep
             // definitions from before.
             WriteLayout(userDir(), "Mine", kCrest, 77);
             m.LoadLayouts();
             return m.FindLayout("Mine")->Items[0].keyCode == 77;
         }},
    };
    // The folder's files, the list, and every listed layout as the commands see it.
    const auto outcome = [this](TTandemic& m) {
        std::string all;
        for (const auto& entry : fs::directory_iterator(userDir())) {
            all += entry.path().filename().string() + "\n" +
                   temp.read("user/Tandemic Crest/" + entry.path().filename().string());
        }
        for (const auto& layout : m.UserLayouts) {
            all += layout->name + " " + layout->keySet + " " + std::to_string(layout->Layer) +
                   (layout->Modified ? " modified\n" : "\n");
            for (const TTandemicLayoutItem& item : layout->Items) {
                all += std::to_string(item.action) + "," + std::to_string(item.keyCode) + "," +
                       std::to_string(item.intsetting2) + "," + item.desc + "," + item.strsetting1 +
                       ";";
            }
        }
        return all;
    };
    for (const Command& command : commands) {
        // Indexed by the bool: results[true] holds the run that read first, results[false] the
        // lazy one.
        std::string results[2];
        for (const bool readFirst : {true, false}) {
            // Wipes the user folder between runs so files a command wrote or renamed cannot leak
            // into the next run.
            fs::remove_all(userDir());
            WriteLayout(userDir(), "Mine");
            WriteLayout(userDir(), "Other", kCrest, 5);
            model.LoadLayouts();
            ASSERT_TRUE(model.FindLayout("Mine")->Items.IsUnread());
            if (readFirst) {
                // Touching item 0 forces each layout's definitions to be read before the command.
                for (const auto& layout : model.UserLayouts) (void)layout->Items[0];
            }
            EXPECT_TRUE(command.run(model)) << command.name;
            results[readFirst] = outcome(model);
        }
        EXPECT_EQ(results[false], results[true]) << command.name;
    }
    EXPECT_TRUE(log.empty());
}

// A file whose top reads well and whose rest does not is listed; what it holds is read when
// first reached, and its failure is told then in the words of a failed listing.
TEST_F(Registry, AFileDamagedPastItsTopIsToldWhenFirstReachedAndNeverWrittenOver) {
    WriteLayout(userDir(), "Cut");
    WriteLayout(userDir(), "Moved");
    WriteLayout(userDir(), "Newer");
    const std::string whole = temp.read("user/Tandemic Crest/Cut.tandemiclayout");
    // The cut at 8000 bytes only damages the file if the whole file is longer than that.
    ASSERT_GT(whole.size(), 8000u);
    model.LoadLayouts();
    ASSERT_THAT(Names(), ElementsAre("Cut", "Moved", "Newer"));
    // Damaged, taken away, or made newer after the listing.
    const std::string cut = whole.substr(0, 8000);
    temp.write("user/Tandemic Crest/Cut.tandemiclayout", cut);
    nlohmann::json newer =
        nlohmann::json::parse(temp.read("user/Tandemic Crest/Newer.tandemiclayout"));
    newer["version"] = 9;
    temp.write("user/Tandemic Crest/Newer.tandemiclayout", newer.dump());
    fs::remove(userDir() + "Moved.tandemiclayout");

    TTandemicLayout& layout = *model.FindLayout("Cut");
    // A failed read leaves the definitions of a new layout: key 0 empty, item 70 with dev 1.
    EXPECT_EQ(layout.Items[0].keyCode, 0);  // a new layout's definitions
    EXPECT_EQ(layout.Items[70].dev, 1);
    EXPECT_TRUE(layout.Items.ReadFailed());
    EXPECT_THAT(log, ElementsAre("layout file not readable: " + userDir() + "Cut.tandemiclayout"));
    // Told once, however often reached.
    (void)layout.Items[1];
    EXPECT_EQ(log.size(), 1u);
    (void)model.FindLayout("Moved")->Items[0];
    EXPECT_EQ(log.size(), 2u);
    (void)model.FindLayout("Newer")->Items[0];
    EXPECT_THAT(host.messages, ElementsAre("Can't Load File Version 9"));

    // Saving, renaming or copying it as a file never replaces what is on the disk.
    layout.SetItem(kaKey, 3, "", 1, 20, 0);
    errno = 0;
    EXPECT_FALSE(model.SaveLayout(layout));
    // The refusal is reported through errno as EIO.
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(model.RenameLayout(layout, "Renamed"));
    EXPECT_EQ(layout.name, "Cut");
    EXPECT_FALSE(Exists(userDir() + "Renamed.tandemiclayout"));
    EXPECT_EQ(temp.read("user/Tandemic Crest/Cut.tandemiclayout"), cut);
}

// The definitions a load reads anyway (the layouts on layers) begin to be read with the listing;
// taken when first reached, they act as if read then: a damaged file is told then, in the same
// words. What is not reached by the load's end is read from its file when it is, as before.
TEST_F(Registry, DefinitionsReadAheadOfALoadActAsIfReadWhenFirstReached) {
    // Rebuilds the whole tree: two presets, two user layouts with markers 6 and 8, a preset
    // damaged past its top, and a layer file. The file puts Mine on Default, the damaged preset on
    // Blue, and a missing name on Red.
    const auto setUp = [this] {
        fs::remove_all(temp.path());
        WriteLayout(presetDir(), "QWERTY");
        WriteLayout(presetDir(), "QWERTY - Blue");
        WriteLayout(userDir(), "Mine", kCrest, 6);
        WriteLayout(userDir(), "Spare", kCrest, 8);
        // Damaged past its top: listed, and told only when its definitions are reached.
        const std::string whole =
            temp.read("data/layouts/Tandemic Crest/QWERTY - Blue.tandemiclayout");
        temp.write("data/layouts/Tandemic Crest/QWERTY - Blue.tandemiclayout",
                   whole.substr(0, 8000));
        temp.write("user/Tandemic Crest/Tandemic Crest.json",
                   R"({"FN_Default": "mine", "FN_Blue": "QWERTY - Blue", "FN_Red": "Gone"})");
    };
    // Tells a read-ahead which product and layer file decide the layouts it should read in full
    // along with the listing.
    const TLayoutsReadAtLoad atLoad{kCrest, LayerFileOf(userDir(), kCrest)};
    std::string outcomes[2];
    // Runs without read-ahead first, then with it; the two outcome texts must match.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        setUp();
        log.clear();
        host.messages.clear();
        if (ahead) {
            model.PresetFolderReadAhead =
                std::make_unique<TLayoutFolderReadAhead>(presetDir(), atLoad);
            model.UserFolderReadAhead = std::make_unique<TLayoutFolderReadAhead>(userDir(), atLoad);
        }
        model.LoadLayouts();
        // The expected order puts "QWERTY - Blue" before "QWERTY", as if whole file names were
        // compared, a space coming before the dot.
        ASSERT_THAT(Names(), ElementsAre("QWERTY - Blue", "QWERTY", "Mine", "Spare"));
        EXPECT_TRUE(log.empty());
        for (const auto& layout : model.UserLayouts) EXPECT_TRUE(layout->Items.IsUnread());
        // Changed after the listing: a layout read ahead has its definitions as they were read.
        WriteLayout(userDir(), "Mine", kCrest, 60);
        WriteLayout(userDir(), "Spare", kCrest, 80);
        // The layouts on layers are looked up through the user list first, for Default, Blue and
        // Red in turn.
        model.LoadLayerAssignment(false);
        EXPECT_TRUE(log.empty());
        std::string& outcome = outcomes[ahead];
        for (const int32_t layer : {kLayerDefault, kLayerBlue, kLayerRed}) {
            const TTandemicLayout* layout = model.LayoutForLayerUserFirst(layer);
            if (layout == nullptr) {
                outcome += "none\n";
                continue;
            }
            const int32_t code = layout->Items[0].keyCode;
            // Mine's code is left out of the text because it legitimately differs: 6 when read
            // ahead, 60 when read now.
            outcome += layout->name + (layout->name == "Mine" ? "" : " " + std::to_string(code)) +
                       (layout->Items.ReadFailed() ? " failed\n" : "\n");
            // Log lines are appended under the layer that caused them, so a failure must be told
            // at the same point in both runs.
            for (const std::string& line : log) outcome += line + "\n";
            log.clear();
        }
        // The one deliberate difference between the two runs.
        EXPECT_EQ(model.FindLayout("Mine")->Items[0].keyCode, ahead ? 6 : 60);
        // Not on a layer: never read ahead.
        EXPECT_TRUE(model.FindLayout("Spare")->Items.IsUnread());
        EXPECT_EQ(model.FindLayout("Spare")->Items[0].keyCode, 80);
        EXPECT_TRUE(host.messages.empty());
    }
    EXPECT_EQ(outcomes[false], outcomes[true]);
    EXPECT_EQ(outcomes[true], "Mine\nQWERTY - Blue 0 failed\nlayout file not readable: " +
                                  presetDir() + "QWERTY - Blue.tandemiclayout\nnone\n");

    // Without a layout on the Default layer, the first one listed (the one the tree shows); what
    // the load did not reach by its end is read from the file when it is.
    setUp();
    // Now only Spare is on a layer. LoadDevice, with no device folder, still lists the layouts and
    // reads the layer file, leaving Mine unread.
    temp.write("user/Tandemic Crest/Tandemic Crest.json", R"({"FN_Blue": "Spare"})");
    model.LoadDevice(kCrest);
    ASSERT_THAT(Names(), ElementsAre("QWERTY - Blue", "QWERTY", "Mine", "Spare"));
    EXPECT_TRUE(model.FindLayout("Mine")->Items.IsUnread());
    WriteLayout(userDir(), "Mine", kCrest, 61);
    EXPECT_EQ(model.FindLayout("Mine")->Items[0].keyCode, 61);
}

// Four files fail in different ways, none of them listed. The too-new version goes to the user as
// a message; the other three each log one line.
TEST_F(Registry, LayoutsThatCannotBeReadAreNotListed) {
    WriteLayout(userDir(), "Good");
    nlohmann::json future =
        nlohmann::json::parse(temp.read("user/Tandemic Crest/Good.tandemiclayout"));
    future["version"] = 7;
    temp.write("user/Tandemic Crest/Future.tandemiclayout", future.dump());
    temp.write("user/Tandemic Crest/Broken.tandemiclayout", "{\"version\": 3, \"keys\": ");
    // Valid JSON but not an object, so it is not a layout.
    temp.write("user/Tandemic Crest/List.tandemiclayout", "[]");
    // Not a file: nothing waits for a writer to it.
    ASSERT_EQ(mkfifo((userDir() + "Pipe.tandemiclayout").c_str(), 0600), 0);

    model.LoadLayouts();
    EXPECT_THAT(Names(), ElementsAre("Good"));
    EXPECT_THAT(host.messages, ElementsAre("Can't Load File Version 7"));
    EXPECT_EQ(log.size(), 3u);
    // The newer file is kept as it was.
    EXPECT_EQ(nlohmann::json::parse(temp.read("user/Tandemic Crest/Future.tandemiclayout")),
              future);
}

// Sixty files exercise reading on several workers. Names, messages and log lines must still follow
// file order with no duplicates.
TEST_F(Registry, ManyFilesKeepTheirOrderAndEachMessageComesOnce) {
    // Enough files to be read by several workers.
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Layout %02d", i);
        // For i with last digit 3, an unreadable file; for last digit 7, version 4 + i, so Layout
        // 07 gives version 11 and Layout 57 gives 61.
        if (i % 10 == 3) {
            temp.write(std::string("user/Tandemic Crest/") + name + ".tandemiclayout", "{");
        } else if (i % 10 == 7) {
            temp.write(std::string("user/Tandemic Crest/") + name + ".tandemiclayout",
                       "{\"version\": " + std::to_string(4 + i) + ", \"keys\": {}}");
        } else {
            WriteLayout(userDir(), name, kCrest, i + 1);
            expected.push_back(name);
        }
    }
    model.LoadLayouts();
    EXPECT_THAT(Names(), ::testing::ElementsAreArray(expected));
    for (const auto& layout : model.UserLayouts) {
        // "Layout 12" gives substr(7) = "12", and its marker was written as 13.
        EXPECT_EQ(layout->Items[0].keyCode, std::stoi(layout->name.substr(7)) + 1) << layout->name;
    }
    EXPECT_THAT(host.messages,
                ElementsAre("Can't Load File Version 11", "Can't Load File Version 21",
                            "Can't Load File Version 31", "Can't Load File Version 41",
                            "Can't Load File Version 51", "Can't Load File Version 61"));
    EXPECT_EQ(log.size(), 6u);
}

// The lookup folds only ASCII letters. Presets are searched before user layouts, so "qwerty" finds
// the preset even though a user layout has exactly that name.
TEST_F(Registry, FindLayoutFoldsAsciiCaseAndPrefersPresets) {
    WriteLayout(presetDir(), "QWERTY", kCrest, 1);
    WriteLayout(userDir(), "qwerty", kCrest, 2);
    WriteLayout(userDir(), "Ärger", kCrest, 3);
    model.LoadLayouts();

    const struct {
        const char* name;
        int marker;  // 0: none
    } cases[] = {{"qwerty", 1}, {"QWERTY", 1},  {"QwErTy", 1}, {"Ärger", 3},
                 {"äRGER", 0},  {"QWERTY ", 0}, {"", 0}};
    for (const auto& c : cases) {
        const TTandemicLayout* found = model.FindLayout(c.name);
        EXPECT_EQ(found ? found->Items[0].keyCode : 0, c.marker) << c.name;
        EXPECT_EQ(model.LayoutExists(c.name), c.marker != 0) << c.name;
    }
}

// With a base, the new layout copies its definitions under a new name and key set. Without a base
// it starts blank. Either way it is written to the user folder at once.
TEST_F(Registry, CreateLayoutCopiesABaseOrStartsEmpty) {
    WriteLayout(presetDir(), "QWERTY");
    model.LoadLayouts();

    // The base name is matched case-insensitively, so "qwerty" finds the QWERTY preset.
    TTandemicLayout* copy = model.CreateLayout("Work", "qwerty", "Icons");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, model.UserLayouts.back().get());
    EXPECT_EQ(copy->name, "Work");
    EXPECT_EQ(copy->keySet, "Icons");
    EXPECT_EQ(copy->deviceType, kCrest);
    EXPECT_FALSE(copy->IsPreset);
    // Version stays 0 in memory; the blank file below shows version 3 is what gets written.
    EXPECT_EQ(copy->version, 0);
    EXPECT_EQ(copy->Items[0].keyCode, 4);
    EXPECT_EQ(copy->Items[5].strsetting1, "macro");  // settings travel with the copy
    EXPECT_EQ(copy->Items[5].intsetting2, -3);
    ASSERT_TRUE(Exists(userDir() + "Work.tandemiclayout"));

    // An unknown base gives a blank layout rather than failure.
    TTandemicLayout* empty = model.CreateLayout("Blank", "No such layout", "Standard");
    ASSERT_NE(empty, nullptr);
    const auto doc = nlohmann::json::parse(temp.read("user/Tandemic Crest/Blank.tandemiclayout"));
    EXPECT_EQ(doc["version"], 3);
    // A blank layout still writes an entry for every key, 144 of them.
    EXPECT_EQ(doc["keys"].size(), 144u);
    EXPECT_EQ(doc["keys"]["0"]["action"], 0);
    EXPECT_EQ(doc["keys"]["70"]["row"], 4);

    // The reloaded copy equals what was created.
    model.LoadLayouts();
    const TTandemicLayout* reloaded = model.FindLayout("Work");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->Items[5].strsetting1, "macro");
}

// Asking for an existing name returns that layout, here the preset, and writes no file.
TEST_F(Registry, CreateLayoutReturnsAnExistingLayoutWithoutWriting) {
    WriteLayout(presetDir(), "QWERTY");
    model.LoadLayouts();
    EXPECT_EQ(model.CreateLayout("qwerty", "", "Standard"), model.PresetLayouts[0].get());
    EXPECT_FALSE(Exists(userDir() + "qwerty.tandemiclayout"));
    EXPECT_TRUE(model.UserLayouts.empty());
}

// Names are refused if empty, all spaces, dot or dot-dot, containing a slash or backslash, or
// containing control characters. Nothing is created or renamed, and no path escapes the folder.
TEST_F(Registry, NamesThatCannotBeFileNamesAreRefused) {
    WriteLayout(userDir(), "Mine");
    model.LoadLayouts();
    TTandemicLayout& mine = *model.UserLayouts[0];
    for (const char* bad : {"", "   ", ".", "..", "a/b", "../escape", "a\\b", "tab\tname",
                            "line\nbreak", "del\x7f"}) {
        EXPECT_EQ(model.CreateLayout(bad, "Mine", "Standard"), nullptr) << bad;
        EXPECT_FALSE(model.RenameLayout(mine, bad)) << bad;
        EXPECT_EQ(mine.name, "Mine");
    }
    EXPECT_EQ(model.UserLayouts.size(), 1u);
    EXPECT_FALSE(Exists((temp.path() / "user/escape.tandemiclayout").string()));
    EXPECT_TRUE(Exists(userDir() + "Mine.tandemiclayout"));
    // Spaces around other characters, dots beyond two, and non-ASCII letters are all accepted.
    EXPECT_TRUE(IsValidLayoutName(" Work "));
    EXPECT_TRUE(IsValidLayoutName("..."));
    EXPECT_TRUE(IsValidLayoutName("Grüße"));
}

TEST_F(Registry, CreateLayoutReportsAFileThatCannotBeWritten) {
    // A file named "user" blocks creating the user folder, so the write fails.
    temp.write("user", "a file where the layouts folder should be");
    EXPECT_EQ(model.CreateLayout("Work", "", "Standard"), nullptr);
    EXPECT_TRUE(model.UserLayouts.empty());
}

// Presets cannot be deleted; user layouts are found case-insensitively and their own file is
// removed.
TEST_F(Registry, DeleteLayoutRemovesUserLayoutsOnly) {
    WriteLayout(presetDir(), "QWERTY");
    WriteLayout(userDir(), "Work");
    WriteLayout(userDir(), "Spare");
    model.LoadLayouts();

    EXPECT_FALSE(model.DeleteLayout("QWERTY"));
    EXPECT_TRUE(Exists(presetDir() + "QWERTY.tandemiclayout"));
    EXPECT_NE(model.FindLayout("QWERTY"), nullptr);

    EXPECT_TRUE(model.DeleteLayout("WORK"));  // other letter case: deletes Work's own file
    EXPECT_FALSE(Exists(userDir() + "Work.tandemiclayout"));
    EXPECT_TRUE(Exists(userDir() + "Spare.tandemiclayout"));
    EXPECT_THAT(Names(), ElementsAre("QWERTY", "Spare"));

    // Deleting a name no longer listed reports false.
    EXPECT_FALSE(model.DeleteLayout("Work"));
}

// A preset is renamed inside the preset folder and stays a preset. A user rename also rewrites the
// "name" inside the file.
TEST_F(Registry, RenameMovesTheFileWithinItsFolder) {
    WriteLayout(presetDir(), "QWERTY");
    WriteLayout(userDir(), "Work");
    model.LoadLayouts();

    ASSERT_TRUE(model.RenameLayout(*model.FindLayout("QWERTY"), "Typewriter"));
    EXPECT_FALSE(Exists(presetDir() + "QWERTY.tandemiclayout"));
    EXPECT_TRUE(Exists(presetDir() + "Typewriter.tandemiclayout"));
    EXPECT_FALSE(Exists(userDir() + "Typewriter.tandemiclayout"));

    ASSERT_TRUE(model.RenameLayout(*model.FindLayout("Work"), "Office"));
    EXPECT_FALSE(Exists(userDir() + "Work.tandemiclayout"));
    EXPECT_EQ(nlohmann::json::parse(temp.read("user/Tandemic Crest/Office.tandemiclayout"))["name"],
              "Office");

    // A case-only rename must leave just the new spelling on disk.
    ASSERT_TRUE(model.RenameLayout(*model.FindLayout("Office"), "OFFICE"));  // case only
    EXPECT_TRUE(Exists(userDir() + "OFFICE.tandemiclayout"));
    EXPECT_FALSE(Exists(userDir() + "Office.tandemiclayout"));

    // Renaming to the current name succeeds and keeps the file.
    ASSERT_TRUE(model.RenameLayout(*model.FindLayout("OFFICE"), "OFFICE"));  // same name
    EXPECT_TRUE(Exists(userDir() + "OFFICE.tandemiclayout"));

    model.LoadLayouts();
    EXPECT_THAT(Names(), ElementsAre("Typewriter", "OFFICE"));
    EXPECT_TRUE(model.FindLayout("Typewriter")->IsPreset);
}

// When the new file cannot be written, the layout keeps its name and its old file.
TEST_F(Registry, FailedRenameChangesNothing) {
    WriteLayout(userDir(), "Work");
    model.LoadLayouts();
    TTandemicLayout& work = *model.UserLayouts[0];
    // Something that is not a file stands where the new file would go.
    temp.write("user/Tandemic Crest/Office.tandemiclayout/inside", "");

    EXPECT_FALSE(model.RenameLayout(work, "Office"));
    EXPECT_EQ(work.name, "Work");
    EXPECT_TRUE(Exists(userDir() + "Work.tandemiclayout"));

    // A name whose file name the folder does not take: the write fails.
    const std::string tooLong(256 - std::string(".tandemiclayout").size(), 'n');
    EXPECT_FALSE(model.RenameLayout(work, tooLong));
    EXPECT_EQ(work.name, "Work");
    EXPECT_TRUE(Exists(userDir() + "Work.tandemiclayout"));
    EXPECT_FALSE(Exists(userDir() + tooLong + ".tandemiclayout"));

    model.LoadLayouts();
    EXPECT_NE(model.FindLayout("Work"), nullptr);
}

// A name whose file name takes all of the folder's 255 bytes is one the name dialogs accept;
// the file is written through a temporary file beside it, which must fit there too.
TEST_F(Registry, NamesFillingTheWholeFileNameAreCreatedRenamedAndSaved) {
    // 255 - 15 leaves 240 bytes for the name itself.
    const size_t room = 255 - std::string(".tandemiclayout").size();
    std::string twoBytes;
    while (twoBytes.size() < room) twoBytes += "\u00E9";
    std::string mixed = "a";
    while (mixed.size() + 3 <= room) mixed += "\u20AC";
    mixed.resize(room, 'b');
    std::string fourBytes;
    while (fourBytes.size() < room) fourBytes += "\U0001D11E";
    WriteLayout(userDir(), "Work");
    model.LoadLayouts();

    // Each name is created, edited and saved, deleted, then used to rename Work and back. Every
    // write goes through a temporary file beside the real one.
    for (const std::string& name : {std::string(room, 'W'), twoBytes, mixed, fourBytes}) {
        ASSERT_EQ(name.size(), room);
        TTandemicLayout* created = model.CreateLayout(name, "Work", "Standard");
        ASSERT_NE(created, nullptr) << name;
        EXPECT_TRUE(Exists(userDir() + name + ".tandemiclayout")) << name;
        created->SetItem(kaKey, 3, "B", 1, 5, 0);
        EXPECT_TRUE(model.SaveLayout(*created)) << name;
        ASSERT_TRUE(model.DeleteLayout(name)) << name;

        TTandemicLayout& work = *model.FindLayout("Work");
        ASSERT_TRUE(model.RenameLayout(work, name)) << name;
        EXPECT_TRUE(Exists(userDir() + name + ".tandemiclayout")) << name;
        ASSERT_TRUE(model.RenameLayout(work, "Work")) << name;
    }
    model.LoadLayouts();
    EXPECT_THAT(Names(), ElementsAre("Work"));
    // Nothing of the writes is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(userDir()), fs::directory_iterator()), 1);
}

// Files in the user folder that are not listed must survive a new layout or a rename that
// takes their name: the user still has them, and the newer one would be lost for good.
TEST_F(Registry, UnlistedFilesAreNeverOverwritten) {
    WriteLayout(userDir(), "Work");
    WriteLayout(userDir(), "Glide keys", "Tandemic Glide");
    nlohmann::json future =
        nlohmann::json::parse(temp.read("user/Tandemic Crest/Work.tandemiclayout"));
    future["version"] = 4;
    temp.write("user/Tandemic Crest/Future.tandemiclayout", future.dump());
    temp.write("user/Tandemic Crest/Broken.tandemiclayout", "{\"version\": 3, \"keys\": ");
    model.LoadLayouts();
    ASSERT_THAT(Names(), ElementsAre("Work"));
    TTandemicLayout& work = *model.UserLayouts[0];

    for (const char* name : {"Future", "Broken", "Glide keys"}) {
        const std::string file = "user/Tandemic Crest/" + std::string(name) + ".tandemiclayout";
        const std::string before = temp.read(file);
        EXPECT_EQ(model.CreateLayout(name, "Work", "Standard"), nullptr) << name;
        EXPECT_FALSE(model.RenameLayout(work, name)) << name;
        EXPECT_EQ(temp.read(file), before) << name;
        EXPECT_EQ(work.name, "Work");
        EXPECT_TRUE(Exists(userDir() + "Work.tandemiclayout"));
    }
    EXPECT_THAT(Names(), ElementsAre("Work"));
}

// Saving a preset writes into the preset folder, clears Modified and rebuilds the key table.
TEST_F(Registry, SaveLayoutWritesToItsFolderAndClearsModified) {
    WriteLayout(presetDir(), "QWERTY");
    WriteLayout(userDir(), "Work");
    model.LoadLayouts();
    // Resets the count left by LoadLayouts so only the save's rebuild is counted.
    rebuilds = 0;

    TTandemicLayout& preset = *model.FindLayout("QWERTY");
    preset.SetItem(kaKey, 3, "B", 1, 5, 0);
    ASSERT_TRUE(preset.Modified);
    EXPECT_TRUE(model.SaveLayout(preset));
    EXPECT_FALSE(preset.Modified);
    EXPECT_EQ(nlohmann::json::parse(temp.read(
                  "data/layouts/Tandemic Crest/QWERTY.tandemiclayout"))["keys"]["3"]["keyCode"],
              5);
    EXPECT_EQ(rebuilds, 1);

    // A write failure is reported and leaves Modified set.
    TTandemicLayout& work = *model.FindLayout("Work");
    work.SetItem(kaKey, 3, "B", 1, 5, 0);
    // Replacing the user folder with a file makes the next save fail.
    fs::remove_all(temp.path() / "user");
    temp.write("user", "blocked");
    EXPECT_FALSE(model.SaveLayout(work));
    EXPECT_TRUE(work.Modified);
}

// Out-of-range view indexes, negative or past the end, give nullptr instead of a view.
TEST_F(Registry, CurrentViewIsBoundsChecked) {
    EXPECT_EQ(model.CurrentView(), nullptr);  // no device yet
    temp.write("data/devices/Crest/device.json",
               R"({"version":1,"views":[{"name":"Top","image":"top.png","regions":[]}]})");
    model.LoadDevice("Crest");
    model.ViewIndex = 0;
    ASSERT_NE(model.CurrentView(), nullptr);
    EXPECT_EQ(model.CurrentView()->Name, "Top");
    for (int index : {-1, 1, 100}) {
        model.ViewIndex = index;
        EXPECT_EQ(model.CurrentView(), nullptr) << index;
    }
}

// LoadDevice must keep Loading set through the whole refresh, in exactly this order of host calls.
TEST_F(Registry, LoadDeviceRefreshesTheWindowWhileLoading) {
    temp.write("data/devices/Crest/device.json",
               R"({"version":1,"views":[{"name":"Top","image":"top.png","regions":[]},
                                        {"name":"Side","image":"side.png","regions":[]}]})");
    WriteLayout(presetDir(), "QWERTY");
    WriteLayout(presetDir(), "QWERTY - Blue");
    // The layer file names the preset in lower case; it is matched case-insensitively.
    temp.write("user/Tandemic Crest/Tandemic Crest.json", R"({"FN_Default":"qwerty - blue"})");
    // The refreshed views write the layer file; that must not happen with half-loaded state.
    host.duringRedraw = [this] { EXPECT_TRUE(model.SaveLayerAssignment()); };
    rebuilds = 0;

    model.LoadDevice("Crest");
    ASSERT_NE(model.Device, nullptr);
    EXPECT_EQ(model.Device->Name, "Crest");
    EXPECT_EQ(model.Device->Views.size(), 2u);
    EXPECT_THAT(host.tabs, ElementsAre("Top", "Side"));
    EXPECT_THAT(host.calls,
                ElementsAre("ClearLayoutsTree [loading]", "SetViewTabs [loading]",
                            "ViewTabChanged [loading]", "SetLayoutEditable(true) [loading]",
                            "FillLayoutsTree [loading]", "FillAssignmentsTree [loading]",
                            "ScrollLayoutsTree [loading]", "RedrawLayout [loading]",
                            "RepaintLayoutsTree [loading]"));
    EXPECT_FALSE(model.Loading);
    EXPECT_EQ(model.FindLayout("QWERTY - Blue")->Layer, kLayerDefault);
    EXPECT_EQ(model.FindLayout("QWERTY")->Layer, kLayerNone);
    EXPECT_EQ(temp.read("user/Tandemic Crest/Tandemic Crest.json"),
              R"({"FN_Default":"qwerty - blue"})");
    // Rebuilt once after the layouts are read and once when the load finishes.
    EXPECT_EQ(rebuilds, 2);  // after the layouts and at the end
}

// A product with no device folder still gets an empty device, its layouts and the default layer
// assignment.
TEST_F(Registry, LoadDeviceWithoutDeviceFolderStillLoadsLayoutsAndLayers) {
    WriteLayout(presetDir(), "QWERTY");
    model.LoadDevice("Nowhere");
    ASSERT_NE(model.Device, nullptr);
    EXPECT_TRUE(model.Device->Views.empty());
    EXPECT_TRUE(host.tabs.empty());
    EXPECT_THAT(Names(), ElementsAre("QWERTY"));
    // No layer file exists, so the QWERTY preset takes the Default layer.
    EXPECT_EQ(model.FindLayout("QWERTY")->Layer, kLayerDefault);
    EXPECT_FALSE(model.Loading);
}

// An exception from the refresh still leaves Loading cleared as it propagates.
TEST_F(Registry, LoadingFlagIsClearedWhenARefreshFails) {
    host.duringRedraw = [] { throw std::runtime_error("window gone"); };
    EXPECT_THROW(model.LoadDevice("Crest"), std::runtime_error);
    EXPECT_FALSE(model.Loading);
}

TEST_F(Registry, SaveDeviceWritesTheDescriptionBack) {
    // Without a loaded device there is nothing to save.
    EXPECT_FALSE(model.SaveDevice());  // nothing loaded
    temp.write("data/devices/Crest/device.json",
               R"({"version":0,"views":[{"name":"Top","image":"top.png","regions":[]}]})");
    model.LoadDevice("Crest");
    // Regions has a slot 3 even though the file listed no regions.
    model.Device->Views[0]->Regions[3].x = 42;
    ASSERT_TRUE(model.SaveDevice());
    const auto doc = nlohmann::json::parse(temp.read("data/devices/Crest/device.json"));
    // A description read at version 0 is written back as version 1.
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["views"][0]["regions"][3]["x"], 42);
}

// Layer tests start from three QWERTY presets and two user layouts, one named like a preset in
// other case.
class Layers : public Registry {
protected:
    void SetUp() override {
        WriteLayout(presetDir(), "QWERTY");
        WriteLayout(presetDir(), "QWERTY - Blue");
        WriteLayout(presetDir(), "QWERTY - Yellow");
        WriteLayout(userDir(), "qwerty");
        WriteLayout(userDir(), "Work");
        model.LoadLayouts();
    }
    // Searches one list by exact name; -1 means the name is not in that list.
    int LayerOf(const std::string& name, bool user = false) const {
        const TLayoutList& list = user ? model.UserLayouts : model.PresetLayouts;
        for (const auto& layout : list) {
            if (layout->name == name) return layout->Layer;
        }
        return -1;
    }
    void WriteLayerFile(const std::string& text) {
        temp.write("user/Tandemic Crest/Tandemic Crest.json", text);
    }
    std::string LayerFile() const { return temp.read("user/Tandemic Crest/Tandemic Crest.json"); }
};

// With no layer file, the plain, Blue and Yellow QWERTY presets take Default, Blue and Yellow.
// Earlier assignments are cleared first.
TEST_F(Layers, WithoutAFileTheQwertyPresetsTakeTheFirstThreeLayers) {
    model.FindLayout("Work")->Layer = kLayerRed;  // cleared first
    model.LoadLayerAssignment(false);
    EXPECT_EQ(LayerOf("QWERTY"), kLayerDefault);
    EXPECT_EQ(LayerOf("QWERTY - Blue"), kLayerBlue);
    EXPECT_EQ(LayerOf("QWERTY - Yellow"), kLayerYellow);
    EXPECT_EQ(LayerOf("qwerty", true), kLayerNone);  // the preset is found first
    EXPECT_EQ(LayerOf("Work", true), kLayerNone);
    EXPECT_FALSE(Exists(model.LayerFileName()));  // reading writes nothing
}

// Each key names a layout in any case. A layout named twice ends on the layer read last, which
// leaves Default empty here. Unknown and empty names assign nothing.
TEST_F(Layers, FileNamesLayoutsInAnyCaseAndTheLastKeyWins) {
    WriteLayerFile(R"({"FN_Default":"work","FN_Blue":"WORK","FN_Red":"qwerty - yellow",
                       "FN_Green":"Deleted long ago","FN_Orange":"","FN_Yellow":""})");
    model.LoadLayerAssignment(false);
    EXPECT_EQ(LayerOf("Work", true), kLayerBlue);  // Blue is read after Default
    EXPECT_EQ(model.LayoutForLayer(kLayerDefault), nullptr);
    EXPECT_EQ(LayerOf("QWERTY - Yellow"), kLayerRed);
    EXPECT_EQ(model.LayoutForLayer(kLayerGreen), nullptr);
    EXPECT_EQ(LayerOf("QWERTY"), kLayerNone);
    // Only the tree is repainted; no other host call is made.
    EXPECT_THAT(host.calls, ElementsAre("RepaintLayoutsTree"));
}

// Empty, non-JSON, non-object and truncated files fall back to the defaults, each with one log
// line.
TEST_F(Layers, DamagedFilesCountAsMissing) {
    for (const char* text : {"", "not json", "[\"QWERTY\"]", "\"Work\"", "{\"FN_Default\":"}) {
        log.clear();
        WriteLayerFile(text);
        model.LoadLayerAssignment(false);
        EXPECT_EQ(LayerOf("QWERTY"), kLayerDefault) << text;
        EXPECT_EQ(LayerOf("QWERTY - Blue"), kLayerBlue) << text;
        EXPECT_EQ(log.size(), 1u) << text;
    }
    // Members that are not texts count as empty.
    log.clear();
    WriteLayerFile(R"({"FN_Default":1,"FN_Blue":["Work"],"FN_Red":"Work"})");
    model.LoadLayerAssignment(false);
    EXPECT_EQ(model.LayoutForLayer(kLayerDefault), nullptr);
    EXPECT_EQ(model.LayoutForLayer(kLayerBlue), nullptr);
    EXPECT_EQ(LayerOf("Work", true), kLayerRed);
    EXPECT_TRUE(log.empty());
}

TEST_F(Layers, SaveWritesAllSixKeysOnOneLine) {
    model.FindLayout("QWERTY")->Layer = kLayerDefault;
    model.FindLayout("Work")->Layer = kLayerYellow;
    // UserLayouts[0] is "qwerty", UserLayouts[1] is "Work", which is renamed on the next line.
    model.UserLayouts[0]->Layer = kLayerBlue;  // "qwerty"
    model.UserLayouts[1]->name = "Wörk \"1\"";
    ASSERT_TRUE(model.SaveLayerAssignment());
    EXPECT_EQ(LayerFile(),
              R"({"FN_Default":"QWERTY","FN_Yellow":"W\u00f6rk \"1\"","FN_Blue":"qwerty",)"
              R"("FN_Red":"","FN_Green":"","FN_Orange":""})");
}

// The saved file, read back, restores the same assignments. QWERTY stays unassigned because the
// file exists and does not name it.
TEST_F(Layers, SaveAndLoadAgree) {
    model.FindLayout("Work")->Layer = kLayerOrange;
    model.FindLayout("QWERTY - Blue")->Layer = kLayerGreen;
    ASSERT_TRUE(model.SaveLayerAssignment());
    model.ClearLayerAssignments();
    model.LoadLayerAssignment(false);
    EXPECT_EQ(LayerOf("Work", true), kLayerOrange);
    EXPECT_EQ(LayerOf("QWERTY - Blue"), kLayerGreen);
    EXPECT_EQ(LayerOf("QWERTY"), kLayerNone);
}

// While loading, a save reports success but writes nothing and tells the host nothing.
TEST_F(Layers, SaveIsSuppressedWhileLoadingAndReportsWriteFailures) {
    model.Loading = true;
    EXPECT_TRUE(model.SaveLayerAssignment());
    EXPECT_FALSE(Exists(model.LayerFileName()));
    model.Loading = false;
    EXPECT_TRUE(host.layerFileSaves.empty()) << "nothing written, nothing to tell";

    ASSERT_TRUE(model.SaveLayerAssignment());
    fs::remove_all(temp.path() / "user");
    temp.write("user", "blocked");
    // errno is cleared so the check below proves the failed save set it.
    errno = 0;
    EXPECT_FALSE(model.SaveLayerAssignment());
    const int error = errno;
    EXPECT_NE(error, 0) << "the caller learns why";
    // The host hears of both, the failure with the same reason.
    EXPECT_EQ(host.layerFileSaves, (std::vector<std::pair<bool, int>>{{true, 0}, {false, error}}));
}

// LayoutForLayer searches presets first, LayoutForLayerUserFirst user layouts first. They differ
// only when both lists hold a layout on the same layer.
TEST_F(Layers, LayerLookupsDifferOnlyInListOrder) {
    model.ClearLayerAssignments();
    EXPECT_EQ(model.LayoutForLayer(kLayerRed), nullptr);
    EXPECT_EQ(model.LayoutForLayerUserFirst(kLayerRed), nullptr);
    // Every layout is unassigned here, so asking for kLayerNone returns the first preset.
    EXPECT_EQ(model.LayoutForLayer(kLayerNone), model.PresetLayouts[0].get());

    TTandemicLayout* preset = model.FindLayout("QWERTY - Blue");
    TTandemicLayout* user = model.FindLayout("Work");
    preset->Layer = kLayerRed;
    EXPECT_EQ(model.LayoutForLayer(kLayerRed), preset);
    EXPECT_EQ(model.LayoutForLayerUserFirst(kLayerRed), preset);
    user->Layer = kLayerRed;
    EXPECT_EQ(model.LayoutForLayer(kLayerRed), preset);
    EXPECT_EQ(model.LayoutForLayerUserFirst(kLayerRed), user);

    // ClearLayer unassigns every layout on that layer, in both lists.
    model.ClearLayer(kLayerRed);
    EXPECT_EQ(preset->Layer, kLayerNone);
    EXPECT_EQ(user->Layer, kLayerNone);
}

// A model built without a host, folders or callbacks starts with no device, views index 0, no
// events, no layouts and no pending actions.
TEST(TTandemic, StartsEmptyAndForwardsThePCSideTest) {
    TTandemic model;
    EXPECT_EQ(model.Device, nullptr);
    EXPECT_EQ(model.ViewIndex, 0);
    EXPECT_EQ(model.KeyEventCount, 0);
    EXPECT_TRUE(model.PresetLayouts.empty());
    EXPECT_TRUE(model.PendingActions.empty());
    EXPECT_FALSE(model.Loading);
    EXPECT_TRUE(TTandemic::IsPCSideAction(kaMacro));
    EXPECT_FALSE(TTandemic::IsPCSideAction(kaNoAction));
    // Without a host, a log receiver or a key-table builder nothing fails, and nothing is
    // written relative to the working folder.
    model.Log("nobody listens");
    // None of these calls may fail or write anything without a host.
    model.RebuildKeyTable();
    model.LoadLayerAssignment(false);
    model.LoadLayouts();
    EXPECT_TRUE(model.PresetLayouts.empty());
    EXPECT_FALSE(model.SaveLayerAssignment());
    EXPECT_EQ(model.CreateLayout("Work", "", "Standard"), nullptr);
    // Checks the working folder for files the model could write if it built paths from empty
    // folder and product names.
    EXPECT_FALSE(fs::exists(".json"));
    EXPECT_FALSE(fs::exists("Work.tandemiclayout"));
}

}  // namespace
