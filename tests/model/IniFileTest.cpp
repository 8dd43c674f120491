/*
 * Exercises the INI reader and writer. Lookups by section and key ignore case, and edits keep
 * every other line, comment and line end as it was. Integers and booleans are parsed with
 * fallbacks, and saving goes through a temporary file that keeps permissions and symbolic links.
 * Parsed builds an object from text in memory, so most cases never touch the disk; the load and
 * save cases work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "IniFile.h"
#include "TempFolder.h"

using namespace tandemic;

namespace {

// Parses a string rather than a file, so each case states its whole input inline.
IniFile Parsed(const std::string& text) {
    IniFile ini;
    ini.Parse(text);
    return ini;
}

}  // namespace

TEST(IniFile, LooksUpSectionsAndKeysIgnoringCaseAndTrimsValues) {
    // Spaces around keys and values are dropped, and a line without '=' is skipped. Only the first
    // '=' splits a line, so Path reads as a=b. The same key under [other] stays separate.
    const IniFile ini = Parsed(
        "; comment\n"
        "[Tandemic]\n"
        "  DeviceType =  Tandemic Glide  \n"
        "not a setting\n"
        "Path=a=b\n"
        "[other]\n"
        "devicetype=elsewhere\n");
    EXPECT_EQ(ini.ReadString("tandemic", "DEVICETYPE", "?"), "Tandemic Glide");
    EXPECT_EQ(ini.ReadString("TANDEMIC", "path", "?"), "a=b");
    EXPECT_EQ(ini.ReadString("other", "DeviceType", "?"), "elsewhere");
    EXPECT_EQ(ini.ReadString("tandemic", "missing", "?"), "?");
    EXPECT_EQ(ini.ReadString("nosection", "DeviceType", "?"), "?");
}

TEST(IniFile, WritesKeepEverythingElseInPlace) {
    IniFile ini = Parsed(
        "; kept comment\n"
        "[tandemic]\n"
        "deviceType=Old\n"
        "Unknown=stays\n"
        "garbage line\n"
        "\n"
        "[extra]\n"
        "x=1\n");
    ini.WriteString("TANDEMIC", "DeviceType", "New");  // replaced, keeping the file's spelling
    ini.WriteInteger("tandemic", "Added", 5);          // appended before the blank line
    ini.WriteBool("window-state", "flag", false);      // a new section at the end
    ini.WriteBool("extra", "y", true);
    // A new key goes after the section's last non-blank line, so the blank line still separates
    // [tandemic] from [extra]. A new section is appended at the end after a blank line.
    EXPECT_EQ(ini.Text(),
              "; kept comment\n"
              "[tandemic]\n"
              "deviceType=New\n"
              "Unknown=stays\n"
              "garbage line\n"
              "Added=5\n"
              "\n"
              "[extra]\n"
              "x=1\n"
              "y=1\n"
              "\n"
              "[window-state]\n"
              "flag=0\n");
}

TEST(IniFile, CrlfFilesAreReadAndWrittenBackWithCrlf) {
    // The leading bytes before [a] survive untouched. A line added to a file whose lines end in CR
    // LF also ends in CR LF.
    IniFile ini = Parsed("\xEF\xBB\xBF[a]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadString("a", "k", ""), "v");
    ini.WriteString("a", "n", "w");
    EXPECT_EQ(ini.Text(), "\xEF\xBB\xBF[a]\r\nk=v\r\nn=w\r\n");
}

TEST(IniFile, ALastLineWithoutLineBreakIsRead) {
    IniFile ini = Parsed("[a]\nk=v");
    EXPECT_EQ(ini.ReadString("a", "k", ""), "v");
    // Writing back adds the missing final line break.
    EXPECT_EQ(ini.Text(), "[a]\nk=v\n");
}

TEST(IniFile, LineBreaksInValuesCannotAddLines) {
    IniFile ini;
    ini.WriteString("a", "k", "one\ntwo\r\n[b]");
    // Each CR and each LF in a value becomes a space, so a value can never start a new line or
    // section. Here "one\ntwo\r\n[b]" becomes one, one space, two, two spaces, then [b].
    EXPECT_EQ(ini.Text(), "[a]\nk=one two  [b]\n");
}

TEST(IniFile, IntegersAndBooleansFallBackToTheDefaultWhenMalformed) {
    struct Case {
        const char* value;
        int32_t integer;  // with default 77
        bool boolean;     // with default true
    };
    // Integers must be plain decimal, with an optional single sign and surrounding spaces, and
    // must fit in 32 bits; 2147483648 is one past the largest value and falls back to 77. ReadBool
    // gives false for 0 and for FALSE, and -1 counts as true. Other malformed text falls back to
    // the default, so the true results for abc or 12x only show the fallback.
    const Case cases[] = {
        {"12", 12, true},         {" -3 ", -3, true},   {"+4", 4, true},
        {"0", 0, false},          {"", 77, true},       {"abc", 77, true},
        {"12x", 77, true},        {"1.5", 77, true},    {"2147483647", 2147483647, true},
        {"2147483648", 77, true}, {"0x10", 77, true},   {"+-1", 77, true},
        {"true", 77, true},       {"FALSE", 77, false}, {"-1", -1, true},
    };
    for (const Case& c : cases) {
        const IniFile ini = Parsed(std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger("s", "k", 77), c.integer) << '"' << c.value << '"';
        EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean) << '"' << c.value << '"';
    }
    // A never-parsed object has no sections, so every read returns its default.
    const IniFile empty;
    EXPECT_FALSE(empty.ReadBool("s", "k", false));
    EXPECT_EQ(empty.ReadInteger("s", "k", -9), -9);
}

TEST(IniFile, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    test::TempFolder temp;
    const auto path = temp.write("config.ini", "[a]\nk=old\n").string();
    // Mode 0640 is set first, so the check after saving shows the old file's permissions were
    // carried over.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ini.WriteString("a", "k", "new");
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(temp.read("config.ini"), "[a]\nk=new\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    // The folder must hold only config.ini afterwards; a leftover temporary file would make the
    // count 2.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(IniFile, SaveThroughALinkKeepsTheLink) {
    test::TempFolder temp;
    temp.write("dotfiles/config.ini", "[a]\nk=old\n");
    std::filesystem::create_directories(temp.path() / "home");
    const auto link = temp.path() / "home" / "config.ini";
    // The link target is relative, so it resolves from home into dotfiles.
    std::filesystem::create_symlink("../dotfiles/config.ini", link);
    IniFile ini;
    ASSERT_TRUE(ini.Load(link.string()));
    ini.WriteString("a", "k", "new");
    ASSERT_TRUE(ini.Save(link.string()));
    // Saving must write through to the target and leave the link itself a link rather than a plain
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(temp.read("dotfiles/config.ini"), "[a]\nk=new\n");
}

TEST(IniFile, MissingFileLoadsEmptyAndUnwritableFolderFailsQuietly) {
    test::TempFolder temp;
    IniFile ini;
    // A missing file is not an error: Load succeeds and the text is empty.
    EXPECT_TRUE(ini.Load((temp.path() / "none.ini").string()));
    EXPECT_EQ(ini.Text(), "");
    ini.WriteString("a", "k", "v");
    // Save returns false when the folder does not exist.
    EXPECT_FALSE(ini.Save((temp.path() / "no" / "such" / "folder.ini").string()));
    EXPECT_FALSE(ini.Load(temp.path().string()));  // a folder is no file
}

TEST(IniFile, EveryLineKeepsItsOwnLineEnd) {
    struct Case {
        const char* text;
        const char* afterWrite;  // after writing k=new in section [a]
    };
    // Existing lines keep their line ends byte for byte, even CR CR LF or several CRs. Each
    // inserted k=new line gets LF or CR LF, as the expected texts show.
    const Case cases[] = {
        {"[a]\nk=v\r\r\nx=1\n", "[a]\nk=new\r\r\nx=1\n"},
        {"[a]\r\nk=v\nx=1\r\r\r\n", "[a]\r\nk=new\nx=1\r\r\r\n"},
        {"[a]\n; note\r\r\n\r\r\n", "[a]\n; note\r\r\nk=new\n\r\r\n"},
        {"[a]\r\nx=1\r\r", "[a]\r\nx=1\r\r\nk=new\r\n"},  // the last CR ends the last line
    };
    for (const Case& c : cases) {
        IniFile ini = Parsed(c.text);
        ini.WriteString("a", "k", "new");
        EXPECT_EQ(ini.Text(), c.afterWrite);
        // Parsing the written text and writing it again must give the same bytes, so odd line ends
        // stay stable across saves.
        EXPECT_EQ(Parsed(ini.Text()).Text(), c.afterWrite) << "a second save changes nothing";
    }
}
