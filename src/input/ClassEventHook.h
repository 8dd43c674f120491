#pragma once

#include <functional>

#include "IKeySource.h"
#include "InputEvents.h"

namespace tandemic {

// The keyboard hook: a key event of the halves that the key source's route leaves to the GUI
// thread goes to OnKey there, and its verdict decides whether the key reaches the rest of the
// system; every other key has gone on already when it reaches OnKeyPassed.
class TEventHook {
public:
    explicit TEventHook(IKeySource* source = nullptr) : source_(source) {}
    ~TEventHook() { Uninstall(); }
    TEventHook(const TEventHook&) = delete;
    TEventHook& operator=(const TEventHook&) = delete;

    // Only while not installed.
    void SetKeySource(IKeySource* source);

    // True when the hook was put in place now; False when it already was, or when the keys
    // cannot be taken (the key source logs why).
    bool Install();
    void Uninstall();
    bool Installed() const { return installed_; }

    // A mouse mode was switched: OnMouseModeChanged takes the halves' mice for the modes on.
    void MouseModeChanged() {
        if (OnMouseModeChanged) OnMouseModeChanged();
    }
    // Nothing to do on this platform.
    void MouseSuppressed() {}

    TKeyHookFunc OnKey;
    TKeySeenFunc OnKeyPassed;
    // Not called by the hook; the model object keeps its mouse handler here.
    TMouseInputFunc OnMouse;
    // Called after OnKey answered kKeySwallowAndPaste (starts the main window's paste timer).
    std::function<void()> OnPasteClipboard;
    std::function<void()> OnMouseModeChanged;

private:
    int32_t KeyEvent(const TKeyHookEvent& event);

    IKeySource* source_;
    bool installed_ = false;
};

}  // namespace tandemic
