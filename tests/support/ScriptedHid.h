#pragma once

// A HID transport that plays a script of read results and records every write: for tests that pin
// the exact bytes of the report layer without a half behind it.

#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "HidTransport.h"

namespace tandemic::test {

class ScriptedHid : public IHidApi {
public:
    explicit ScriptedHid(FakeClock& clock) : clock_(clock) {}

    // The next read delivers this report (padded with zeros to 64 bytes unless `exact`).
    void queueReport(std::string report, bool exact = false);
    // The next read returns `result` (0 a time-out, -1 an error) and delivers nothing.
    void queueResult(int result);
    // Once the script is played, reads time out.

    std::vector<THidDeviceInfo> devices;  // what enumerate lists
    bool initFails = false;
    bool openFails = false;
    int openError = EACCES;           // the reason a failing open gives
    int failWritesFrom = -1;          // writes with this index (from 0) and later fail; -1: never
    std::vector<std::string> writes;  // every output report, in order
    std::vector<int> readTimeouts;    // the time-out of every read, in order
    int initCalls = 0;
    int exitCalls = 0;
    int openCalls = 0;
    bool connectionOpen = false;

    bool init() override;
    void exit() override;
    std::vector<THidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<IHidConnection> openPath(const std::string& path, int& error) override;

private:
    friend class ScriptedConnection;
    struct Step {
        int result;
        std::string report;
    };
    FakeClock& clock_;
    std::deque<Step> script_;
};

}  // namespace tandemic::test
