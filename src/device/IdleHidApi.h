#pragma once

// Reads that wait for a reply, cut into short slices with an idle call between them: a caller on
// the GUI thread lets pending events through meanwhile (the keyboard hook's verdicts, timers,
// repaints) without changing what is read.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HidTransport.h"

namespace tandemic {

class TIdleHidApi : public IHidApi {
public:
    // `clock` bounds the whole wait; `idle` runs between slices of at most `sliceMs`.
    TIdleHidApi(IHidApi& inner, ISleeper& clock, std::function<void()> idle, int sliceMs = 5);

    bool init() override { return inner_.init(); }
    void exit() override { inner_.exit(); }
    std::vector<THidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override {
        return inner_.enumerate(vendorId, productId);
    }
    std::unique_ptr<IHidConnection> openPath(const std::string& path, int& error) override;

private:
    IHidApi& inner_;
    ISleeper& clock_;
    std::function<void()> idle_;
    int sliceMs_;
};

}  // namespace tandemic
