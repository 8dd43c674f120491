/*
 * Follows the X server's core keyboard over an xcb connection of its own. Connect sets up the XKB
 * extension, asks for new-keyboard, map and state notifications for that device, loads the keymap
 * and its effective group with xkbcommon-x11, and publishes the result to the shared layout.
 * Dispatch, called when Fd is readable, drains the queued events. It reloads the keymap on
 * keyboard or map changes and republishes on a group change, repeating until a pass finds nothing
 * to act on. Once the connection reports an error, every later Dispatch returns false and the last
 * published layout stays.
 */
#include "X11KeymapSource.h"

#include <xcb/xcb.h>
// The XKB protocol header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

#include "XkbKeyboardLayout.h"

namespace tandemic {

namespace {

// The head every XKB event shares; they all arrive under the extension's one event code.
struct TXkbEventHead {
    uint8_t response_type;
    // xkbType tells which XKB event arrived and deviceID which keyboard it concerns, both read
    // before the event is cast to its full type.
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

// Falls back to a one-based number when the group has no name: group 0 gives "layout 1".
std::string LayoutName(xkb_keymap* keymap, uint32_t group) {
    const char* name = xkb_keymap_layout_get_name(keymap, group);
    return name && *name ? name : "layout " + std::to_string(group + 1);
}

}  // namespace

TX11KeymapSource::TX11KeymapSource(xcb_connection_t* connection, TSharedKeyboardLayout& target,
                                   TLayoutLog log)
    : connection_(connection), target_(target), log_(std::move(log)) {}

// xkbcommon objects are released before the connection they were read from is closed.
TX11KeymapSource::~TX11KeymapSource() {
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
    xcb_disconnect(connection_);
}

std::unique_ptr<TX11KeymapSource> TX11KeymapSource::Connect(const std::string& display,
                                                            TSharedKeyboardLayout& target,
                                                            TLayoutLog log) {
    const auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    // An empty name passes null, so xcb picks the display from DISPLAY.
    xcb_connection_t* connection =
        xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    // The source owns the connection before any check, so each early return below disconnects it
    // through the destructor, including a connection that failed.
    std::unique_ptr<TX11KeymapSource> source(new TX11KeymapSource(connection, target, log));
    if (xcb_connection_has_error(connection)) {
        say("Cannot open the X display " + display + " to read its keyboard layout");
        return nullptr;
    }
    // firstEvent_ receives the extension's event code, which Dispatch matches incoming events
    // against.
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                     &source->firstEvent_, nullptr)) {
        say("The X display " + display + " has no keyboard extension");
        return nullptr;
    }
    // A negative device id means no core keyboard was found.
    source->device_ = xkb_x11_get_core_keyboard_device_id(connection);
    source->context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (source->device_ < 0 || !source->context_) {
        say("The X display " + display + " has no core keyboard");
        return nullptr;
    }
    xkb_context_set_log_level(source->context_, XKB_LOG_LEVEL_CRITICAL);

    // A new keymap (setxkbmap, a hot-plugged keyboard becoming the core one), a changed map
    // and a changed group all change what a key types.
    constexpr uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                 XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr uint16_t kMapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
        XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    constexpr uint16_t kNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    constexpr uint16_t kState = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE |
                                XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    // Each affect mask equals its detail mask, so exactly those parts are selected.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = kNewKeyboard;
    details.newKeyboardDetails = kNewKeyboard;
    details.affectState = kState;
    details.stateDetails = kState;
    // The checked request makes a refusal show up here, synchronously, instead of as a later error
    // event.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_xkb_select_events_aux_checked(
                        connection, static_cast<xcb_xkb_device_spec_t>(source->device_), kEvents, 0,
                        0, kMapParts, kMapParts, &details));
    if (error) {
        std::free(error);
        say("The X display " + display + " does not report keyboard layout changes");
        return nullptr;
    }
    if (!source->LoadKeymap()) {
        say("Cannot read the keymap of the X display " + display);
        return nullptr;
    }
    source->Publish();
    return source;
}

int TX11KeymapSource::Fd() const { return xcb_get_file_descriptor(connection_); }

bool TX11KeymapSource::LoadKeymap() {
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, device_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    // The effective group combines the base, latched and locked groups.
    group_ = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    // The old keymap is released only after the new one and its state were read.
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    return true;
}

void TX11KeymapSource::Publish() {
    target_.Set(TXkbKeyboardLayout::FromKeymap(keymap_, group_));
    // The raw group goes to the layout, but the name uses it wrapped into the keymap's layouts:
    // group 2 of a 2-layout keymap names layout 0.
    const std::string name = LayoutName(keymap_, group_ % xkb_keymap_num_layouts(keymap_));
    if (name != published_ && log_) log_("Keyboard layout from the X server: " + name);
    published_ = name;
}

bool TX11KeymapSource::Dispatch() {
    if (lost_) return false;
    // Reading the keymap makes requests, during which more events may be queued: drain until
    // nothing is left to act on.
    for (;;) {
        bool reload = false;
        bool regroup = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The high bit of response_type only marks events that were sent by another client, so
            // it is masked off before comparing.
            if ((event->response_type & 0x7F) == firstEvent_) {
                const auto* head = reinterpret_cast<const TXkbEventHead*>(event);
                // Events for other devices are skipped but still freed below.
                if (head->deviceID == device_) {
                    switch (head->xkbType) {
                        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
                        case XCB_XKB_MAP_NOTIFY:
                            reload = true;
                            break;
                        case XCB_XKB_STATE_NOTIFY: {
                            const auto* state =
                                reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                            // A state event that leaves the group unchanged, such as a modifier
                            // change, does not trigger a republish.
                            if (state->group != group_) {
                                group_ = state->group;
                                regroup = true;
                            }
                            break;
                        }
                        default:
                            break;
                    }
                }
            }
            // Every polled event is freed, whether or not it was acted on.
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            lost_ = true;
            if (log_) log_("Lost the X display; the keyboard layout stays as it was");
            return false;
        }
        if (!reload && !regroup) return true;
        // A failed reload keeps the old keymap and goes on draining; the group change of that pass
        // is then not published.
        if (reload && !LoadKeymap()) {
            if (log_) log_("Cannot read the new keymap of the X display");
            continue;
        }
        // The loop runs again because loading and publishing may have left new events queued.
        Publish();
    }
}

}  // namespace tandemic
