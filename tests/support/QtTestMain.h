#pragma once

// The main of the suites that need a QApplication, on the offscreen platform. Header only, so that
// the support library itself links no Qt; a suite's main calls RunTestsInQApplication.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tandemic::test {

inline int RunTestsInQApplication(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Whatever Qt or a test would keep in the user's home (file dialog state, downloads) goes to
    // a scratch home instead.
    std::string home =
        (std::filesystem::temp_directory_path() / "tandemic-test-home-XXXXXX").string();
    if (mkdtemp(home.data()) != nullptr) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}

}  // namespace tandemic::test
