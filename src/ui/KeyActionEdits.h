#pragma once

// What the action dialogs read from a key definition and write back into it: modifiers, macro,
// the three mouse modes and clearing. The dialogs only show these choices.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ClassTandemicLayout.h"

namespace tandemic {

// The name of the virtual key a definition's keyCode (a HID usage) stands for.
std::string KeyCodeVirtualKeyName(int32_t keyCode);

// Messages of the settings edits on a key without an assignment.
inline constexpr const char* kAssignBeforeModifiers =
    "Please assign a key before adding modifiers.";
inline constexpr const char* kAssignBeforeMacro = "Please assign a key before creating a macro";
inline constexpr const char* kAssignBeforeMouseActions =
    "Please assign a key before configuring mouse actions";
inline constexpr const char* kAssignPlainKeyBeforeMacro =
    "Please assign a plain key before creating a macro. Modifier, media, mouse, layer and "
    "backlight keys cannot carry a macro.";

inline constexpr const char* kAssignPlainKeyBeforeMouseMode =
    "Please assign a plain key before configuring mouse actions. Modifier, media, mouse, layer "
    "and backlight keys cannot carry a mouse mode.";
inline constexpr const char* kKeyOutOfSpecialRange =
    "This key cannot carry a macro or a mouse mode. Only keys with virtual-key codes 1 to 135 "
    "can: letters, digits, F1 to F24, the numeric keypad, the arrow and editing keys, Enter, "
    "Tab, Space, Backspace and Escape. Punctuation keys such as ; / [ ` = and Num Lock or "
    "Scroll Lock cannot.";

// The refusal of an edit that only needs an assigned key: message for a key without one.
std::function<const char*(const TTandemicLayoutItem&)> AssignedKeyRefusal(const char* message);
// A macro or a mouse mode works when the PC sees its key: a plain key (keyType 1) whose
// virtual key the special-key table covers. The message for a key that cannot carry the
// action (a macro or a mouse mode), or none.
const char* SpecialActionKeyRefusal(int32_t action, int32_t keyType, int32_t keyCode);
// True unless the key carries a macro or a mouse mode that the PC cannot act on (a layout
// written elsewhere, or by an older version, may hold one).
bool SpecialActionRuns(const TTandemicLayoutItem& item);
// "macro" or "mouse mode".
std::string SpecialActionNoun(int32_t action);
// The tree's answer when the chosen entry cannot carry the key's own macro or mouse mode.
std::string EntryCannotCarryMessage(const std::string& entryName, int32_t action);
// The note after an import: which keys' macro or mouse mode will not run; empty when all run.
std::string NotRunningKeysNote(const TTandemicLayout& layout);
// The question asked when a key's macro or mouse mode cannot run and its settings are opened.
std::string ClearNotRunningQuestion(const TTandemicLayoutItem& item);
// Also refuses a key without an assignment; none when the key can carry a macro.
const char* MacroKeyRefusal(const TTandemicLayoutItem& item);
// The same for the three mouse modes.
const char* MouseModeKeyRefusal(const TTandemicLayoutItem& item);

struct ModifierChoice {
    bool Ctrl = false;
    bool Alt = false;
    bool Shift = false;
    bool Win = false;
    bool HoldUntilReleased = false;

    bool operator==(const ModifierChoice&) const = default;
};
ModifierChoice ModifierChoiceFromItem(const TTandemicLayoutItem& item);
// The key becomes its keyCode with these modifiers, or a plain key when none is chosen.
void ApplyModifierChoice(TTandemicLayoutItem& item, const ModifierChoice& choice);

struct MacroChoice {
    std::string Text;  // line breaks as the memo shows them ("\n")
    bool PasteUsingClipboard = false;

    bool operator==(const MacroChoice&) const = default;
};
// Stored macro texts break lines with CR LF (the engine types that pair as one Enter); the memo
// shows LF.
std::string MacroTextToMemo(const std::string& stored);
std::string MemoTextToMacro(const std::string& memo);
MacroChoice MacroChoiceFromItem(const TTandemicLayoutItem& item);
// An empty text makes the key a plain key but is still stored.
void ApplyMacroChoice(TTandemicLayoutItem& item, const MacroChoice& choice);

enum class MouseModeKind { Arrow, Scroll, Actions };

// Which half's mouse drives a mode (intsetting2).
enum MouseSide : int32_t { msBoth = 0, msLeft = 1, msRight = 2 };

inline constexpr int32_t kMinSensitivity = 1;
inline constexpr int32_t kMaxSensitivity = 40;
inline constexpr int32_t kDefaultSensitivity = 10;

struct MouseModeChoice {
    int32_t Sensitivity = kDefaultSensitivity;  // 1..40
    int32_t Side = msBoth;
    bool WhileHeld = false;  // hold action instead of toggle action
    bool Cleared = false;    // the dialog's "Clear": back to a plain key, settings still taken
    std::array<std::string, 4> Texts{};  // actions mode only: up, down, left, right

    bool operator==(const MouseModeChoice&) const = default;
};
// "Arrow with Mouse" / "Scroll with Mouse" / "Actions with Mouse".
std::string MouseModeTitle(MouseModeKind kind);
int32_t MouseModeToggleAction(MouseModeKind kind);
int32_t MouseModeHoldAction(MouseModeKind kind);
// The dialog that edits a key's action: arrow for 13 and 18, scroll for 15 and 20, actions for 14
// and 19; false for every other action.
bool MouseModeForAction(int32_t action, MouseModeKind& kind);
MouseModeChoice MouseModeChoiceFromItem(const TTandemicLayoutItem& item, MouseModeKind kind);
void ApplyMouseModeChoice(TTandemicLayoutItem& item, MouseModeKind kind,
                          const MouseModeChoice& choice);

enum class ClearAssignmentChoice { NoChange, ClearAction, UnassignKey };
// A PC-side key asks whether to clear only its special action; any other key is unassigned.
bool ClearAssignmentAsks(const TTandemicLayoutItem& item);
// Clear "<display name of the action>"; a key combination, which has no display name, is named
// as such.
std::string ClearActionCaption(int32_t action);
// ClearAction keeps the key's codes and settings as a plain key; UnassignKey empties it.
void ApplyClearAssignment(TTandemicLayout& layout, int32_t index, ClearAssignmentChoice choice);

}  // namespace tandemic
