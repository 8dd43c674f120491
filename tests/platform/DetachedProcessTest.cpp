#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DetachedProcess.h"
#include "QtDesktop.h"
#include "TempFolder.h"

using namespace tandemic;
using namespace std::chrono_literals;

namespace {

// What the started program wrote, once it has written it (bounded wait).
std::string WaitForFile(const std::filesystem::path& file) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(file);
        std::string line;
        if (std::getline(in, line) && !line.empty()) return line;
        std::this_thread::sleep_for(2ms);
    }
    return "(nothing)";
}

}  // namespace

TEST(DetachedProcess, ArgumentsArriveAsGivenAndNoDescriptorIsInherited) {
    test::TempFolder folder;
    const std::filesystem::path out = folder.path() / "out.txt";
    // A descriptor without close-on-exec, as a device node opened elsewhere might be.
    const int open = ::open(folder.write("held", "x").c_str(), O_RDONLY);
    ASSERT_GE(open, 0);
    const int leaked = ::dup2(open, 77);
    ASSERT_EQ(leaked, 77);

    const std::string sh = FindExecutable("sh");
    ASSERT_FALSE(sh.empty());
    const std::string script =
        "if [ -e /proc/$$/fd/77 ]; then f=leaked; else f=closed; fi; echo \"$f|$1|$2\" > \"$3\"";
    EXPECT_EQ(StartDetachedProcess(sh, {"-c", script, "sh", "$HOME;x", "a b", out.string()}), "");
    EXPECT_EQ(WaitForFile(out), "closed|$HOME;x|a b");
    ::close(open);
    ::close(leaked);
}

TEST(DetachedProcess, FailuresAreReported) {
    EXPECT_EQ(FindExecutable("no-such-program-here"), "");
    test::TempFolder folder;
    const std::filesystem::path document = folder.write("a.txt", "text");
    std::filesystem::permissions(
        document, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(FindExecutable(document.string()), "");
    EXPECT_FALSE(StartDetachedProcess("/no/such/program", {}).empty());

    std::vector<std::string> log;
    TQtLauncher launcher([&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(launcher.StartWithArguments("no-such-program-here", {"x"}));
    EXPECT_EQ(log, std::vector<std::string>{"Cannot start no-such-program-here: not found"});
}
