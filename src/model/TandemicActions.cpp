/*
 * Turns TKeyAction values into text and sorts them into groups. Log names and display names come
 * from fixed tables indexed by the action value after a range check. One test picks out the
 * mouse-mode and macro actions, and a wider test adds the modifier key codes the program carries
 * out on the PC. The tables are compile-time constants, so lookups need no set-up and no call
 * order. IsPCSideAction builds on IsMouseModeOrMacroAction, so a value added to that switch also
 * counts as PC-side.
 */
#include "TandemicActions.h"

namespace tandemic {

namespace {

// Indexed by the TKeyAction value, so the entries must stay in enum order from kaDefault (0) to
// kaShiftScrollWithMouse (20); the 21 entries match ActionDisplayNames one for one.
constexpr std::array<std::string_view, 21> kActionNames = {
    "default",
    "key",
    "backlight",
    "multimedia",
    "systemkeys",
    "mousefreeze",
    "mousespeed",
    "mousebutton",
    "mousescroll",
    "keymatrixshift",
    "keymatrixset",
    "keycombo",
    "modifierkey",
    "togglearrowwithmouse",
    "toggleactionswithmouse",
    "togglescrollwithmouse",
    "macro",
    "noaction",
    "shiftarrowwithmouse",
    "shiftactionswithmouse",
    "shiftscrollwithmouse",
};

}  // namespace

// constinit: filled at compile time, so other units may read them during their own static
// initialisation.
constinit const std::array<std::string_view, 21> ActionDisplayNames = {
    "Default",
    "Key Map",
    "Backlighting",
    "Multimedia",
    "System Key",
    "Mouse Freeze",
    "Mouse Speed",
    "Mouse Button",
    "Mouse Scroll",
    "Shift Key Profile",
    "Set Key Profile",
    "Key Combination",
    "Key Modifier",
    "Arrow with Mouse",
    "Actions with Mouse",
    "Scroll with Mouse",
    "Macro",
    "No Action",
    "Arrow with Mouse",
    "Actions with Mouse",
    "Scroll with Mouse",
};

// The endings mix "Key" and "key", and 254 is "Clear,key": these are the texts users know.
// clang-format off
constinit const std::array<std::string_view, 256> VirtualKeyNames = {
    "Use Default", "Left mouse button", "Right mouse button", "Control-break processing",  // 0
    "Middle mouse button (three-button mouse)", "Windows 2000: X1 mouse button", "X2 mouse button", "Undefined",  // 4
    "BACKSPACE key", "TAB key", "Reserved", "Reserved",  // 8
    "CLEAR key", "ENTER key", "Undefined", "Undefined",  // 12
    "SHIFT key", "CTRL key", "ALT key", "PAUSE key",  // 16
    "CAPS LOCK key", "IME Hangul mode", "Undefined", "IME Junja mode",  // 20
    "IME final mode", "IME Kanji mode", "Undefined", "ESC key",  // 24
    "IME convert", "IME nonconvert", "IME accept", "IME mode change request",  // 28
    "SPACEBAR", "PAGE UP key", "PAGE DOWN key", "END key",  // 32
    "HOME key", "LEFT ARROW key", "UP ARROW key", "RIGHT ARROW key",  // 36
    "DOWN ARROW key", "SELECT key", "PRINT key", "EXECUTE key",  // 40
    "PRINT SCREEN key", "INS key", "DEL key", "HELP key",  // 44
    "0 key", "1 key", "2 key", "3 key",  // 48
    "4 key", "5 key", "6 key", "7 key",  // 52
    "8 key", "9 key", "Undefined", "Undefined",  // 56
    "Undefined", "Undefined", "Undefined", "Undefined",  // 60
    "Undefined", "A key", "B key", "C key",  // 64
    "D key", "E key", "F key", "G key",  // 68
    "H key", "I key", "J key", "K key",  // 72
    "L key", "M key", "N key", "O key",  // 76
    "P key", "Q key", "R key", "S key",  // 80
    "T key", "U key", "V key", "W key",  // 84
    "X key", "Y key", "Z key", "Left Windows key",  // 88
    "Right Windows key", "Applications key", "Reserved", "Computer Sleep key",  // 92
    "Numeric keypad 0 key", "Numeric keypad 1 key", "Numeric keypad 2 key", "Numeric keypad 3 key",  // 96
    "Numeric keypad 4 key", "Numeric keypad 5 key", "Numeric keypad 6 key", "Numeric keypad 7 key",  // 100
    "Numeric keypad 8 key", "Numeric keypad 9 key", "Multiply key", "Add key",  // 104
    "Separator key", "Subtract key", "Decimal key", "Divide key",  // 108
    "F1 key", "F2 key", "F3 key", "F4 key",  // 112
    "F5 key", "F6 key", "F7 key", "F8 key",  // 116
    "F9 key", "F10 key", "F11 key", "F12 key",  // 120
    "F13 key", "F14 key", "F15 key", "F16 key",  // 124
    "F17 key", "F18 key", "F19 key", "F20 key",  // 128
    "F21 key", "F22 key", "F23 key", "F24 key",  // 132
    "Unassigned", "Unassigned", "Unassigned", "Unassigned",  // 136
    "Unassigned", "Unassigned", "Unassigned", "Unassigned",  // 140
    "NUM LOCK key", "SCROLL LOCK key", "OEM specific", "OEM specific",  // 144
    "OEM specific", "OEM specific", "OEM specific", "Unassigned",  // 148
    "Unassigned", "Unassigned", "Unassigned", "Unassigned",  // 152
    "Unassigned", "Unassigned", "Unassigned", "Unassigned",  // 156
    "Left SHIFT key", "Right SHIFT key", "Left CONTROL key", "Right CONTROL key",  // 160
    "Left MENU key", "Right MENU key", "Browser Back key", "Browser Forward key",  // 164
    "Browser Refresh key", "Browser Stop key", "Browser Search key", "Browser Favorites key",  // 168
    "Browser Start and Home key", "Volume Mute key", "Volume Down key", "Volume Up key",  // 172
    "Next Track key", "Previous Track key", "Stop Media key", "Play/Pause Media key",  // 176
    "Start Mail key", "Select Media key", "Start Application 1 key", "Start Application 2 key",  // 180
    "Reserved", "Reserved", "SEMI-COLON Key", "PLUS Key",  // 184
    "COMMA Key", "MINUS Key", "PERIOD Key", "FORWARD SLASH key",  // 188
    "TICK/TILDE Key", "Reserved", "Reserved", "Reserved",  // 192
    "Reserved", "Reserved", "Reserved", "Reserved",  // 196
    "Reserved", "Reserved", "Reserved", "Reserved",  // 200
    "Reserved", "Reserved", "Reserved", "Reserved",  // 204
    "Reserved", "Reserved", "Reserved", "Reserved",  // 208
    "Reserved", "Reserved", "Reserved", "Reserved",  // 212
    "Unassigned", "Unassigned", "Unassigned", "OPEN BRACE key",  // 216
    "BACKSLASH/PIPE Key", "CLOSE BRACE key", "QUOTE Key", "OEM specific",  // 220
    "Reserved", "OEM specific", "ANGLE BRACKET", "OEM specific",  // 224
    "", "IME PROCESS key", "OEM specific", "Unicode Packet",  // 228
    "OEM specific", "", "OEM specific", "OEM specific",  // 232
    "OEM specific", "OEM specific", "OEM specific", "OEM specific",  // 236
    "OEM specific", "OEM specific", "OEM specific", "OEM specific",  // 240
    "OEM specific", "OEM specific", "Attn key", "CrSel key",  // 244
    "ExSel key", "Erase EOF key", "Play key", "Zoom key",  // 248
    "Reserved for future use", "PA1 key", "Clear,key", "",  // 252
};
// clang-format on

std::string ActionToName(int32_t action) {
    // The range check keeps the index inside the table: negative values and 21 and 22, which have
    // no entry, all come back as "key", as does 1, whose entry is "key" anyway. For example, 16
    // gives "macro" and 22 gives "key".
    if (action == kaKey || action < kaDefault || action > kaShiftScrollWithMouse) return "key";
    // The cast is safe only because the check above has limited action to 0..20.
    return std::string(kActionNames[static_cast<size_t>(action)]);
}

// The display texts of the toggle and shift mouse modes repeat, so 13 and 18 both give "Arrow with
// Mouse"; the text alone does not tell the two apart.
std::string ActionDisplayName(int32_t action) {
    // The same 0..20 range as kaDefault..kaShiftScrollWithMouse; -1 or 21 gives an empty string
    // rather than an out-of-range read.
    if (action < 0 || action > 20) return {};
    return std::string(ActionDisplayNames[static_cast<size_t>(action)]);
}

// A switch rather than a range, because kaNoAction (17) sits between kaMacro (16) and the shift
// modes (18 to 20) and must stay out.
bool IsMouseModeOrMacroAction(int32_t action) {
    switch (action) {
        case kaToggleArrowWithMouse:
        case kaToggleActionsWithMouse:
        case kaToggleScrollWithMouse:
        case kaMacro:
        case kaShiftArrowWithMouse:
        case kaShiftActionsWithMouse:
        case kaShiftScrollWithMouse:
            return true;
        default:
            return false;
    }
}

// For example, 16 and 21 give true; 11 (kaKeyCombo) gives false.
bool IsPCSideAction(int32_t action) {
    return IsMouseModeOrMacroAction(action) || action == kaKeyWithModifiers ||
           action == kaKeyWithModifiersHeld;
}

}  // namespace tandemic
