/*
 * Tests the update check's record handling: ParseUpdateInfo on a table of records and on text that
 * is no document, VersionNumber on good and bad version strings, and IsLinuxPackage on package and
 * installer names. Each row gets a fresh updater whose RunningVersion decides whether the record's
 * version counts as available; when the outcome is BadVersion only the outcome is checked.
 */
#include <gtest/gtest.h>

#include "TandemicUpdate.h"

using namespace tandemic;

namespace {

// One row: the version the program runs, the fetched record text, the expected outcome, and the
// fields info should hold afterwards.
struct RecordCase {
    const char* name;
    const char* running;
    std::string text;
    TUpdateRecord outcome;
    bool available;
    const char* version;
    const char* fileName;
    const char* history;
};

TEST(ParseUpdateInfo, ReadsTheRecordAndComparesVersionsAsNumbers) {
    const RecordCase cases[] = {
        {"newer", "3.08", R"({"version":"3.09","file":"a.deb","history":"Fixes"})",
         TUpdateRecord::Read, true, "3.09", "a.deb", "Fixes"},
        {"same version", "3.08", R"({"version":"3.08"})", TUpdateRecord::Read, false, "3.08", "",
         ""},
        {"older", "3.08", R"({"version":"2.99"})", TUpdateRecord::Read, false, "2.99", "", ""},
        {"3.1 is above 3.08", "3.08", R"({"version":"3.1"})", TUpdateRecord::Read, true, "3.1", "",
         ""},
        {"forced check", "0.01", R"({"version":"3.08"})", TUpdateRecord::Read, true, "3.08", "",
         ""},
        {"version placeholder", "3.08",
         R"({"version":"3.10","file":"Setup-{{version}}-{{version}}.exe","other":1})",
         TUpdateRecord::Read, true, "3.10", "Setup-3.10-3.10.exe", ""},
        {"placeholder is case-sensitive", "3.08",
         R"({"version":"3.10","file":"Setup-{{Version}}.exe"})", TUpdateRecord::Read, true, "3.10",
         "Setup-{{Version}}.exe", ""},
        {"no version", "3.08", R"({"file":"x-{{version}}.deb","history":"h"})", TUpdateRecord::Read,
         false, "", "x-.deb", "h"},
        {"version as a JSON number", "3.08", R"({"version":3.5})", TUpdateRecord::Read, true, "3.5",
         "", ""},
        {"blanks around the number", "3.08", R"({"version":" 3.09 "})", TUpdateRecord::Read, true,
         " 3.09 ", "", ""},
        {"not a number", "3.08", R"({"version":"3.x"})", TUpdateRecord::BadVersion, false, "3.x",
         "", ""},
        {"comma as separator", "3.08", R"({"version":"3,09"})", TUpdateRecord::BadVersion, false,
         "3,09", "", ""},
        {"not a JSON object", "3.08", R"(["3.09"])", TUpdateRecord::Read, false, "", "", ""},
        {"file in a folder", "3.08", R"({"version":"3.09","file":"../../../etc/x.deb"})",
         TUpdateRecord::BadFile, true, "3.09", "../../../etc/x.deb", ""},
        {"backslash", "3.08", R"({"version":"3.09","file":"..\\x.deb"})", TUpdateRecord::BadFile,
         true, "3.09", "..\\x.deb", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh updater per row, so nothing from an earlier row carries over.
        TTandemicUpdater updater;
        updater.RunningVersion = c.running;
        TTandemicUpdateInfo info;
        EXPECT_EQ(updater.ParseUpdateInfo(c.text, info), c.outcome);
        if (c.outcome == TUpdateRecord::BadVersion) continue;  // the check stops here
        EXPECT_EQ(info.Available, c.available);
        EXPECT_EQ(info.Version, c.version);
        EXPECT_EQ(info.FileName, c.fileName);
        EXPECT_EQ(info.History, c.history);
        // No row gives a date or size, and an unknown member such as "other" is ignored, so these
        // stay empty and zero.
        EXPECT_EQ(info.Date, "");
        EXPECT_EQ(info.Size, 0);
    }
}

TEST(ParseUpdateInfo, TextThatIsNoDocumentLeavesTheInfoAlone) {
    for (const std::string text : {"", "not json", R"({"version":"3.09")", "<html>404</html>"}) {
        SCOPED_TRACE(text);
        // Filled with non-default values so that any overwrite or reset would show.
        TTandemicUpdateInfo info{true, "9.99", "", "old.deb", 0, "old"};
        EXPECT_EQ(TTandemicUpdater().ParseUpdateInfo(text, info), TUpdateRecord::None);
        EXPECT_TRUE(info.Available);
        EXPECT_EQ(info.Version, "9.99");
        EXPECT_EQ(info.FileName, "old.deb");
    }
}

// Whitespace around the number is allowed; letters, commas, exponents, nan, inf, a second dot and
// blank text all give nullopt.
TEST(VersionNumber, AcceptsOnlyPlainDecimalNumbers) {
    EXPECT_EQ(VersionNumber("3.08"), 3.08);
    EXPECT_EQ(VersionNumber("3"), 3.0);
    EXPECT_EQ(VersionNumber("\t3.1 "), 3.1);
    for (const char* bad : {"", " ", "3.08b", "v3.08", "3,08", "nan", "inf", "3e2", "3..1"}) {
        EXPECT_EQ(VersionNumber(bad), std::nullopt) << bad;
    }
}

// The suffix decides, with AppImage in any case; a suffix with no name before it, a bare word or a
// trailing slash is no package.
TEST(IsLinuxPackage, TellsPackagesFromInstallersOfOtherSystems) {
    for (const char* yes :
         {"tandemic_3.10_amd64.deb", "tandemic-3.10.x86_64.rpm", "Tandemic-3.10.AppImage",
          "tandemic-3.10.appimage", "tandemic-3.10.tar.gz", "dir/tandemic.tar.xz"}) {
        EXPECT_TRUE(IsLinuxPackage(yes)) << yes;
    }
    for (const char* no : {"TandemicSetup-3.10.exe", "Tandemic.msi", "", ".deb", "readme.txt",
                           "deb", "tandemic.deb/"}) {
        EXPECT_FALSE(IsLinuxPackage(no)) << no;
    }
}

}  // namespace
