#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "IKeyboardLayout.h"

namespace tandemic {

using TLayoutLog = std::function<void(const std::string&)>;

// The layout in use, replaced on the GUI thread while the macro thread types with it.
class TSharedKeyboardLayout : public IKeyboardLayout {
public:
    void Set(std::shared_ptr<const IKeyboardLayout> layout);
    std::shared_ptr<const IKeyboardLayout> Get() const;

    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override;
    std::vector<TKeyStroke> KeysForChar(char32_t ch) const override;
    std::vector<TKeyChord> ChordsForChar(char32_t ch, TKeyLocks locks) const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const IKeyboardLayout> layout_;
};

// A desktop connection that tells the keymap and its active group, and keeps telling on
// changes. The owner calls Dispatch when Fd is readable.
class IKeymapSource {
public:
    virtual ~IKeymapSource() = default;

    virtual int Fd() const = 0;
    // Handles whatever arrived; false once the connection is lost (the last layout stays).
    virtual bool Dispatch() = 0;
};

// The layout of the desktop session, followed while the program runs: the Wayland
// compositor's keymap, else the X server's, else the configured layout (XKB_DEFAULT_*,
// /etc/default/keyboard, "us"). Create it on the GUI thread after the application object:
// changes are read there. The desktop is asked on another thread; the first question waits for
// its answer, and the log has its lines by then.
std::unique_ptr<IKeyboardLayout> CreateSessionKeyboardLayout(const TLayoutLog& log);

}  // namespace tandemic
