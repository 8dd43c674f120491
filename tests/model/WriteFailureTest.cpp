#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "AtomicFileWrite.h"
#include "IniFile.h"
#include "ScratchMount.h"
#include "TandemicSettings.h"
#include "TempFolder.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

class NoAutoStart : public IAutoStart {
public:
    bool IsRegistered() const override { return false; }
    bool Register(const std::string&) override { return true; }
    bool Unregister() override { return true; }
};

size_t Entries(const std::filesystem::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace

// A failed write must say why: the caller's message carries the system's reason.
TEST(WriteFailure, TheSystemsReasonComesBackAndTheOldFileStays) {
    struct Case {
        const char* name;
        const char* options;
        bool fill;
        bool readOnly;
        int error;
    };
    const Case cases[] = {
        {"full disk", "size=64k", true, false, ENOSPC},
        {"read-only file system", "size=64k", false, true, EROFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchMount disk(c.options);
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.Reason();
        }
        const std::string path = (disk.path() / "config.ini").string();
        ASSERT_TRUE(WriteFileAtomically(path, "[tandemic]\nTab=old\n"));
        if (c.fill) disk.Fill();
        if (c.readOnly) {
            ASSERT_TRUE(disk.MakeReadOnly());
        }
        const size_t before = Entries(disk.path());

        errno = 0;
        EXPECT_FALSE(WriteFileAtomically(path, std::string(8192, 'n')));
        EXPECT_EQ(errno, c.error) << SystemReason(errno);
        std::string kept;
        ASSERT_TRUE(ReadWholeFile(path, kept));
        EXPECT_EQ(kept, "[tandemic]\nTab=old\n");
        EXPECT_EQ(Entries(disk.path()), before) << "no temporary file left behind";

        IniFile ini;
        ASSERT_TRUE(ini.Load(path));
        ini.WriteString("tandemic", "Tab", std::string(8192, 't'));
        errno = 0;
        EXPECT_FALSE(ini.Save(path));
        EXPECT_EQ(errno, c.error);
    }
}

TEST(WriteFailure, ReadOnlyHomeIsFoundAtStartAndEverySaveSaysWhy) {
    ScratchMount home("size=64k");
    if (!home.Mounted()) {
        GTEST_SKIP() << home.Reason();
    }
    ASSERT_TRUE(home.MakeReadOnly());
    NoAutoStart autoStart;
    const SettingsStore store(home.path().string(), "/usr/bin/tandemic", autoStart);
    EXPECT_EQ(store.WriteProblem(), EROFS);
    TandemicSettings settings;
    errno = 0;
    EXPECT_FALSE(store.SaveSettings(settings, WindowState{}));
    EXPECT_EQ(errno, EROFS);
}

TEST(WriteFailure, WritableHomeAndFolderInTheWay) {
    TempFolder home;
    NoAutoStart autoStart;
    const SettingsStore store(home.path().string(), "/usr/bin/tandemic", autoStart);
    EXPECT_EQ(store.WriteProblem(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".tandemic3"));

    TempFolder blocked;
    blocked.write(".tandemic3", "a file where the folder belongs");
    const SettingsStore blockedStore(blocked.path().string(), "/usr/bin/tandemic", autoStart);
    const int error = blockedStore.WriteProblem();
    EXPECT_NE(error, 0);
    TandemicSettings settings;
    errno = 0;
    EXPECT_FALSE(blockedStore.SaveSettings(settings, WindowState{}));
    EXPECT_EQ(errno, error) << "the same reason for the save as found at start";
}

TEST(WriteFailure, MessagesEndWithTheReasonWhenThereIsOne) {
    EXPECT_EQ(WithSystemReason("The layout \"A\" cannot be created in \"/h/\"", ENOSPC),
              "The layout \"A\" cannot be created in \"/h/\": No space left on device.");
    EXPECT_EQ(WithSystemReason("The settings cannot be saved", EROFS),
              "The settings cannot be saved: Read-only file system.");
    EXPECT_EQ(WithSystemReason("The layout \"A\" could not be saved", 0),
              "The layout \"A\" could not be saved.");
}
