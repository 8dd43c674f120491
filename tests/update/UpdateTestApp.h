#pragma once

#include <gtest/gtest.h>

#include <QTest>

namespace tandemic::test {

// Base of the fixtures here (the application object is made by the suite's main).
class UpdateTest : public ::testing::Test {};

// Runs the event loop until the condition holds; false on time-out.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace tandemic::test
