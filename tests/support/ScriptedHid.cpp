/*
 * Plays a fixed script to the code under test. openPath hands out a connection that works directly
 * on the ScriptedHid's public fields and private script. Writes are appended to writes and start
 * failing at failWritesFrom. Reads pop script steps in order; on a time-out they advance the
 * shared fake clock by the requested milliseconds, so polling code sees virtual time pass.
 */
#include "ScriptedHid.h"

#include <algorithm>
#include <cstring>

namespace tandemic::test {

class ScriptedConnection : public IHidConnection {
public:
    // connectionOpen follows the connection's lifetime, so a test can check that its handle was
    // closed.
    explicit ScriptedConnection(ScriptedHid& hid) : hid_(hid) { hid_.connectionOpen = true; }
    ~ScriptedConnection() override { hid_.connectionOpen = false; }
    ScriptedConnection(const ScriptedConnection&) = delete;
    ScriptedConnection& operator=(const ScriptedConnection&) = delete;

    int write(const uint8_t* data, size_t length) override {
        // Every write is recorded, even one that then fails. With failWritesFrom = 1, the first
        // write returns its length, the second returns -1, and writes holds both.
        const int index = static_cast<int>(hid_.writes.size());
        hid_.writes.emplace_back(reinterpret_cast<const char*>(data), length);
        if (hid_.failWritesFrom >= 0 && index >= hid_.failWritesFrom) return -1;
        return static_cast<int>(length);
    }

    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        hid_.readTimeouts.push_back(milliseconds);
        if (hid_.script_.empty()) {
            hid_.clock_.advance(milliseconds);
            return 0;
        }
        const auto step = std::move(hid_.script_.front());
        hid_.script_.pop_front();
        if (step.result <= 0) {
            // A negative result returns at once without moving the clock; only a time-out costs
            // time.
            if (step.result == 0) hid_.clock_.advance(milliseconds);
            return step.result;
        }
        const size_t n = std::min(length, step.report.size());
        std::memcpy(data, step.report.data(), n);
        return static_cast<int>(n);
    }

private:
    ScriptedHid& hid_;
};

void ScriptedHid::queueReport(std::string report, bool exact) {
    // Padding only lengthens, so a 70-byte report stays 70. With exact set, an empty report has
    // length 0 and plays as a time-out.
    if (!exact) report.resize(std::max<size_t>(report.size(), 64), '\0');
    const int length = static_cast<int>(report.size());
    script_.push_back({length, std::move(report)});
}

void ScriptedHid::queueResult(int result) { script_.push_back({result, {}}); }

bool ScriptedHid::init() {
    ++initCalls;
    return !initFails;
}

void ScriptedHid::exit() { ++exitCalls; }

// The ids are ignored; the devices field is returned exactly as the test set it.
std::vector<THidDeviceInfo> ScriptedHid::enumerate(uint16_t, uint16_t) { return devices; }

std::unique_ptr<IHidConnection> ScriptedHid::openPath(const std::string&, int& error) {
    ++openCalls;
    error = 0;
    if (openFails) {
        error = openError;
        return nullptr;
    }
    return std::make_unique<ScriptedConnection>(*this);
}

}  // namespace tandemic::test
