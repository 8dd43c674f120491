#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "IInputSink.h"
#include "IKeyboardLayout.h"
#include "InputEvents.h"

namespace tandemic {

// Synthetic keyboard and mouse input. Keys are collected in a batch and sent as one unit, so
// a typed text arrives without other input in between. One emitter per thread.
class TEventEmitter {
public:
    static constexpr int32_t kCapacity = 1025;

    TEventEmitter(IInputSink& sink, const IKeyboardLayout& layout);

    // Sent at once, outside the batch.
    bool SendKey(uint16_t vk, bool down);
    bool SendWheel(int32_t amount);
    void PlayMouseEvent(const TMouseInputEvent& event);

    // Queued; a full batch is sent first, so order is kept however much is queued.
    void AddKey(const TKeyHookEvent& event);
    // UTF-8 text, typed on the keyboard layout; characters it cannot produce are skipped and
    // logged.
    void AddText(std::string_view text);
    void Flush();

    int32_t Count() const { return Count_; }
    const TKeyInput& Input(int32_t index) const { return Inputs_[index]; }

    std::function<void(const std::string&)> OnLog;

private:
    void Queue(uint16_t vk, uint32_t flags);
    void Log(const std::string& line) const;

    IInputSink& sink_;
    const IKeyboardLayout& layout_;
    std::array<TKeyInput, kCapacity> Inputs_{};
    int32_t Count_ = 0;
};

}  // namespace tandemic
