#pragma once

// The input platform without devices: records what would be typed, clicked and started, and
// injects key and mouse events as if they came from the halves.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "IClipboard.h"
#include "IClock.h"
#include "IGuiDispatcher.h"
#include "IInputSink.h"
#include "IKeySource.h"
#include "IKeyboardLayout.h"
#include "ILauncher.h"
#include "IRawMouseSource.h"
#include "IScreen.h"
#include "KeyVerdictGate.h"

namespace tandemic {

// Runs posted work at once (the default), or holds it until RunPending, as a busy GUI thread
// would.
class TSimulatedGuiDispatcher : public IGuiDispatcher {
public:
    void Post(std::function<void()> work) override;
    void InvokeAndWait(std::function<void()> work) override;
    bool OnGuiThread() const override { return true; }

    void SetHolding(bool holding);
    // Runs the held work in order; returns how many ran.
    size_t RunPending();
    size_t PendingCount() const;

private:
    mutable std::mutex mutex_;
    bool holding_ = false;
    std::deque<std::function<void()>> pending_;
};

// Keys of the halves. Inject asks the installed handler through the dispatcher for a key the
// route leaves to it, or passes the key and tells the handler, the way the reader thread does,
// and records the keys that pass.
class TSimulatedKeySource : public IKeySource {
public:
    explicit TSimulatedKeySource(IGuiDispatcher& gui,
                                 std::chrono::milliseconds timeout = kKeyVerdictTimeout);

    using IKeySource::Start;
    bool Start(TKeyHookFunc decide, TKeySeenFunc told) override;
    void SetRoute(TKeyRoutePtr route) override { gate_.SetRoute(std::move(route)); }
    int64_t TakeUntoldCount() override { return gate_.TakeUntoldCount(); }
    void Stop() override;
    bool Started() const override { return started_; }
    std::optional<bool> NumLockOn() const override { return numLock_; }

    // The verdict the key got (kKeyPass when no handler is installed).
    int32_t Inject(int32_t virtualKey, bool down);
    // Whether the route leaves the key to the handler.
    bool Decides(int32_t virtualKey) const;

    void SetStartResult(bool result) { startResult_ = result; }
    void SetNumLock(std::optional<bool> on) { numLock_ = on; }
    const std::vector<TKeyHookEvent>& Passed() const { return passed_; }
    int StartCount() const { return startCount_; }

private:
    TKeyVerdictGate gate_;
    bool started_ = false;
    bool startResult_ = true;
    int startCount_ = 0;
    std::optional<bool> numLock_;
    std::vector<TKeyHookEvent> passed_;
};

class TSimulatedRawMouseSource : public IRawMouseSource {
public:
    bool Start(Receiver receiver) override;
    void Stop() override { receiver_ = nullptr; }
    std::string DeviceName(int64_t handle) const override;
    void SetExclusive(TakeMice take) override { take_ = std::move(take); }

    // Delivers the record when started, Exclusive when its device is taken; false when not
    // started.
    bool Inject(const TRawMouseRecord& record);
    // Whether the device is taken now (its name as set).
    bool Taken(int64_t handle) const;

    void SetDeviceName(int64_t handle, std::string name) { names_[handle] = std::move(name); }
    void SetStartResult(bool result) { startResult_ = result; }
    int NameLookups() const { return nameLookups_; }

private:
    Receiver receiver_;
    TakeMice take_;
    bool startResult_ = true;
    std::map<int64_t, std::string> names_;
    mutable int nameLookups_ = 0;
};

// One mouse output of the sink.
struct TSimulatedMouseAction {
    enum Kind { Move, Click, Wheel };
    Kind What = Move;
    int32_t DX = 0;
    int32_t DY = 0;
    TMouseButton Which = TMouseButton::Left;
    bool Down = false;
    int32_t Amount = 0;

    friend bool operator==(const TSimulatedMouseAction&, const TSimulatedMouseAction&) = default;
    static TSimulatedMouseAction MoveBy(int32_t dx, int32_t dy) { return {Move, dx, dy}; }
    static TSimulatedMouseAction Press(TMouseButton b, bool down) { return {Click, 0, 0, b, down}; }
    static TSimulatedMouseAction Turn(int32_t amount) {
        return {Wheel, 0, 0, TMouseButton::Left, false, amount};
    }
};

class TSimulatedInputSink : public IInputSink {
public:
    void SendKeys(std::span<const TKeyInput> keys) override;
    void MoveMouse(int32_t dx, int32_t dy) override;
    void PressMouseButton(TMouseButton button, bool down) override;
    void TurnWheel(int32_t amount) override;
    TKeyLocks Locks() const override { return locks_; }

