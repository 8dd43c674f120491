#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace tandemic::test {

// The one application object of this suite (the dialogs need widgets, requests an event loop).
inline void EnsureUpdateTestApp() {
    static int argc = 1;
    static char name[] = "tandemic_update_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// Base of the fixtures here: the application exists before any member of the fixture.
class UpdateTest : public ::testing::Test {
protected:
    UpdateTest() { EnsureUpdateTestApp(); }
};

// Runs the event loop until the condition holds; false on time-out.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace tandemic::test
