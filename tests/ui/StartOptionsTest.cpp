// The program's answers to --help and --version, from the program itself: they need no display
// and start nothing.

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MainFormHarness.h"
#include "StartOptions.h"
#include "TandemicUpdate.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

// Result of one run of the built program. The status stays -1 if the child did not start within 5
// s or was still running after 20 s. It is 128 if the child did not end normally, so a crash never
// passes as status 0.
struct Answer {
    int status = -1;
    std::string out;
    std::string err;
    bool started = false;  // the single-instance channel was opened: the program ran
};

// Runs the built program with the arguments where no display can be reached.
Answer RunWithoutDisplay(const QStringList& arguments) {
    // HOME and XDG_RUNTIME_DIR point at fresh folders, so the child reads no real settings and
    // meets no running copy's channel. The runtime folder is also where "started" is judged.
    TempFolder home;
    TempFolder runtime;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With all three display variables removed the child has no display to reach. A status of 0
    // with an empty stderr then shows the answer came without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    child.setProcessEnvironment(env);
    child.start(QString::fromStdString(MainFormHarness::ProgramPath()), arguments);
    Answer answer;
    // Both timeout paths return the default Answer, whose status of -1 fails every status
    // expectation rather than leaving the test waiting.
    if (!child.waitForStarted(5000)) return answer;
    if (!child.waitForFinished(20000)) {
        child.kill();
        // Waiting after kill reaps the child before the QProcess and both temporary folders are
        // destroyed.
        child.waitForFinished();
        return answer;
    }
    answer.status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 128;
    answer.out = child.readAllStandardOutput().toStdString();
    answer.err = child.readAllStandardError().toStdString();
    // "Tandemic3" under the runtime folder is the single-instance socket, so its presence means
    // the program went on past the options.
    answer.started = fs::exists(runtime.path() / "Tandemic3");
    return answer;
}

}  // namespace

TEST(StartOptions, HelpPrintsTheUsageAndEndsWithoutADisplay) {
    // "-m --help" checks that an ordinary option before --help does not keep the usage text from
    // being printed.
    for (const QStringList& arguments :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"-m", "--help"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Answer answer = RunWithoutDisplay(arguments);
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_EQ(answer.err, "");
        EXPECT_FALSE(answer.started);
        // rfind with start position 0 can only match at index 0, so comparing the result with 0 is
        // a starts-with test.
        EXPECT_EQ(answer.out.rfind("Usage: tandemic [options]\n", 0), 0u) << answer.out;
        for (const char* option : {"-m, --minimize", "-d, --debug", "-p, --pxmode",
                                   "-i, --install FILE", "-h, --help", "--version"}) {
            EXPECT_NE(answer.out.find(option), std::string::npos) << option;
        }
    }
}

TEST(StartOptions, VersionPrintsTheProgramsVersionAndEndsWithoutADisplay) {
    const Answer answer = RunWithoutDisplay({"--version"});
    EXPECT_EQ(answer.status, 0) << answer.err;
    EXPECT_EQ(answer.err, "");
    EXPECT_FALSE(answer.started);
    EXPECT_EQ(answer.out, std::string("Tandemic Software ") + TandemicVersion + "\n");
}

// Calls StartInformation in this process with argc/argv-style arrays, so argument zero is always
// the program name. The order cases show that whichever of --help and --version comes first
// decides the answer. An operand of -i/--install is never read as an option.
TEST(StartOptions, OnlyHelpAndVersionAnswerBeforeTheStart) {
    const struct {
        std::vector<const char*> arguments;
        const char* answer;  // "usage", "version" or none: the program starts
    } cases[] = {
        {{"tandemic"}, nullptr},
        {{"tandemic", "-m"}, nullptr},
        {{"tandemic", "--minimize", "-d", "-p"}, nullptr},
        {{"tandemic", "-i", "layout.json"}, nullptr},
        // A file named like an option is a file.
        {{"tandemic", "-i", "--help"}, nullptr},
        {{"tandemic", "--install", "--version", "-m"}, nullptr},
        {{"tandemic", "--helpful"}, nullptr},
        {{"tandemic", "help"}, nullptr},
        {{"tandemic", "-v"}, nullptr},
        {{"tandemic", "--help"}, "usage"},
        {{"tandemic", "-h"}, "usage"},
        {{"tandemic", "-i", "a.json", "-h"}, "usage"},
        {{"tandemic", "--version"}, "version"},
        {{"tandemic", "--version", "--help"}, "version"},
        {{"tandemic", "--help", "--version"}, "usage"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* a : c.arguments) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const std::optional<std::string> answer =
            StartInformation(static_cast<int>(c.arguments.size()), c.arguments.data());
        if (c.answer == nullptr) {
            // The streamed *answer is evaluated only when the expectation fails, which is when
            // answer holds a value.
            EXPECT_FALSE(answer.has_value()) << *answer;
        } else if (std::string(c.answer) == "usage") {
            EXPECT_EQ(answer, StartUsage());
        } else {
            EXPECT_EQ(answer, std::string("Tandemic Software ") + TandemicVersion + "\n");
        }
    }
}
