/*
 * Tests the rules for layout names and layout files: the name a new layout is offered, the checks
 * in the New and Edit Layout dialogs, and copying an outside file into the user's product folder.
 * Each test gets a fresh test::DialogsModel in env, whose model, temp folder and user folder the
 * helpers share. Files written to a folder count only after env.model.LoadLayouts(), because the
 * proposals and checks look at the model's lists. Imports go through CopyLayoutFileIntoFolder, and
 * the tests check both the returned result and what ends up on disk.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "DialogsTestSupport.h"
#include "FormNewLayout.h"
#include "LayoutFileRules.h"
#include "formeditlayout.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

class LayoutFiles : public ::testing::Test {
protected:
    // A user layout file named name, then reloaded.
    void AddUserLayouts(std::initializer_list<const char*> names) {
        for (const char* name : names) env.WriteLayout(env.userFolder(), name);
        // Reloading is needed: without it the new files would not take part in the name checks or
        // proposals that follow.
        env.model.LoadLayouts();
    }

    // A layout file to import, outside the product folder.
    std::string ImportFile(const std::string& name, const std::string& text) {
        // The source sits under "downloads/" in the temp folder, apart from the user folder, so an
        // import always copies from a different place.
        return env.temp.write("downloads/" + name, text).string();
    }

    // Builds a real layout's JSON and then sets only its version, so a test can make a file of any
    // version. The device type defaults to the Crest, matching the "user/Tandemic Crest/" folder
    // the tests read back.
    static std::string LayoutText(int version, const std::string& deviceType = "Tandemic Crest") {
        TTandemicLayout layout;
        layout.deviceType = deviceType;
        layout.keySet = "Standard";
        nlohmann::json document = nlohmann::json::parse(layout.ToJsonText());
        document["version"] = version;
        return document.dump(1);
    }

    LayoutImportResult Import(const std::string& file) {
        // Every import goes into env.userFolder() under the host's device type.
        return CopyLayoutFileIntoFolder(env.model, file, env.userFolder(), env.host.deviceType);
    }

    test::DialogsModel env;
};

TEST_F(LayoutFiles, NewLayoutNameIsTheFirstFreeCustomName) {
    EXPECT_EQ(ProposeNewLayoutName(env.model, kDefaultNewLayoutBase), "My Custom Layout - Custom");
    // Names are matched with case ignored, so this differently cased file takes the unnumbered
    // name and the proposal moves on to "(2)".
    AddUserLayouts({"my custom layout - CUSTOM"});
    EXPECT_EQ(ProposeNewLayoutName(env.model, kDefaultNewLayoutBase),
              "My Custom Layout - Custom (2)");

    AddUserLayouts({"QWERTY - Custom", "QWERTY - Custom (2)", "QWERTY - Custom (3)",
                    "QWERTY - Custom (4)", "QWERTY - Custom (5)"});
    EXPECT_EQ(ProposeNewLayoutName(env.model, "QWERTY"), "QWERTY - Custom (6)");
    // With the unnumbered name and "(2)" to "(100)" all taken, the test expects the unnumbered
    // name to come back.
    for (int n = 6; n <= 100; ++n) {
        env.WriteLayout(env.userFolder(), "QWERTY - Custom (" + std::to_string(n) + ")");
    }
    env.model.LoadLayouts();
    EXPECT_EQ(ProposeNewLayoutName(env.model, "QWERTY"), "QWERTY - Custom");
}

TEST_F(LayoutFiles, NameChecksOfTheTwoDialogs) {
    AddUserLayouts({"Work"});
    struct Case {
        const char* name;
        const char* newMessage;
        const char* editMessage;  // editing "Work"
    } cases[] = {
        {"", "A name for the layout is required", "Please enter a name for this layout"},
        {"work", "A layout with this name already exists", "A layout by this name already exists"},
        {"WORK", "A layout with this name already exists", "A layout by this name already exists"},
        {"Work", "A layout with this name already exists", ""},
        {"Play", "", ""},
        {"a/b", "A layout name cannot contain \"/\", \"\\\" or control characters",
         "A layout name cannot contain \"/\", \"\\\" or control characters"},
        {"a\\b", "A layout name cannot contain \"/\", \"\\\" or control characters",
         "A layout name cannot contain \"/\", \"\\\" or control characters"},
        {"..", "\"..\" cannot be the name of a layout", "\"..\" cannot be the name of a layout"},
    };
    // The two dialogs word their messages differently. The edit check lets "Work" keep its exact
    // name, but "work" and "WORK" still count as taken.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckNewLayoutName(&env.model, c.name), c.newMessage) << c.name;
        EXPECT_EQ(CheckEditedLayoutName(&env.model, c.name, "Work"), c.editMessage) << c.name;
    }
    EXPECT_EQ(TrimName("  Work \t"), "Work");
}

TEST_F(LayoutFiles, NewLayoutDialogTrimsTheNameAndStaysOpenOnAProblem) {
    AddUserLayouts({"Work"});
    TfrmNewLayout form;
    EXPECT_EQ(form.windowTitle(), "New Layout");
    form.Tandemic = &env.model;
    form.cmbCopyFrom->addItems({"QWERTY", "Work"});
    form.cmbCopyFrom->setCurrentIndex(1);
    form.cmbKeySet->addItem("Standard");
    form.show();
    EXPECT_TRUE(form.labError->isHidden());

    // "work" clashes with the existing "Work" because case is ignored. The dialog then stays open
    // and shows the message in labError.
    form.edLayoutName->setText("work");
    form.Button1->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.labError->isHidden());
    EXPECT_EQ(form.labError->text(), "A layout with this name already exists");

    // A name of spaces only is trimmed to empty and gives the empty-name message, not the clash
    // message.
    form.edLayoutName->setText("  ");
    form.Button1->click();
    EXPECT_EQ(form.labError->text(), "A name for the layout is required");

    // The name is trimmed before it is checked and stored, so LayoutName is "Play". CopyFrom and
    // KeySet come from the two combo boxes.
    form.edLayoutName->setText(" Play ");
    form.Button1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.LayoutName, "Play");
    EXPECT_EQ(form.CopyFrom, "Work");
    EXPECT_EQ(form.KeySet, "Standard");
}

TEST_F(LayoutFiles, EditDialogRefusesAnotherLayoutsNameButNotItsOwn) {
    AddUserLayouts({"Work", "Play"});
    TfrmEditLayout form;
    EXPECT_EQ(form.windowTitle(), "Edit Layout");
    form.Tandemic = &env.model;
    form.OriginalName = "Work";
    form.show();
    form.edLayoutName->setText("play");
    form.Button1->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.labError->text(), "A layout by this name already exists");
    // Cancel rejects the dialog and hides the error line, so the next show starts without the old
    // message.
    form.Button2->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.labError->isHidden());

    form.show();
    // After trimming, "Work " is the layout's own name, so the edit is accepted.
    form.edLayoutName->setText("Work ");
    form.Button1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(LayoutFiles, ImportCopiesTheFileUnderAFreeName) {
    const std::string text = LayoutText(3);
    const std::string file = ImportFile("x.json", text);
    // Importing the same file three times gives "x", then "x - Copy (1)", then "x - Copy (2)":
    // each import finds the earlier copies on disk.
    const char* expected[] = {"x", "x - Copy (1)", "x - Copy (2)"};
    for (const char* name : expected) {
        const LayoutImportResult result = Import(file);
        ASSERT_TRUE(result.Installed) << result.Message;
        EXPECT_EQ(result.LayoutName, name);
        EXPECT_EQ(result.FileName, env.userFolder() + name + ".tandemiclayout");
        // Copied unchanged, byte for byte.
        EXPECT_EQ(env.temp.read("user/Tandemic Crest/" + std::string(name) + ".tandemiclayout"),
                  text);
    }

    // Only the ".tandemiclayout" ending is removed from the file name, so "my.layout" is the name
    // taken and the copy becomes "my.layout - Copy (1)".
    env.WriteLayout(env.userFolder(), "my.layout");
    const LayoutImportResult dotted = Import(ImportFile("my.layout.tandemiclayout", text));
    EXPECT_EQ(dotted.LayoutName, "my.layout - Copy (1)");
}

TEST_F(LayoutFiles, ImportKeepsAVersionTwoFileAsItIs) {
    const std::string text = LayoutText(2);
    const LayoutImportResult result = Import(ImportFile("old.tandemiclayout", text));
    ASSERT_TRUE(result.Installed) << result.Message;
    // A version 2 file is accepted and copied byte for byte, with no conversion.
    EXPECT_EQ(env.temp.read("user/Tandemic Crest/old.tandemiclayout"), text);
}

TEST_F(LayoutFiles, ImportRefusesOtherVersionsAndOtherFiles) {
    const std::string texts[] = {LayoutText(1), LayoutText(4),         "not json",
                                 "[1, 2]",      R"({"version": "3"})", R"({"name": "no version"})"};
    // Versions 1 and 4, text that is not JSON, a JSON array, a version given as a string, and a
    // missing version all give the same wrong-version message.
    for (const std::string& text : texts) {
        const LayoutImportResult result = Import(ImportFile("bad.tandemiclayout", text));
        EXPECT_FALSE(result.Installed) << text;
        EXPECT_EQ(result.Message, kImportWrongVersion) << text;
    }
    // A refused import does not even create the product folder.
    EXPECT_FALSE(fs::exists(env.userFolder()));
}

TEST_F(LayoutFiles, ImportRefusesWhatTheLayoutListWouldNotShow) {
    // Another product's layout would be copied and then left out of the list.
    LayoutImportResult result = Import(ImportFile("glide.json", LayoutText(3, "Tandemic Glide")));
    EXPECT_FALSE(result.Installed);
    EXPECT_EQ(result.Message,
              "This layout belongs to the product \"Tandemic Glide\". Choose that product with "
              "\"Change Tandemic Product\" in the Devices menu, then install it again.");

    // The version is fine but "keys" is not the expected object, so the file is reported as
    // damaged.
    result = Import(ImportFile("broken.json", R"({"version": 3, "keys": [1]})"));
    EXPECT_FALSE(result.Installed);
    EXPECT_EQ(result.Message, "This layout cannot be installed because the file is damaged.");
    EXPECT_FALSE(fs::exists(env.userFolder()));
}

TEST_F(LayoutFiles, ImportNeverShadowsALoadedLayout) {
    // Names are found with letter case ignored, presets first: a user file named like a preset
    // could never be edited.
    env.WriteLayout(env.presetFolder(), "QWERTY");
    // A preset named "QWERTY" blocks "qwerty" too, so the import takes the first copy name.
    env.model.LoadLayouts();
    const LayoutImportResult result = Import(ImportFile("qwerty.json", LayoutText(3)));
    ASSERT_TRUE(result.Installed) << result.Message;
    EXPECT_EQ(result.LayoutName, "qwerty - Copy (1)");
}

TEST_F(LayoutFiles, ImportWithEveryNameTakenOrAnUnusableNameAsksForARename) {
    const std::string text = LayoutText(3);
    env.WriteLayout(env.userFolder(), "full");
    // With the base name and copies 1 to 100 all taken, no free name is left.
    for (int n = 1; n <= 100; ++n) {
        env.WriteLayout(env.userFolder(), "full - Copy (" + std::to_string(n) + ")");
    }
    EXPECT_EQ(Import(ImportFile("full.json", text)).Message, kImportNoFreeName);
    // A backslash in the name, or an empty name left once the ending is removed, gives the same
    // no-free-name message.
    EXPECT_EQ(Import(ImportFile("back\\slash.json", text)).Message, kImportNoFreeName);
    EXPECT_EQ(Import(ImportFile(".tandemiclayout", text)).Message, kImportNoFreeName);
}

TEST_F(LayoutFiles, ImportOfAMissingFileSaysWhy) {
    const std::string missing = (env.temp.path() / "nowhere.json").string();
    const LayoutImportResult result = Import(missing);
    EXPECT_FALSE(result.Installed);
    // The message carries the system's reason for failing to open the file.
    EXPECT_EQ(result.Message,
              "The file \"" + missing + "\" cannot be read: No such file or directory");
}

TEST_F(LayoutFiles, ImportIntoAFolderThatCannotBeWrittenSaysSo) {
    // A file where the product folder should be.
    env.temp.write("user/Tandemic Crest", "");
    const std::string folder = env.userFolder();
    const LayoutImportResult result = Import(ImportFile("x.json", LayoutText(3)));
    EXPECT_FALSE(result.Installed);
    EXPECT_EQ(result.Message, "The layout cannot be written to \"" + folder +
                                  "x.tandemiclayout\": Not a directory");
}

}  // namespace
