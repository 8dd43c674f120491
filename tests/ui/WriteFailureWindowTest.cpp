// Files the window cannot write: the user is told once, with the system's reason, in the window
// and on standard error, and a run whose last settings save failed ends with status 1.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "ClassTandemic.h"
#include "FormNewLayout.h"
#include "MainFormHarness.h"
#include "ScratchMount.h"
#include "XdgAutoStart.h"
#include "formeditlayout.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

// The lines of standard error that tell of a failure.
std::vector<std::string> FailureLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline runs to the end of the output. Setting start to one past
        // end then stops the loop, and an empty output gives no lines.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        // A line counts only when it begins with the ten-character prefix "tandemic: ", which is
        // cut off, so "tandemic: Disk full." gives "Disk full." and any other output is ignored.
        // rfind with position 0 tests only for the prefix.
        if (line.rfind("tandemic: ", 0) == 0) lines.push_back(line.substr(10));
        start = end + 1;
    }
    return lines;
}

// Turns the window's messages into std::string so they compare directly, and print readably,
// against the expected std::vector<std::string>.
std::vector<std::string> Texts(const std::vector<QString>& messages) {
    std::vector<std::string> texts;
    for (const QString& message : messages) texts.push_back(message.toStdString());
    return texts;
}

// The layout the layer file gives the red layer.
std::string RedLayer(const std::string& layerFile) {
    // Parsing without a callback and without exceptions yields a discarded value on bad JSON,
    // which is not an object. An unreadable or half-written file then reports "(not a layer file)"
    // instead of throwing, and a missing "FN_Red" key reports "?".
    const auto file = nlohmann::json::parse(ReadFile(layerFile), nullptr, false);
    return file.is_object() ? file.value("FN_Red", "?") : "(not a layer file)";
}

// Throws if the folder does not exist.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted before two listings are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WriteFailureWindow, LayoutOnAFullDiskIsNotCreatedAndTheReasonIsSaid) {
    MainFormHarness h;
    // Without a mountable scratch disk the full-disk case cannot be made, so the test is skipped
    // and the reason from the mount is reported.
    ScratchMount disk("size=64k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    // The trailing slash lets the expected message append "Tandemic Crest/" directly to this
    // folder.
    const std::string layouts = disk.path().string() + "/";
    h.home.write(".tandemic3/config.ini", "[tandemic]\nLayoutsFolder=" + layouts + "\n");
    TMainForm& form = h.create();
    // Only the new-layout dialog is answered, with the name "Travel" and a click on its Button1.
    // Any other dialog returns whatever result it already has.
    form.DialogHandler = [](QDialog& dialog) {
        if (auto* newLayout = qobject_cast<TfrmNewLayout*>(&dialog)) {
            newLayout->edLayoutName->setText("Travel");
            newLayout->Button1->click();
        }
        return dialog.result();
    };
    // The disk is filled only after the window exists, so starting the window is not what fails.
    disk.Fill();

    // Standard error is captured around the single call. Both checks below expect exactly one
    // entry, so the failure must be told once in the window and once on standard error, with the
    // same words.
    testing::internal::CaptureStderr();
    form.NewLayout();
    const std::string output = testing::internal::GetCapturedStderr();
    const std::string said = "The layout \"Travel\" cannot be created in \"" + layouts +
                             "Tandemic Crest/\": No space left on device.";
    EXPECT_EQ(Texts(h.messages), std::vector<std::string>{said});
    EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
}

