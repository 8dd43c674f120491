/*
 * Reads the compositor's keymap over a Wayland connection of its own. It binds the first wl_seat,
 * takes that seat's keyboard, compiles each keymap file descriptor the compositor sends with
 * xkbcommon, and tracks the layout group from modifier events. Start runs up to three roundtrips
 * until a keymap arrives, then publishes it. After that, Dispatch, called when Fd is readable,
 * reads and dispatches events, and the listeners republish into the shared layout on each keymap
 * or group change. A log line is written only when the published layout name changes.
 */
#include "WaylandKeymapSource.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>

#include "XkbKeyboardLayout.h"

namespace tandemic {

namespace {

// Every listener is registered with the source itself as its user data.
TWaylandKeymapSource* Self(void* data) { return static_cast<TWaylandKeymapSource*>(data); }

// Only new globals matter; the removal of a global is ignored.
const wl_registry_listener kRegistryListener{
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        Self(data)->OnGlobal(registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {},
};

const wl_seat_listener kSeatListener{
    [](void* data, wl_seat*, uint32_t capabilities) { Self(data)->OnCapabilities(capabilities); },
    [](void*, wl_seat*, const char*) {},
};

// Only the keymap and modifiers events are acted on; enter, leave, key and repeat-info events are
// ignored.
const wl_keyboard_listener kKeyboardListener{
    [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        Self(data)->OnKeymap(format, fd, size);
    },
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t group) {
        // The group is the last argument of the modifiers event.
        Self(data)->OnGroup(group);
    },
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

// The seat version whose keyboard we understand: release requests exist from 3 on.
constexpr uint32_t kSeatVersion = 5;

// Falls back to a one-based number when the keymap has no name for the group: group 0 gives
// "layout 1".
std::string LayoutName(xkb_keymap* keymap, uint32_t group) {
    const char* name = xkb_keymap_layout_get_name(keymap, group);
    return name && *name ? name : "layout " + std::to_string(group + 1);
}

}  // namespace

TWaylandKeymapSource::TWaylandKeymapSource(wl_display* display, TSharedKeyboardLayout& target,
                                           TLayoutLog log)
    : display_(display), target_(target), log_(std::move(log)) {}

// The keyboard goes before the seat, using release requests when the bound version has them, and
// the display is disconnected last.
TWaylandKeymapSource::~TWaylandKeymapSource() {
    if (keyboard_) {
        if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(keyboard_);
        } else {
            wl_keyboard_destroy(keyboard_);
        }
    }
    if (seat_) {
        if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(seat_);
        } else {
            wl_seat_destroy(seat_);
        }
    }
    if (registry_) wl_registry_destroy(registry_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
    wl_display_disconnect(display_);
}

std::unique_ptr<TWaylandKeymapSource> TWaylandKeymapSource::Connect(const std::string& name,
                                                                    TSharedKeyboardLayout& target,
                                                                    TLayoutLog log) {
    // An empty name passes null, so libwayland picks the display from WAYLAND_DISPLAY.
    wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (!display) {
        if (log) log("Cannot connect to the Wayland compositor " + name + " to read its keymap");
        return nullptr;
    }
    return Start(display, target, std::move(log));
}

std::unique_ptr<TWaylandKeymapSource> TWaylandKeymapSource::ConnectToFd(
    int fd, TSharedKeyboardLayout& target, TLayoutLog log) {
    wl_display* display = wl_display_connect_to_fd(fd);
    // The fd has been handed over, so it is closed here when no display could be made from it.
    if (!display) {
        ::close(fd);
        if (log) log("Cannot connect to the Wayland compositor to read its keymap");
        return nullptr;
    }
    return Start(display, target, std::move(log));
}

std::unique_ptr<TWaylandKeymapSource> TWaylandKeymapSource::Start(wl_display* display,
                                                                  TSharedKeyboardLayout& target,
                                                                  TLayoutLog log) {
    std::unique_ptr<TWaylandKeymapSource> source(
        new TWaylandKeymapSource(display, target, std::move(log)));
    // The flag keeps environment variables from supplying default rule names to this context.
    source->context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    // An early return destroys `source`, whose destructor disconnects the display.
    if (!source->context_) return nullptr;
    xkb_context_set_log_level(source->context_, XKB_LOG_LEVEL_CRITICAL);
    source->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(source->registry_, &kRegistryListener, source.get());
    // Globals, then the seat's capabilities, then the keyboard's keymap: one round each.
    for (int round = 0; round < 3 && !source->keymap_; ++round) {
        // wl_display_roundtrip returns a negative value when the connection fails.
        if (wl_display_roundtrip(display) < 0) {
            source->Say("Lost the Wayland compositor while reading its keymap");
            return nullptr;
        }
    }
    if (!source->keymap_) {
        source->Say("The Wayland compositor gives no keymap");
        return nullptr;
    }
    // Until this is set, the listeners only store what arrives; the first publication is the one
    // made here.
    source->started_ = true;
    source->Publish();
    return source;
}

void TWaylandKeymapSource::OnGlobal(wl_registry* registry, uint32_t name, const char* interface,
                                    uint32_t version) {
    // The first seat is the user's keyboard; a second seat is rare and has no say here.
    if (seat_ || std::strcmp(interface, wl_seat_interface.name) != 0) return;
    // Binds at the lower of the advertised version and kSeatVersion.
    seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    wl_seat_add_listener(seat_, &kSeatListener, this);
}

void TWaylandKeymapSource::OnCapabilities(uint32_t capabilities) {
    // Without a keyboard the last keymap stays in use: it is what the next keyboard most likely
    // gets.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
        // The keyboard is taken only once; a later loss of the capability does not release it.
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    }
}

