#pragma once

#include <QGuiApplication>
#include <QInputDevice>

namespace tandemic {

// One application object for the suite (offscreen, as CTest sets it).
inline QGuiApplication& TestApp() {
    static int argc = 1;
    static char name[] = "tandemic_platform_tests";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's list of input devices must outlive the application, which owns the pointer device
    // that moving the cursor creates: made first, it is destroyed last.
    static const auto devices = QInputDevice::devices().size();
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    (void)devices;
    return app;
}

}  // namespace tandemic
