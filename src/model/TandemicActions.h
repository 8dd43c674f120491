#pragma once

// The action vocabulary of key definitions: the TKeyAction values, their names, their display
// names, the PC-side test, and the names of the 256 Windows virtual-key codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandemic {

// Stored as a 32-bit integer in TTandemicLayoutItem::action and in the layout file's "action".
enum TKeyAction : int32_t {
    kaDefault = 0,
    kaKey = 1,
    kaBacklight = 2,
    kaMultimedia = 3,
    kaSystemKeys = 4,
    kaMouseFreeze = 5,
    kaMouseSpeed = 6,
    kaMouseButton = 7,
    kaMouseScroll = 8,
    kaKeyMatrixShift = 9,
    kaKeyMatrixSet = 10,
    kaKeyCombo = 11,
    kaModifierKey = 12,
    kaToggleArrowWithMouse = 13,
    kaToggleActionsWithMouse = 14,
    kaToggleScrollWithMouse = 15,
    kaMacro = 16,
    kaNoAction = 17,
    kaShiftArrowWithMouse = 18,
    kaShiftActionsWithMouse = 19,
    kaShiftScrollWithMouse = 20,
    // Key codes with modifier flags (written by the modifier dialog); no name of their own.
    kaKeyWithModifiers = 21,
    kaKeyWithModifiersHeld = 22,
};

// Display names of the actions 0 to 20, in value order (the main window's action list).
extern const std::array<std::string_view, 21> ActionDisplayNames;

// Names of the Windows virtual-key codes, indexed by code.
extern const std::array<std::string_view, 256> VirtualKeyNames;

// Lower-case name for log lines; "key" for 1 and for every value without a name of its own.
std::string ActionToName(int32_t action);

// Display name for 0 to 20, empty text otherwise.
std::string ActionDisplayName(int32_t action);

// True for the mouse-mode and macro actions (13 to 16 and 18 to 20): the keys the special-key
// engine takes over, each with a settings dialog of its own.
bool IsMouseModeOrMacroAction(int32_t action);

// True for the actions the program carries out on the PC: the mouse modes and macros, plus the
// key codes with modifier flags (21 and 22).
bool IsPCSideAction(int32_t action);

}  // namespace tandemic