void TWaylandKeymapSource::OnKeymap(uint32_t format, int fd, uint32_t size) {
    xkb_keymap* keymap = nullptr;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        // Private: from version 7 on the compositor may hand the same read-only memory to all.
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const auto* text = static_cast<const char*>(map);
            // strnlen stops at the keymap's terminating NUL and never reads past `size`.
            keymap =
                xkb_keymap_new_from_buffer(context_, text, ::strnlen(text, size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            ::munmap(map, size);
        }
    }
    ::close(fd);
    // The fd was closed on every path above; a keymap that fails to compile leaves the previous
    // keymap and layout in place.
    if (!keymap) {
        Say("The Wayland compositor's keymap cannot be read; the keyboard layout stays as it was");
        return;
    }
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    // A new keymap starts at group 0 until a modifiers event reports another.
    group_ = 0;
    // During start-up Start publishes once all has arrived.
    if (started_) Publish();
}

void TWaylandKeymapSource::OnGroup(uint32_t group) {
    // A repeated group, as modifiers events often carry, publishes nothing.
    if (group == group_) return;
    group_ = group;
    if (started_) Publish();
}

void TWaylandKeymapSource::Publish() {
    // Wraps the group into the keymap's layouts, with max avoiding division by zero: group 3 of a
    // 2-layout keymap gives 1.
    const uint32_t group = group_ % std::max<uint32_t>(xkb_keymap_num_layouts(keymap_), 1);
    target_.Set(TXkbKeyboardLayout::FromKeymap(keymap_, group));
    const std::string name = LayoutName(keymap_, group);
    if (name != published_) Say("Keyboard layout from the Wayland compositor: " + name);
    published_ = name;
}

void TWaylandKeymapSource::Say(const std::string& line) const {
    if (log_) log_(line);
}

int TWaylandKeymapSource::Fd() const { return wl_display_get_fd(display_); }

bool TWaylandKeymapSource::Dispatch() {
    if (lost_) return false;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd ready{Fd(), POLLIN, 0};
    // A zero timeout keeps this from blocking; a successful prepare_read must be followed by
    // either read_events or cancel_read.
    if (::poll(&ready, 1, 0) > 0) {
        wl_display_read_events(display_);
    } else {
        wl_display_cancel_read(display_);
    }
    // Once dispatch fails, lost_ stays set and every later call returns false at once.
    if (wl_display_dispatch_pending(display_) < 0) {
        lost_ = true;
        Say("Lost the Wayland compositor; the keyboard layout stays as it was");
        return false;
    }
    return true;
}

}  // namespace tandemic
