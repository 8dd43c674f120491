/*
 * Tests SettingsStore, which keeps TandemicSettings and WindowState in .tandemic3/config.ini under
 * a home folder, works out layout folders and registers start-up through an IAutoStart. Each test
 * gets a fresh TempFolder as home and a FakeAutoStart whose success can be switched off. The tests
 * cover first-run defaults, the exact text of a new file, round trips, merging into an existing
 * file while keeping foreign lines and line endings, fallback on bad values, clamping of window
 * values, and failure results. The free function PlanWindowGeometry is checked for when stored
 * bounds and panel sizes are applied.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AtomicFileWrite.h"
#include "TandemicSettings.h"
#include "TempFolder.h"

using namespace tandemic;

namespace {

// Builds a path to a file in the test data folder named by the TANDEMIC_MODEL_TEST_DATA
// definition.
std::string Fixture(const char* name) { return std::string(TANDEMIC_MODEL_TEST_DATA) + "/" + name; }

// Register records the path it is given before checking works, so a test can see that path even
// when registration is made to fail. With works false, neither Register nor Unregister changes
// registered.
class FakeAutoStart : public IAutoStart {
public:
    bool IsRegistered() const override { return registered; }
    bool Register(const std::string& programPath) override {
        registeredPath = programPath;
        if (!works) return false;
        registered = true;
        return true;
    }
    bool Unregister() override {
        if (!works) return false;
        registered = false;
        return true;
    }

    bool works = true;
    bool registered = false;
    std::string registeredPath;
};

class SettingsTest : public ::testing::Test {
protected:
    std::string Home() const { return home.path().string(); }
    std::string Config() const { return home.read(".tandemic3/config.ini"); }

    test::TempFolder home;
    FakeAutoStart autoStart;
    // This member must stay declared after home and autoStart. Members are built in declaration
    // order, so this keeps the home folder existing and the autoStart reference pointing at a
    // constructed object when the store is made.
    SettingsStore store{home.path().string(), "/opt/tandemic/tandemic", autoStart};
};

}  // namespace

// Tab is set beforehand to show that LoadSettings overwrites every field with its default instead
// of keeping old values. A missing file is not a failure: the folder is created, no config.ini is
// written, and window geometry loads as zeros.
TEST_F(SettingsTest, FirstRunGivesTheDefaultsAndCreatesOnlyTheFolder) {
    TandemicSettings s;
    s.Tab = "stale";
    ASSERT_TRUE(store.LoadSettings(s));
    EXPECT_EQ(s.Tab, "");
    EXPECT_EQ(s.DeviceType, "Tandemic Crest");
    EXPECT_EQ(s.StoredDeviceType, "");
    EXPECT_TRUE(s.AutoStart);
    EXPECT_EQ(s.MatrixExePath, "");
    EXPECT_EQ(s.RawInputMouseMode, 3);
    EXPECT_EQ(s.RawInputMouseMultiplier, 10);
    EXPECT_EQ(s.AccelerationPlan, 1);
    EXPECT_EQ(s.LayoutsFolder, Home() + "/.tandemic3/");
    EXPECT_TRUE(s.EnableKeyboardHook);
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".tandemic3"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".tandemic3" / "config.ini"));

    WindowState w;
    w.Width = 99;
    ASSERT_TRUE(store.LoadWindowGeometry(w));
    EXPECT_EQ(w.Width, 0);
}

// Checks the whole file text. [tandemic] keys come in a fixed order with booleans as 0 or 1, then
// a blank line. [window-state] follows with WindowState's fields in brace order: Top, Left, Width,
// Height and the three panel sizes. A new file uses bare LF, and StoredDeviceType is not written.
TEST_F(SettingsTest, ANewFileHoldsBothSectionsInTheirOrder) {
    TandemicSettings s;
    ASSERT_TRUE(store.LoadSettings(s));
    s.Tab = "Top";
    s.AutoStart = false;
    s.MatrixExePath = "/usr/bin/upload";
    WindowState w{10, 20, 1024, 700, 250, 300, 200};
    ASSERT_TRUE(store.SaveSettings(s, w));
    EXPECT_EQ(Config(),
              "[tandemic]\n"
              "Tab=Top\n"
              "DeviceType=Tandemic Crest\n"
              "AutoStart=0\n"
              "MatrixExePath=/usr/bin/upload\n"
              "RawInputMouseMode=3\n"
              "RawInputMouseMultiplier=10\n"
              "AccelerationPlan=1\n"
              "LayoutsFolder=" +
                  Home() +
                  "/.tandemic3/\n"
                  "EnableKeyboardHook=1\n"
                  "\n"
                  "[window-state]\n"
                  "top=10\n"
                  "left=20\n"
                  "width=1024\n"
                  "height=700\n"
                  "layout-panel-width=250\n"
                  "top-panel-height=300\n"
                  "bottom-panel-height=200\n");
}

// Negative values (multiplier -4, top -5) and false booleans must come back unchanged.
// StoredDeviceType is filled on load with the device type the file held.
TEST_F(SettingsTest, ValuesSurviveASaveAndLoad) {
    TandemicSettings s;
    s.Tab = "Side view";
    s.DeviceType = "Tandemic Glide";
    s.AutoStart = false;
    s.MatrixExePath = "/x/upload";
    s.RawInputMouseMode = 1;
    s.RawInputMouseMultiplier = -4;
    s.AccelerationPlan = 2;
    s.LayoutsFolder = "/data/layouts";
    s.EnableKeyboardHook = false;
    const WindowState w{-5, 7, 800, 600, 1, 2, 3};
    ASSERT_TRUE(store.SaveSettings(s, w));

    TandemicSettings r;
    ASSERT_TRUE(store.LoadSettings(r));
    EXPECT_EQ(r.Tab, s.Tab);
    EXPECT_EQ(r.DeviceType, "Tandemic Glide");
    EXPECT_EQ(r.StoredDeviceType, "Tandemic Glide");
    EXPECT_FALSE(r.AutoStart);
    EXPECT_EQ(r.MatrixExePath, s.MatrixExePath);
    EXPECT_EQ(r.RawInputMouseMode, 1);
    EXPECT_EQ(r.RawInputMouseMultiplier, -4);
    EXPECT_EQ(r.AccelerationPlan, 2);
    EXPECT_EQ(r.LayoutsFolder, "/data/layouts");
    EXPECT_FALSE(r.EnableKeyboardHook);

    WindowState rw;
    ASSERT_TRUE(store.LoadWindowGeometry(rw));
    EXPECT_EQ(rw.Top, -5);
    EXPECT_EQ(rw.Left, 7);
    EXPECT_EQ(rw.Width, 800);
    EXPECT_EQ(rw.Height, 600);
    EXPECT_EQ(rw.LayoutPanelWidth, 1);
    EXPECT_EQ(rw.TopPanelHeight, 2);
    EXPECT_EQ(rw.BottomPanelHeight, 3);
}

// The existing section is matched regardless of case ([TANDEMIC], devicetype). Its unknown keys
// and the other sections are kept, and missing keys such as Tab are added at the end of that
// section. Added lines follow the file's CRLF endings, which the final loop checks at every line
// feed.
TEST_F(SettingsTest, SavingKeepsForeignLinesAndTheFilesLineEnds) {
    home.write(".tandemic3/config.ini",
               "[TANDEMIC]\r\n"
               "devicetype=Tandemic Glide\r\n"
               "Future=keep me\r\n"
               "\r\n"
               "[plugins]\r\n"
               "a=b\r\n");
    TandemicSettings s;
    ASSERT_TRUE(store.LoadSettings(s));
    EXPECT_EQ(s.DeviceType, "Tandemic Glide");
    ASSERT_TRUE(store.SaveSettings(s, WindowState{}));
    const std::string text = Config();
    EXPECT_EQ(text.find("[TANDEMIC]\r\ndevicetype=Tandemic Glide\r\nFuture=keep me\r\nTab=\r\n"),
              0u)
        << text;
    EXPECT_NE(text.find("\r\n[plugins]\r\na=b\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n[window-state]\r\ntop=0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("DeviceType="), std::string::npos);  // not added a second time
    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
}

// Each bad value gives its default rather than zero: "maybe" gives true, "three" gives 3, an empty
// value gives 10, and 99999999999, too big for 32 bits, gives 1. Valid lines beside bad ones still
// load, as height 480 and EnableKeyboardHook=0 show.
TEST_F(SettingsTest, MalformedNumbersAndBooleansGiveTheDefaults) {
    home.write(".tandemic3/config.ini",
               "[tandemic]\n"
               "AutoStart=maybe\n"
               "RawInputMouseMode=three\n"
               "RawInputMouseMultiplier=\n"
               "AccelerationPlan=99999999999\n"
               "EnableKeyboardHook=0\n"
               "[window-state]\n"
               "width=wide\n"
               "height=480\n");
    TandemicSettings s;
    ASSERT_TRUE(store.LoadSettings(s));
    EXPECT_TRUE(s.AutoStart);
    EXPECT_EQ(s.RawInputMouseMode, 3);
    EXPECT_EQ(s.RawInputMouseMultiplier, 10);
    EXPECT_EQ(s.AccelerationPlan, 1);
    EXPECT_FALSE(s.EnableKeyboardHook);
    WindowState w;
    ASSERT_TRUE(store.LoadWindowGeometry(w));
    EXPECT_EQ(w.Width, 0);
    EXPECT_EQ(w.Height, 480);
}

// Each value is clamped to -32767..32767, so 2147483647 becomes 32767 and -32768 becomes -32767,
// keeping the range symmetric.
TEST_F(SettingsTest, WindowStateValuesAreHeldWithinWhatAScreenCanHave) {
    home.write(".tandemic3/config.ini",
               "[window-state]\n"
               "top=2147483647\n"
               "left=-2147483648\n"
               "width=32768\n"
               "height=-32768\n"
               "layout-panel-width=32767\n"
               "top-panel-height=-32767\n"
               "bottom-panel-height=300\n");
    WindowState w;
    ASSERT_TRUE(store.LoadWindowGeometry(w));
    EXPECT_EQ(w.Top, 32767);
    EXPECT_EQ(w.Left, -32767);
    EXPECT_EQ(w.Width, 32767);
    EXPECT_EQ(w.Height, -32767);
    EXPECT_EQ(w.LayoutPanelWidth, 32767);
    EXPECT_EQ(w.TopPanelHeight, -32767);
    EXPECT_EQ(w.BottomPanelHeight, 300);
    // A right or bottom edge computed from them cannot overflow.
    EXPECT_LE(int64_t{w.Left} + w.Width, int64_t{INT32_MAX});
    EXPECT_LE(int64_t{w.Top} + w.Height, int64_t{INT32_MAX});
    // Clamping keeps what the values mean: a non-positive panel size still leaves the panels.
    EXPECT_FALSE(PlanWindowGeometry(w).ApplyPanels);
}

// A setting is used only when it names an existing directory, with one trailing slash added if
// absent. Empty, missing and plain-file paths fall back to .tandemic3/ under home. The product
// folder appends DeviceType and a slash but is not created, as the last check shows.
TEST_F(SettingsTest, LayoutFoldersFallBackToTheConfigFolder) {
    const std::filesystem::path custom = home.path() / "My Layouts";
    std::filesystem::create_directories(custom);
    home.write("a-file", "");
    struct Case {
        std::string setting;
        std::string root;
    };
    const std::string fallback = Home() + "/.tandemic3/";
    const Case cases[] = {
        {custom.string(), custom.string() + "/"},
        {custom.string() + "/", custom.string() + "/"},
        {"", fallback},
        {(home.path() / "missing").string(), fallback},
        {(home.path() / "a-file").string(), fallback},
    };
    for (const Case& c : cases) {
        TandemicSettings s;
        s.LayoutsFolder = c.setting;
        s.DeviceType = "Tandemic Glide";
        EXPECT_EQ(store.LayoutsRootFolder(s), c.root) << c.setting;
        EXPECT_EQ(store.ProductLayoutsFolder(s), c.root + "Tandemic Glide/") << c.setting;
    }
    EXPECT_EQ(store.DefaultLayoutsFolder(), fallback);
    EXPECT_FALSE(std::filesystem::exists(custom / "Tandemic Glide"));
}

// One call to ConfigFile gives exactly one log line, holding the same path it returns.
TEST_F(SettingsTest, ConfigFileIsReportedToTheLog) {
    std::vector<std::string> log;
    store.OnLog = [&](const std::string& line) { log.push_back(line); };
    EXPECT_EQ(store.ConfigFile(), Home() + "/.tandemic3/config.ini");
    EXPECT_EQ(log, std::vector<std::string>{Home() + "/.tandemic3/config.ini"});
}

// A plain file where .tandemic3 should be makes every file step fail. LoadSettings still fills the
// defaults before returning false. SetAutoStart registers the entry before its save fails, and the
// entry stays registered.
TEST_F(SettingsTest, FailuresComeBackAsResults) {
    home.write(".tandemic3", "a file where the folder belongs");
    TandemicSettings s;
    s.RawInputMouseMode = 0;
    EXPECT_FALSE(store.LoadSettings(s));
    EXPECT_EQ(s.RawInputMouseMode, 3);  // the defaults still apply
    EXPECT_FALSE(store.SaveSettings(s, WindowState{}));
    EXPECT_FALSE(store.SetAutoStart(s, WindowState{}, true));
    EXPECT_TRUE(autoStart.registered);
}

// SetAutoStart passes the program path given to the store, updates s.AutoStart and writes the
// file. When the fake refuses, the call returns false, yet s.AutoStart and the file still say 1.
TEST_F(SettingsTest, SetAutoStartChangesTheEntryAndAlwaysSaves) {
    TandemicSettings s;
    ASSERT_TRUE(store.SetAutoStart(s, WindowState{}, true));
    EXPECT_TRUE(store.IsAutoStartRegistered());
    EXPECT_EQ(autoStart.registeredPath, "/opt/tandemic/tandemic");
    EXPECT_NE(Config().find("AutoStart=1\n"), std::string::npos);

    ASSERT_TRUE(store.SetAutoStart(s, WindowState{}, false));
    EXPECT_FALSE(s.AutoStart);
    EXPECT_FALSE(store.IsAutoStartRegistered());
    EXPECT_NE(Config().find("AutoStart=0\n"), std::string::npos);

    autoStart.works = false;
    EXPECT_FALSE(store.SetAutoStart(s, WindowState{}, true));
    EXPECT_TRUE(s.AutoStart);
    EXPECT_NE(Config().find("AutoStart=1\n"), std::string::npos);
}

// Bounds are skipped only when width and height are both 0; width 800 with height 0 still applies
// them. Panels need all three sizes above 0. In the case where bounds are skipped, panels are
// skipped too, even though all three sizes are 100.
TEST(WindowGeometry, BoundsApplyUnlessWidthAndHeightAreBothZero) {
    struct Case {
        WindowState state;
        bool bounds;
        bool panels;
    };
    const Case cases[] = {
        {{5, 5, 0, 0, 100, 100, 100}, false, false}, {{0, 0, 0, 500, 0, 0, 0}, true, false},
        {{0, 0, 800, 0, 10, 10, 10}, true, true},    {{0, 0, 800, 600, 10, 0, 10}, true, false},
        {{0, 0, 800, 600, 10, 10, -1}, true, false}, {{0, 0, 800, 600, 1, 1, 1}, true, true},
    };
    for (const Case& c : cases) {
        const WindowGeometryPlan plan = PlanWindowGeometry(c.state);
        EXPECT_EQ(plan.ApplyBounds, c.bounds) << c.state.Width << "x" << c.state.Height;
        EXPECT_EQ(plan.ApplyPanels, c.panels) << c.state.LayoutPanelWidth;
    }
}

// The file is saved three times in a row, and each time every checked line must keep its run of
// two or three carriage returns. So a save neither adds nor drops a CR on these lines.
TEST_F(SettingsTest, SavingKeepsCarriageReturnsOfEveryLine) {
    // Lines that end in two or three carriage returns in a file whose first line ends in LF.
    std::string original;
    ASSERT_TRUE(ReadWholeFile(Fixture("ini-cr-line-ends.ini"), original));
    home.write(".tandemic3/config.ini", original);
    for (int save = 1; save <= 3; ++save) {
        TandemicSettings s;
        ASSERT_TRUE(store.LoadSettings(s));
        EXPECT_EQ(s.MatrixExePath, "/opt/matrix/run");
        ASSERT_TRUE(store.SaveSettings(s, WindowState{}));
        const std::string text = Config();
        for (const char* kept : {"[tandemic]\nDeviceType=Tandemic Glide\r\r\n",
                                 "MatrixExePath=/opt/matrix/run\r\r\r\n", "; kept as written\r\r\n",
                                 "\n[other]\r\nnote=two carriage returns\r\r\n"}) {
            EXPECT_NE(text.find(kept), std::string::npos) << "save " << save << ": " << kept;
        }
    }
}

// Only the four product names are accepted, matched exactly including case. Paths, "..", a
// trailing slash, unknown names, a lowercase name and an empty value all give kDefaultDeviceType.
// As a result, the product folder is a plain name directly under the root in every case.
TEST_F(SettingsTest, OnlyAKnownProductIsTakenAsDeviceType) {
    std::string outside;
    ASSERT_TRUE(ReadWholeFile(Fixture("ini-device-type-outside.ini"), outside));
    struct Case {
        std::string file;
        std::string deviceType;
    };
    const Case cases[] = {
        {outside, kDefaultDeviceType},
        {"[tandemic]\nDeviceType=/etc\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=Tandemic Glide/../../x\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=Tandemic Glide/\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=..\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=Tandemic Pro\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=tandemic glide\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=\n", kDefaultDeviceType},
        {"[tandemic]\nDeviceType=Tandemic Crest\n", "Tandemic Crest"},
        {"[tandemic]\nDeviceType=Tandemic Glide\n", "Tandemic Glide"},
        {"[tandemic]\nDeviceType=Tandemic Glide and Crest\n", "Tandemic Glide and Crest"},
        {"[tandemic]\nDeviceType=Tandemic Crest and Glide\n", "Tandemic Crest and Glide"},
    };
    const std::string root = Home() + "/.tandemic3/";
    for (const Case& c : cases) {
        home.write(".tandemic3/config.ini", c.file);
        TandemicSettings s;
        ASSERT_TRUE(store.LoadSettings(s));
        EXPECT_EQ(s.DeviceType, c.deviceType) << c.file;
        EXPECT_EQ(store.ProductLayoutsFolder(s), root + c.deviceType + "/") << c.file;
    }
}
