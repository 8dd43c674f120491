/*
 * Checks how the data folder is found from a program folder. The program folder itself counts when
 * it holds both devices and layouts; otherwise share/tandemic under its parent counts; otherwise
 * nothing is found. It also checks the message that lists where the lookup looked, and how the
 * icon theme folder is chosen.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DataFolders.h"
#include "TempFolder.h"

using namespace tandemic;
namespace fs = std::filesystem;

TEST(DataFolders, BesideTheProgramThenShareOfItsParentElseNone) {
    struct Case {
        const char* dataAt;  // below the temp folder; empty: nowhere
        const char* found;
    };
    // There are three cases: data beside the program, data in share/tandemic of the program
    // folder's parent, and no data at all. The value of found is the expected folder below the
    // temp folder, with a trailing slash, or empty when nothing should be found.
    for (const Case& c : {Case{"usr/bin", "usr/bin/"},
                          Case{"usr/share/tandemic", "usr/share/tandemic/"}, Case{"", ""}}) {
        SCOPED_TRACE(c.dataAt);
        // Each case gets a fresh temporary folder, so folders made for one case are gone in the
        // next.
        test::TempFolder root;
        fs::create_directories(root.path() / "usr/bin");
        if (*c.dataAt != '\0') {
            fs::create_directories(root.path() / c.dataAt / "devices");
            fs::create_directories(root.path() / c.dataAt / "layouts");
        }
        // The program folder is passed with a trailing slash here, and the found folders in the
        // cases end in one too.
        const std::string program = (root.path() / "usr/bin").string() + "/";
        const auto found = FindDataFolder(program);
        if (*c.found == '\0') {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, (root.path() / c.found).string());
        }
    }
}

TEST(DataFolders, AFolderWithoutLayoutsDoesNotCountAndTheMessageNamesWhereItLooked) {
    test::TempFolder root;
    fs::create_directories(root.path() / "bin/devices");
    // This program folder has no trailing slash, yet the message is expected to name both folders
    // with one.
    const std::string program = (root.path() / "bin").string();
    EXPECT_FALSE(FindDataFolder(program));
    const std::string message = MissingDataMessage(program);
    // Each candidate folder is expected on its own line of the message, ending in a slash followed
    // by a line break.
    EXPECT_NE(message.find((root.path() / "bin").string() + "/\n"), std::string::npos) << message;
    EXPECT_NE(message.find((root.path() / "share/tandemic").string() + "/\n"), std::string::npos)
        << message;
}

TEST(DataFolders, IconsBesideTheDataOrInTheDesktopsIconTheme) {
    test::TempFolder root;
    fs::create_directories(root.path() / "share/tandemic");
    // With no icons folder anywhere, the result is an empty string. Once share/icons/hicolor
    // exists beside the data folder's parent, that folder is returned. An icons/hicolor folder
    // inside the data folder then wins over it.
    EXPECT_EQ(IconThemeFolder((root.path() / "share/tandemic/").string()), "");
    fs::create_directories(root.path() / "share/icons/hicolor/48x48/apps");
    EXPECT_EQ(IconThemeFolder((root.path() / "share/tandemic/").string()),
              (root.path() / "share/icons/hicolor/").string());
    fs::create_directories(root.path() / "share/tandemic/icons/hicolor");
    EXPECT_EQ(IconThemeFolder((root.path() / "share/tandemic/").string()),
              (root.path() / "share/tandemic/icons/hicolor/").string());
}