    void SetLocks(TKeyLocks locks) { locks_ = locks; }
    // Each SendKeys call is one batch.
    std::vector<std::vector<TKeyInput>> KeyBatches() const;
    // All key records sent, in order.
    std::vector<TKeyInput> Keys() const;
    std::vector<TSimulatedMouseAction> Mouse() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<TKeyInput>> batches_;
    std::vector<TSimulatedMouseAction> mouse_;
    TKeyLocks locks_;
};

// A US or German layout as the Linux backend sees it: letters and punctuation on the key
// positions of a US keyboard, so the German z is on the virtual key Y.
class TSimulatedKeyboardLayout : public IKeyboardLayout {
public:
    static TSimulatedKeyboardLayout Us();
    static TSimulatedKeyboardLayout German();

    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override;
    const std::map<char32_t, TKeyStroke>& Table() const { return table_; }

private:
    std::map<char32_t, TKeyStroke> table_;
};

class TSimulatedScreen : public IScreen {
public:
    TScreenPoint CursorPos() const override { return cursor_; }
    void SetCursorPos(TScreenPoint point) override;
    std::vector<TScreenRect> Monitors() const override { return monitors_; }

    void SetMonitors(std::vector<TScreenRect> monitors) { monitors_ = std::move(monitors); }
    void PlaceCursor(TScreenPoint point) { cursor_ = point; }
    const std::vector<TScreenPoint>& CursorMoves() const { return moves_; }

private:
    TScreenPoint cursor_;
    std::vector<TScreenRect> monitors_{{0, 0, 1920, 1080}};
    std::vector<TScreenPoint> moves_;
};

class TSimulatedClipboard : public IClipboard {
public:
    std::string Text() const override;
    void SetText(const std::string& text) override;
    int Writes() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
    int writes_ = 0;
};

class TSimulatedLauncher : public ILauncher {
public:
    struct TLaunch {
        std::string Program;
        std::string Parameters;
        friend bool operator==(const TLaunch&, const TLaunch&) = default;
    };

    struct TArgumentLaunch {
        std::string Program;
        std::vector<std::string> Arguments;
        friend bool operator==(const TArgumentLaunch&, const TArgumentLaunch&) = default;
    };

    bool Start(const std::string& program, const std::string& parameters) override;
    bool StartWithArguments(const std::string& program,
                            const std::vector<std::string>& arguments) override;
    std::vector<TLaunch> Started() const;
    std::vector<TArgumentLaunch> StartedWithArguments() const;
    void SetResult(bool result) { result_ = result; }

private:
    mutable std::mutex mutex_;
    std::vector<TLaunch> started_;
    std::vector<TArgumentLaunch> startedWithArguments_;
    bool result_ = true;
};

// Virtual time: SleepMs advances the clock instead of sleeping.
class TSimulatedClock : public IClock {
public:
    int64_t TickMs() const override;
    TLocalDateTime LocalNow() const override;
    void SleepMs(int64_t ms) override;

    void SetTick(int64_t tick);
    void Advance(int64_t ms);
    void SetLocalNow(TLocalDateTime now);
    std::vector<int64_t> Sleeps() const;

private:
    mutable std::mutex mutex_;
    int64_t tick_ = 0;
    TLocalDateTime now_{2026, 1, 21, 10, 5, 0, 0, 3};
    std::vector<int64_t> sleeps_;
};

// All of the above, wired together.
struct TSimulatedInputPlatform {
    TSimulatedGuiDispatcher Gui;
    TSimulatedKeySource Keys{Gui};
    TSimulatedRawMouseSource Mice;
    TSimulatedInputSink Sink;
    TSimulatedKeyboardLayout Layout = TSimulatedKeyboardLayout::Us();
    TSimulatedScreen Screen;
    TSimulatedClipboard Clipboard;
    TSimulatedLauncher Launcher;
    TSimulatedClock Clock;
};

}  // namespace tandemic
