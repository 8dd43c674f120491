#pragma once

#include <QApplication>
#include <cstdlib>

namespace tandemic::bench {

// The benchmarks' one QApplication on the GUI (main) thread, offscreen unless told otherwise.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "tandemic_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at the exit, after the last figure, its input devices would be torn down
    // after the platform that made them.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace tandemic::bench
