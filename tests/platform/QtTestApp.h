#pragma once

#include <QGuiApplication>

namespace tandemic {

// One application object for the suite (offscreen, as CTest sets it).
inline QGuiApplication& TestApp() {
    static int argc = 1;
    static char name[] = "tandemic_platform_tests";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    return app;
}

}  // namespace tandemic
