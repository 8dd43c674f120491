#pragma once

#include <memory>
#include <string>

#include "SessionKeyboardLayout.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace tandemic {

// The X server's keymap and active group of its core keyboard, on a connection of our own.
class TX11KeymapSource : public IKeymapSource {
public:
    // Empty when the display cannot be opened or has no XKB (the log says so). The first
    // layout is in `target` on return.
    static std::unique_ptr<TX11KeymapSource> Connect(const std::string& display,
                                                     TSharedKeyboardLayout& target, TLayoutLog log);
    ~TX11KeymapSource() override;

    int Fd() const override;
    bool Dispatch() override;

private:
    TX11KeymapSource(xcb_connection_t* connection, TSharedKeyboardLayout& target, TLayoutLog log);
    bool LoadKeymap();
    void Publish();

    xcb_connection_t* connection_;
    TSharedKeyboardLayout& target_;
    TLayoutLog log_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    int32_t device_ = -1;
    uint8_t firstEvent_ = 0;
    uint32_t group_ = 0;
    std::string published_;
    bool lost_ = false;
};

}  // namespace tandemic