// "Launch Tandemic when computer starts" where the start entry cannot be written: the item stays
// unchecked, the settings keep it off, and the user is told why.
TEST(WriteFailureWindow, AStartEntryThatCannotBeWrittenIsToldAndTheItemStaysUnchecked) {
    struct Case {
        const char* name;
        bool readOnly;  // else a file stands where the autostart folder's parent should be
        const char* reason;
    };
    // Each case builds its own harness, so the two cases share no window, home or settings.
    for (const Case& c : {Case{"read-only file system", true, "Read-only file system"},
                          Case{"a file in the way", false, "Not a directory"}}) {
        SCOPED_TRACE(c.name);
        MainFormHarness h;
        std::unique_ptr<ScratchMount> disk;
        fs::path folder;
        if (c.readOnly) {
            disk = std::make_unique<ScratchMount>("size=64k");
            if (!disk->Mounted()) {
                // GTEST_SKIP here would end the whole test. Printing and continuing still lets the
                // "file in the way" case run without a mount.
                std::cout << "skipped: " << disk->Reason() << "\n";
                continue;
            }
            ASSERT_TRUE(disk->MakeReadOnly());
            folder = disk->path() / ".config/autostart";
        } else {
            // A plain file named ".config" makes creating ".config/autostart" fail with "Not a
            // directory".
            h.home.write(".config", "not a folder");
            folder = h.home.path() / ".config/autostart";
        }
        XdgAutoStart entry(folder.string());
        // The form is given this entry, so the start entry is written into the broken folder
        // instead of the real user's autostart folder.
        h.autoStartService = &entry;
        TMainForm& form = h.create();

        testing::internal::CaptureStderr();
        // The options popup is opened first, as a user would before picking the item.
        form.mnuOptionsPopup();
        form.mnuLaunchOnStart->trigger();
        const std::string output = testing::internal::GetCapturedStderr();
        const std::string said = "Tandemic cannot be started with the computer: \"" +
                                 (folder / "tandemic-3.desktop").string() +
                                 "\" cannot be written: " + c.reason + ".";
        EXPECT_EQ(Texts(h.messages), std::vector<std::string>{said});
        EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
        // The item must not stay checked after its write failed, and the in-memory setting must
        // stay off too.
        EXPECT_FALSE(form.mnuLaunchOnStart->isChecked());
        EXPECT_FALSE(form.Settings.AutoStart);
        // Reopening the popup rebuilds the item's state, so a check mark that came back here would
        // show the setting itself had been turned on.
        form.mnuOptionsPopup();
        EXPECT_FALSE(form.mnuLaunchOnStart->isChecked());
        // Nothing saved to the settings file may switch the start entry on.
        EXPECT_EQ(ReadFile(h.configFile()).find("AutoStart=1"), std::string::npos);
    }
}

TEST(WriteFailureWindow, ReadOnlyHomeIsSaidOnceAtStartAndFailsTheRun) {
    MainFormHarness h;
    // Mounting the scratch disk over the harness's home hides what was there. Read-only, every
    // settings write under ".tandemic3/" fails.
    ScratchMount home("size=64k", h.home.path());
    if (!home.Mounted()) {
        GTEST_SKIP() << home.Reason();
    }
    ASSERT_TRUE(home.MakeReadOnly());

    testing::internal::CaptureStderr();
    TMainForm& form = h.create();
    QCoreApplication::processEvents();  // the notice comes once the window runs
    form.SaveSettings();                // a change of a setting
    form.SaveSettings(true);            // the end of the run
    const std::string output = testing::internal::GetCapturedStderr();

    const std::string said = "Settings cannot be saved in \"" + h.homePath() +
                             ".tandemic3/\": Read-only file system. Changes to them will be lost "
                             "when the program ends.";
    // Two failed saves plus the notice at start still give one message and one standard-error
    // line.
    EXPECT_EQ(Texts(h.messages), std::vector<std::string>{said});
    EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
    // The final save, the one passed true, failed, so the run's status is 1.
    EXPECT_EQ(form.ExitStatus(), 1);
}

