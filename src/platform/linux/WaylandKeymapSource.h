#pragma once

#include <memory>
#include <string>

#include "SessionKeyboardLayout.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;
struct xkb_context;
struct xkb_keymap;

namespace tandemic {

// The compositor's keymap, as it hands it to every client through the seat's keyboard, on a
// connection of our own; the group from the keyboard's modifiers when the compositor tells it.
class TWaylandKeymapSource : public IKeymapSource {
public:
    // Empty when there is no compositor at `name` (empty: $WAYLAND_DISPLAY) or it gives no
    // keymap (the log says so). The first layout is in `target` on return.
    static std::unique_ptr<TWaylandKeymapSource> Connect(const std::string& name,
                                                         TSharedKeyboardLayout& target,
                                                         TLayoutLog log);
    // The same over a connected socket, which it then owns.
    static std::unique_ptr<TWaylandKeymapSource> ConnectToFd(int fd, TSharedKeyboardLayout& target,
                                                             TLayoutLog log);
    ~TWaylandKeymapSource() override;

    int Fd() const override;
    bool Dispatch() override;

    // The listeners' entry points.
    void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void OnCapabilities(uint32_t capabilities);
    void OnKeymap(uint32_t format, int fd, uint32_t size);
    void OnGroup(uint32_t group);

private:
    TWaylandKeymapSource(wl_display* display, TSharedKeyboardLayout& target, TLayoutLog log);
    static std::unique_ptr<TWaylandKeymapSource> Start(wl_display* display,
                                                       TSharedKeyboardLayout& target,
                                                       TLayoutLog log);
    void Publish();
    void Say(const std::string& line) const;

    wl_display* display_;
    TSharedKeyboardLayout& target_;
    TLayoutLog log_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    uint32_t group_ = 0;
    std::string published_;
    bool started_ = false;
    bool lost_ = false;
};

}  // namespace tandemic
