#pragma once

#include <functional>
#include <future>
#include <system_error>
#include <utility>

namespace tandemic {

// Something read on another thread while the program does something else, taken once when it is
// needed. Where no thread can be had, it is read when taken.
template <typename T>
class TReadAhead {
public:
    explicit TReadAhead(std::function<T()> read) : read_(std::move(read)) {
        try {
            result_ = std::async(std::launch::async, read_);
        } catch (const std::system_error&) {
            // No thread to be had: Take reads it.
        }
    }
    // Waits for the reading to end; once.
    T Take() { return result_.valid() ? result_.get() : read_(); }

private:
    std::function<T()> read_;
    std::future<T> result_;
};

}  // namespace tandemic