// Without a mount: a settings file that leads into a missing folder cannot be replaced.
TEST(WriteFailureWindow, SettingsSaveFailureIsSaidOnceAndTheLastSaveDecidesTheExitStatus) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // A clean start has told nothing and would end with status 0.
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(form.ExitStatus(), 0);
    const fs::path config = h.configFile();
    fs::remove(config);
    // The settings file becomes a symlink into a folder that does not exist. Writing through it
    // fails with "No such file or directory", while the message names the symlink's own path.
    fs::create_symlink(h.homePath() + "gone/config.ini", config);
    const std::string said =
        "The settings cannot be saved to \"" + h.configFile() + "\": No such file or directory.";

    testing::internal::CaptureStderr();
    form.SaveSettings();
    form.SaveSettings();
    std::string output = testing::internal::GetCapturedStderr();
    // The second failing save repeats neither the message nor the standard-error line.
    EXPECT_EQ(Texts(h.messages), std::vector<std::string>{said});
    EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
    EXPECT_EQ(form.ExitStatus(), 1);

    // With the symlink gone, the final save can write a fresh file. Its success turns the status
    // back to 0, even though earlier saves failed.
    fs::remove(config);
    form.SaveSettings(true);
    EXPECT_EQ(form.ExitStatus(), 0) << "the last save succeeded";

    // At the end of the run the window is gone: standard error and the status only.
    fs::remove(config);
    fs::create_symlink(h.homePath() + "gone/config.ini", config);
    testing::internal::CaptureStderr();
    form.SaveSettings(true);
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
    // The earlier message is still the only one in the window. This failure reached standard error
    // alone.
    EXPECT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(form.ExitStatus(), 1);
}

// A layer picked, a picture tab changed, the settings opened: each writes the layer file in
// passing. Where it cannot be written the user is told once, and the file keeps what it held.
TEST(WriteFailureWindow, LayerFileThatCannotBeWrittenIsSaidOnceAndKeptWhole) {
    struct Case {
        const char* name;
        bool readOnly;
        const char* reason;
    };
    const Case cases[] = {
        {"full disk", false, "No space left on device"},
        {"read-only file system", true, "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormHarness h;
        ScratchMount disk("size=64k");
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.Reason();
        }
        const std::string folder = disk.path().string() + "/Tandemic Crest/";
        const std::string layerFile = folder + "Tandemic Crest.json";
        // "FN_Red" starts empty, so a red layer found in the file later can only come from a write
        // that went through.
        const std::string held =
            R"({"FN_Default":"QWERTY","FN_Yellow":"","FN_Blue":"QWERTY - Blue","FN_Red":"",)"
            R"("FN_Green":"","FN_Orange":""})";
        fs::create_directories(folder);
        std::ofstream(layerFile) << held;
        h.home.write(".tandemic3/config.ini",
                     "[tandemic]\nLayoutsFolder=" + disk.path().string() + "/\n");
        TMainForm& form = h.create();
        // The disk is broken only after the window has loaded the layer file, so loading still
        // works and only the writes fail.
        if (c.readOnly) {
            ASSERT_TRUE(disk.MakeReadOnly());
        } else {
            disk.Fill();
        }
        // Finds the tree item by exact, case-sensitive name at any depth and assigns it to the red
        // layer. The ASSERT inside a lambda returns only from the lambda, not from the test.
        const auto pickRed = [&form](const char* name) {
            const auto found = form.LayoutsTree->findItems(
                name, Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << name;
            form.LayoutsTree->setCurrentItem(found.first());
            form.pbAssignLayerClick(kLayerRed);
        };

        testing::internal::CaptureStderr();
        pickRed("QWERTY - Yellow");
        form.TabControl1Changing();
        // Each of the three steps tries to write the layer file, yet the checks below allow one
        // message in all.
        form.SettingsBtnClick();  // cancelled
        const std::string output = testing::internal::GetCapturedStderr();

        const std::string said =
            "The layer assignment cannot be saved to \"" + layerFile + "\": " + c.reason + ".";
        EXPECT_EQ(Texts(h.messages), std::vector<std::string>{said});
        EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
        // The failed write must leave the old bytes whole, not an empty or partial file.
        EXPECT_EQ(ReadFile(layerFile), held);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"Tandemic Crest.json"})
            << "no temporary file left behind";

        // A read-only disk cannot be freed, so only the full-disk case goes on to check that the
        // next failure is told again.
        if (c.readOnly) continue;
        // Once a write went through, the next failure is news again.
        disk.Free();
        pickRed("QWERTY - Yellow");
        // Freeing space lets this assignment through, and no new message is added.
        EXPECT_EQ(RedLayer(layerFile), "QWERTY - Yellow");
        EXPECT_EQ(h.messages.size(), 1u);
        disk.Fill();
        testing::internal::CaptureStderr();
        pickRed("QWERTY - Blue");
        EXPECT_EQ(FailureLines(testing::internal::GetCapturedStderr()),
                  std::vector<std::string>{said});
        // The second failure adds a second message. The file keeps "QWERTY - Yellow" from the
        // write that succeeded, not "QWERTY - Blue".
        EXPECT_EQ(h.messages.size(), 2u);
        EXPECT_EQ(RedLayer(layerFile), "QWERTY - Yellow");
    }
}

