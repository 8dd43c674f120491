/*
 * Runs the data generator binary twice into separate temporary folders and checks that the two
 * trees match byte for byte. It also checks that a rerun into an old output removes stale files
 * from a folder it writes but keeps other files, and that command-line options are answered or
 * refused rather than taken as the output folder. ReadTree turns a folder into a map from relative
 * path to contents, and RunGenerator starts the binary through the shell with Qt's offscreen
 * platform.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Keys are paths relative to the root, so trees under different temporary folders compare by name,
// and the sorted map makes the order of the directory walk irrelevant. Entries that are not
// regular files are skipped.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps the bytes exactly as written, with no newline translation.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), root).string()] = bytes.str();
    }
    return files;
}

// Returns the raw std::system status, so zero means the generator exited with 0. The quotes keep
// paths with spaces as single arguments, and the offscreen platform lets Qt start without a
// display.
int RunGenerator(const fs::path& out) {
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen \"") + TANDEMIC_DATAGEN +
                                "\" \"" + out.string() + "\"";
    return std::system(command.c_str());
}

}  // namespace

// The shipped files are made at every build; two runs must give the same bytes, or reviews and
// packages would differ from build to build.
TEST(DataGenerator, TwoRunsWriteIdenticalFiles) {
    tandemic::test::TempFolder first;
    tandemic::test::TempFolder second;
    // ASSERT stops the test here, so a failed run never reaches the comparison.
    ASSERT_EQ(RunGenerator(first.path()), 0);
    ASSERT_EQ(RunGenerator(second.path()), 0);
    const auto a = ReadTree(first.path());
    const auto b = ReadTree(second.path());
    // Without a lower bound, two runs that wrote nothing would produce equal empty trees and pass.
    EXPECT_GT(a.size(), 200u);
    // Equal counts plus each name of the first tree being found in the second mean both trees hold
    // the same names.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        ASSERT_NE(it, b.end()) << name;
        // A plain bool check means a failure reports only the name and not the binary contents.
        EXPECT_TRUE(bytes == it->second) << name << " differs between two runs";
    }
}

// A second run into a folder that holds an older output leaves no stale file behind.
TEST(DataGenerator, ReplacesTheFoldersItOwns) {
    tandemic::test::TempFolder out;
    // The stale file lies inside keysets/Standard/Letters, a folder the generator writes;
    // config.ini at the root is not one of its folders.
    const fs::path stale = out.write("keysets/Standard/Letters/Old.0104.png", "x");
    const fs::path foreign = out.write("config.ini", "kept");
    ASSERT_EQ(RunGenerator(out.path()), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(foreign));
}

// Options are answered or refused, never taken for the output folder.
TEST(DataGenerator, AnswersHelpAndRefusesUnknownOptions) {
    // arguments are pasted into the command unquoted, so "-x out" becomes two arguments. status is
    // the expected exit code, and said is a substring expected in the combined output.
    struct Case {
        std::string arguments;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"--help", 0, "usage: tandemic_datagen <output folder>"},
        {"-h", 0, "usage: tandemic_datagen <output folder>"},
        {"--halp", 2, "tandemic_datagen: unknown option --halp"},
        {"-x out", 2, "tandemic_datagen: unknown option -x"},
        {"out --force", 2, "tandemic_datagen: unknown option --force"},
        {"", 2, "usage: tandemic_datagen <output folder>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Each case gets a fresh working directory, so an option wrongly taken as the output
        // folder would leave an extra entry there.
        tandemic::test::TempFolder cwd;
        const fs::path output = cwd.path() / "said";
        const std::string command = "cd \"" + cwd.path().string() +
                                    "\" && QT_QPA_PLATFORM=offscreen \"" + TANDEMIC_DATAGEN +
                                    "\" " + c.arguments + " >said 2>&1";
        const int status = std::system(command.c_str());
        // WIFEXITED rules out death by a signal before WEXITSTATUS extracts the exit code from the
        // status word.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::ifstream in(output);
        std::ostringstream said;
        said << in.rdbuf();
        EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
        // Nothing written but what the shell caught.
        size_t entries = 0;
        // A count of 1 means the only entry is the captured output file.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cwd.path())) ++entries;
        EXPECT_EQ(entries, 1u);
    }
}
