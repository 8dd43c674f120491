/*
 * Tests XdgAutoStart's desktop entry in an autostart folder: the exact entry text with no .tmp
 * file left, escaping of the program path in the Exec line, newlines refused, failures returned as
 * false, and the default folder taken from XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "XdgAutoStart.h"

using namespace tandemic;

TEST(XdgAutoStart, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    test::TempFolder home;
    XdgAutoStart autoStart((home.path() / ".config/autostart").string());
    EXPECT_FALSE(autoStart.IsRegistered());
    EXPECT_TRUE(autoStart.Unregister());  // nothing to remove is no failure

    ASSERT_TRUE(autoStart.Register("/opt/Tandemic Software/tandemic"));
    EXPECT_TRUE(autoStart.IsRegistered());
    EXPECT_EQ(home.read(".config/autostart/tandemic-3.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tandemic Software\n"
              "Exec=\"/opt/Tandemic Software/tandemic\" --minimize\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/autostart/tandemic-3.desktop.tmp"));

    ASSERT_TRUE(autoStart.Unregister());
    EXPECT_FALSE(autoStart.IsRegistered());
}

TEST(XdgAutoStart, ReservedCharactersOfThePathAreEscaped) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // The expected lines show the file literally: a quote, $ or ` gets two backslashes before it,
    // a backslash becomes four, and % becomes %%.
    const Case cases[] = {
        {"/a/b", R"(Exec="/a/b" --minimize)"},
        {"/a\"b", R"(Exec="/a\\"b" --minimize)"},
        {"/$HOME/`x`", R"(Exec="/\\$HOME/\\`x\\`" --minimize)"},
        {"/a\\b", R"(Exec="/a\\\\b" --minimize)"},
        {"/100%/t", R"(Exec="/100%%/t" --minimize)"},
    };
    for (const Case& c : cases) {
        const auto text = XdgAutoStart::EntryText(c.path);
        ASSERT_TRUE(text.has_value()) << c.path;
        EXPECT_NE(text->find(std::string(c.exec) + "\n"), std::string::npos) << *text;
    }
    // A newline cannot go into the one-line Exec key, so such a path gives no entry text.
    EXPECT_FALSE(XdgAutoStart::EntryText("/a\nb").has_value());
}

TEST(XdgAutoStart, FailuresComeBackAsResults) {
    test::TempFolder home;
    // A plain file named .config stands where the folder must be created, so Register fails and
    // nothing counts as registered.
    home.write(".config", "a file where the folder belongs");
    XdgAutoStart autoStart((home.path() / ".config/autostart").string());
    EXPECT_FALSE(autoStart.Register("/opt/tandemic"));
    EXPECT_FALSE(autoStart.IsRegistered());
    XdgAutoStart good((home.path() / "autostart").string());
    // This folder can be created; only the newline in the path makes Register fail.
    EXPECT_FALSE(good.Register("/bad\npath"));
    EXPECT_FALSE(good.IsRegistered());
}

TEST(XdgAutoStart, DefaultFolderFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv runs, which may invalidate getenv's pointer.
    const std::string restore = saved ? saved : "";
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutoStart::DefaultFolder("/home/u"), "/home/u/.config/autostart");
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(XdgAutoStart::DefaultFolder("/home/u"), "/xdg/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME is ignored and the home's .config used instead.
    EXPECT_EQ(XdgAutoStart::DefaultFolder("/home/u"), "/home/u/.config/autostart");
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}
