#pragma once

#include <linux/input.h>

#include <cstdint>
#include <span>
#include <vector>

#include "InputEvents.h"

namespace tandemic {

// Modifier keys held on the halves, shared by all of their nodes: a key pressed while Alt is
// held (without Ctrl) reports as not down, as a system key does to the Windows hook.
struct TModifierState {
    int AltDown = 0;
    int CtrlDown = 0;
};

// Turns the event stream of one input node into key events for the hook, raw mouse records,
// and the pointer events to forward unchanged when the node is grabbed.
class TEvdevTranslator {
public:
    class Output {
    public:
        virtual ~Output() = default;
        // code/value as read (value 2 is auto-repeat); event.VirtualKey is 0 when the key has
        // no virtual key.
        virtual void Key(uint16_t code, int32_t value, const TKeyHookEvent& event) = 0;
        virtual void Mouse(const TRawMouseRecord& record) = 0;
        // One frame of pointer events, ending with its SYN_REPORT.
        virtual void ForwardPointer(std::span<const input_event> frame) = 0;
    };

    struct Options {
        int64_t DeviceHandle = 0;
        bool Keys = false;            // report keyboard keys
        bool Mouse = false;           // report raw mouse records
        bool ForwardPointer = false;  // the node is grabbed: pass its pointer events on
        bool Exclusive = false;       // the system does not get this node's mouse now
        int32_t Half = 0;             // the device is the left (1) or right (2) half, or 0
    };

    TEvdevTranslator(Options options, TModifierState& modifiers)
        : options_(options), modifiers_(modifiers) {}

    void Feed(const input_event& event, Output& out);

    // What to report from now on (a node whose grab waited for its keys to be released).
    void SetOptions(Options options) { options_ = options; }
    // The node is going away: its held modifiers no longer count.
    void ReleaseModifiers();

private:
    void KeyEvent(const input_event& event, Output& out);
    void EndFrame(Output& out);

    Options options_;
    TModifierState& modifiers_;
    TModifierState ownModifiers_;  // this node's share of modifiers_
    bool dropping_ = false;        // after SYN_DROPPED, until the next SYN_REPORT
    // Sums of the frame, wide enough for any number of 32-bit values; saturated when reported.
    int64_t dx_ = 0;
    int64_t dy_ = 0;
    int64_t wheel_ = 0;
    std::vector<uint16_t> buttons_;  // raw button flags of the frame, in order
    std::vector<input_event> pointer_;
};

// True for the evdev codes of mouse and other buttons (not keyboard keys).
bool IsButtonCode(uint16_t code);

}  // namespace tandemic