// A rename writes the new file before it removes the old one, a delete removes the file: where
// the folder refuses, the user is told why, and the files and the list stay as they were.
TEST(WriteFailureWindow, LayoutRenameOrDeleteThatFailsSaysWhyAndChangesNothing) {
    enum class Blocked {
        FullDisk,
        ReadOnly,
        OldFileInUse,  // a mount point cannot be removed: the rename takes its new file back
    };
    struct Case {
        const char* name;
        bool rename;
        Blocked blocked;
        const char* said;
    };
    const Case cases[] = {
        {"rename on a full disk", true, Blocked::FullDisk,
         "The layout \"Work\" cannot be renamed to \"Play\": No space left on device."},
        {"rename on a read-only file system", true, Blocked::ReadOnly,
         "The layout \"Work\" cannot be renamed to \"Play\": Read-only file system."},
        {"rename whose old file cannot be removed", true, Blocked::OldFileInUse,
         "The layout \"Work\" cannot be renamed to \"Play\": Device or resource busy."},
        {"delete on a read-only file system", false, Blocked::ReadOnly,
         "The layout \"Work\" cannot be deleted: Read-only file system."},
        {"delete of a file in use", false, Blocked::OldFileInUse,
         "The layout \"Work\" cannot be deleted: Device or resource busy."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormHarness h;
        // One megabyte leaves room for the saved layout before the disk is filled.
        ScratchMount disk("size=1m");
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.Reason();
        }
        const std::string folder = disk.path().string() + "/Tandemic Crest/";
        const std::string workFile = folder + "Work.tandemiclayout";
        fs::create_directories(folder);
        // The layout is written with the program's own saver, so the window finds a file it can
        // load. held keeps its exact bytes for the checks at the end.
        TTandemicLayout work;
        work.keySet = "Standard";
        work.deviceType = "Tandemic Crest";
        ASSERT_TRUE(work.SaveToFile(workFile));
        const std::string held = ReadFile(workFile);
        h.home.write(".tandemic3/config.ini",
                     "[tandemic]\nLayoutsFolder=" + disk.path().string() + "/\n");
        TMainForm& form = h.create();
        const auto found =
            form.LayoutsTree->findItems("Work", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        form.LayoutsTree->setCurrentItem(found.first());
        ASSERT_EQ(form.CurrentLayoutName(), "Work");
        // The folder's listing before the action; afterwards it must match exactly.
        const std::vector<std::string> files = Names(folder);
        // Every dialog is answered the same way: the edit form gets the name "Play" and is
        // accepted. Only the rename opens that dialog.
        form.DialogHandler = [&form](QDialog& dialog) {
            form.frmEditLayout->edLayoutName->setText("Play");
            form.frmEditLayout->Button1->click();
            return dialog.result();
        };
        // Each yes/no question is answered yes, so the delete is confirmed and then meets the
        // blocked folder.
        form.AskYesNoHandler = [](const QString&) { return true; };
        switch (c.blocked) {
            case Blocked::FullDisk:
                disk.Fill();
                break;
            case Blocked::ReadOnly:
                ASSERT_TRUE(disk.MakeReadOnly());
                break;
            case Blocked::OldFileInUse:
                // The same bytes seen through a bind mount; undone with the scratch disk.
                h.home.write("work", held);
                // Binding a file from home onto the layout file makes it a mount point. Removing
                // or renaming it then fails with "Device or resource busy", while reading it still
                // gives the same bytes. This needs the right to mount, checked here with errno's
                // text.
                ASSERT_EQ(::mount((h.homePath() + "work").c_str(), workFile.c_str(), nullptr,
                                  MS_BIND, nullptr),
                          0)
                    << std::strerror(errno);
                break;
        }

        testing::internal::CaptureStderr();
        if (c.rename) {
            form.mnuEditLayoutClick();
        } else {
            form.bDeleteLayoutClick();
        }
        const std::string output = testing::internal::GetCapturedStderr();

        EXPECT_EQ(Texts(h.messages), std::vector<std::string>{c.said});
        EXPECT_EQ(FailureLines(output), std::vector<std::string>{c.said});
        // After a rename, the new file written before the failed removal must be gone again.
        EXPECT_EQ(Names(folder), files) << "no file gone, none added, no temporary one left";
        EXPECT_EQ(ReadFile(folder + "Work.tandemiclayout"), held);
        ASSERT_NE(form.LayoutsTree->currentItem(), nullptr);
        EXPECT_EQ(form.LayoutsTree->currentItem()->text(0), "Work");
        EXPECT_EQ(form.CurrentLayoutName(), "Work");
        // The program's own list of layouts must still hold "Work" and must not have gained
        // "Play", apart from what the tree shows.
        ASSERT_NE(form.Tandemic->FindLayout("Work"), nullptr);
        EXPECT_EQ(form.Tandemic->FindLayout("Work")->name, "Work");
        EXPECT_EQ(form.Tandemic->FindLayout("Play"), nullptr);
    }
}

// "Save Device" writes the shipped description back, where an installed program's data is not
// the user's to write: the failure is told with its reason, and the file keeps what it held.
TEST(WriteFailureWindow, SaveDeviceThatFailsSaysWhy) {
    struct Case {
        const char* name;
        bool readOnly;
        const char* reason;
    };
    const Case cases[] = {
        {"folder gone", false, "No such file or directory"},
        {"read-only file system", true, "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormHarness h;
        // The test works on a private copy of the program folder, so the shipped device files stay
        // untouched.
        h.UsePrivateProgramFolder();
        const fs::path devices = h.programFolder->path() / "devices";
        std::unique_ptr<ScratchMount> disk;
        if (c.readOnly) {
            // The scratch disk hides the devices folder. The shipped descriptions are copied into
            // it so the window has a device to load and save.
            disk = std::make_unique<ScratchMount>("size=4m", devices);
            if (!disk->Mounted()) {
                GTEST_SKIP() << disk->Reason();
            }
            fs::copy(fs::path(TANDEMIC_TEST_BIN_DIR) / "devices", devices,
                     fs::copy_options::recursive);
        }
        const fs::path folder = devices / "Tandemic Crest";
        const std::string file = (folder / "device.json").string();
        const std::string held = ReadFile(file);
        // An empty read here would mean the description was never there, and the comparison at the
        // end would prove nothing.
        ASSERT_FALSE(held.empty());
        // The window is created while the description is intact. Only afterwards is the folder
        // made read-only or removed.
        TMainForm& form = h.create();
        if (c.readOnly) {
            ASSERT_TRUE(disk->MakeReadOnly());
        } else {
            // With the device's folder gone, the save fails with "No such file or directory".
            fs::remove_all(folder);
        }

        testing::internal::CaptureStderr();
        form.mnuSaveLayoutClick();
        const std::string output = testing::internal::GetCapturedStderr();

        const std::string said =
            "The device \"Tandemic Crest\" cannot be saved to \"" + file + "\": " + c.reason + ".";
        EXPECT_EQ(Texts(h.messages), std::vector<std::string>{said});
        EXPECT_EQ(FailureLines(output), std::vector<std::string>{said});
        // Only the read-only case still has a file whose bytes can be compared. In the other case
        // its folder was removed.
        if (c.readOnly) {
            EXPECT_EQ(ReadFile(file), held);
        }
    }
}
