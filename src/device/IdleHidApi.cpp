/*
 * Wraps an IHidApi so that each connection it opens reads in slices of at most sliceMs, calling
 * the idle function after every empty slice until a report arrives, the read fails or the whole
 * time-out has passed. Writing, enumerating, init and exit pass straight to the inner API.
 */
#include "IdleHidApi.h"

#include <algorithm>

namespace tandemic {

namespace {

class IdleConnection : public IHidConnection {
public:
    IdleConnection(std::unique_ptr<IHidConnection> inner, ISleeper& clock,
                   std::function<void()> idle, int sliceMs)
        : inner_(std::move(inner)), clock_(clock), idle_(std::move(idle)), sliceMs_(sliceMs) {}

    int write(const uint8_t* data, size_t length) override { return inner_->write(data, length); }

    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        // A negative time-out waits for ever, slice after slice.
        const bool forever = milliseconds < 0;
        // The deadline is fixed once, so time spent in idle calls counts against the wait. With 12
        // ms and 5 ms slices the reads wait 5, 5 and then the 2 ms left.
        const int64_t deadline = clock_.nowMs() + std::max(milliseconds, 0);
        for (;;) {
            const int64_t left = forever ? sliceMs_ : deadline - clock_.nowMs();
            // A deadline already passed gives a zero-length slice, so the inner read is still
            // tried once.
            const int slice = static_cast<int>(std::clamp<int64_t>(left, 0, sliceMs_));
            const int n = inner_->readTimeout(data, length, slice);
            // Both a report and an error (-1) end the wait at once; only a time-out of the slice
            // goes on.
            if (n != 0) return n;
            if (!forever && deadline - clock_.nowMs() <= 0) return 0;
            if (idle_) idle_();
        }
    }

private:
    std::unique_ptr<IHidConnection> inner_;
    ISleeper& clock_;
    std::function<void()> idle_;
    int sliceMs_;
};

}  // namespace

TIdleHidApi::TIdleHidApi(IHidApi& inner, ISleeper& clock, std::function<void()> idle, int sliceMs)
    : inner_(inner), clock_(clock), idle_(std::move(idle)), sliceMs_(std::max(sliceMs, 1)) {}

std::unique_ptr<IHidConnection> TIdleHidApi::openPath(const std::string& path, int& error) {
    auto connection = inner_.openPath(path, error);
    if (!connection) return nullptr;
    return std::make_unique<IdleConnection>(std::move(connection), clock_, idle_, sliceMs_);
}

}  // namespace tandemic
