/*
 * Translates between a key definition and the value structs that the action dialogs edit, and
 * words the refusals and notes those dialogs show. Each ...FromItem function reads a choice from
 * the item's action code and numbered settings, and the matching Apply... writes it back, choosing
 * the action code from the choice. The refusal functions decide from action, keyType and the
 * HID-to-virtual-key table whether a key can carry a macro or a mouse mode. NotRunningKeysNote and
 * ClearNotRunningQuestion apply the same test to keys that already hold one.
 */
#include "KeyActionEdits.h"

#include <algorithm>

#include "KeyCodeTables.h"
#include "TandemicActions.h"
#include "TandemicKeyEngine.h"

namespace tandemic {

namespace {

// A stored flag counts only when it is exactly 1.
bool FlagOn(int32_t value) { return value == 1; }

// Every value other than msLeft or msRight reads as msBoth, so an out-of-range 7 becomes msBoth.
int32_t SideFromSetting(int32_t value) {
    return value == msLeft ? msLeft : value == msRight ? msRight : msBoth;
}

}  // namespace

std::string KeyCodeVirtualKeyName(int32_t keyCode) {
    // The casts keep only the low byte, so every keyCode indexes entries 0 to 255: 0x104 reads the
    // entry for 0x04.
    const int32_t vk = HidToVk[static_cast<uint8_t>(keyCode)];
    return std::string(VirtualKeyNames[static_cast<uint8_t>(vk)]);
}

ModifierChoice ModifierChoiceFromItem(const TTandemicLayoutItem& item) {
    ModifierChoice choice;
    // Only kaKeyWithModifiersHeld sets the hold flag; kaKeyWithModifiers and every other action
    // read as not held.
    choice.HoldUntilReleased = item.action == kaKeyWithModifiersHeld;
    // intsetting1 to intsetting4 hold Ctrl, Alt, Shift and Win in that order; a stored 2 counts as
    // off.
    choice.Ctrl = FlagOn(item.intsetting1);
    choice.Alt = FlagOn(item.intsetting2);
    choice.Shift = FlagOn(item.intsetting3);
    choice.Win = FlagOn(item.intsetting4);
    return choice;
}

void ApplyModifierChoice(TTandemicLayoutItem& item, const ModifierChoice& choice) {
    const bool any = choice.Ctrl || choice.Alt || choice.Shift || choice.Win;
    // With no modifier chosen the hold flag is dropped, so reading the key back gives
    // HoldUntilReleased false.
    if (!any) {
        item.action = kaKey;
    } else {
        item.action = choice.HoldUntilReleased ? kaKeyWithModifiersHeld : kaKeyWithModifiers;
    }
    // All four flags are rewritten as 0 or 1 even when the key becomes kaKey.
    item.intsetting1 = choice.Ctrl ? 1 : 0;
    item.intsetting2 = choice.Alt ? 1 : 0;
    item.intsetting3 = choice.Shift ? 1 : 0;
    item.intsetting4 = choice.Win ? 1 : 0;
}

std::string MacroTextToMemo(const std::string& stored) {
    std::string memo;
    memo.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        // Only a CR directly followed by LF is dropped: "a\r\nb" becomes "a\nb", and a lone "\r"
        // stays.
        if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
        memo += stored[i];
    }
    return memo;
}

std::string MemoTextToMacro(const std::string& memo) {
    std::string stored;
    // The extra room is one byte per 16 for the CRs this loop may add.
    stored.reserve(memo.size() + memo.size() / 16);
    for (size_t i = 0; i < memo.size(); ++i) {
        // A CR is added only before an LF that has none, so "a\nb" becomes "a\r\nb" and "a\r\nb"
        // stays as it is.
        if (memo[i] == '\n' && (i == 0 || memo[i - 1] != '\r')) stored += '\r';
        stored += memo[i];
    }
    return stored;
}

std::function<const char*(const TTandemicLayoutItem&)> AssignedKeyRefusal(const char* message) {
    // The message pointer is captured by value, so it must outlive the returned function; the
    // header's string constants do.
    return [message](const TTandemicLayoutItem& item) {
        return item.action == kaDefault ? message : nullptr;
    };
}

const char* SpecialActionKeyRefusal(int32_t action, int32_t keyType, int32_t keyCode) {
    const bool macro = action == kaMacro;
    const int32_t vk =
        keyCode > 0 && keyCode < 256 ? HidToVk[static_cast<size_t>(keyCode)] : int32_t{255};
    // The wording depends only on whether the action is kaMacro; any other action gets the
    // mouse-mode text.
    if (keyType != 1 || vk == 255) {
        return macro ? kAssignPlainKeyBeforeMacro : kAssignPlainKeyBeforeMouseMode;
    }
    // The engine's table of special keys ends at F24.
    if (vk < 1 || vk > kLastSpecialVirtualKey) return kKeyOutOfSpecialRange;
    return nullptr;
}

bool SpecialActionRuns(const TTandemicLayoutItem& item) {
    // A key for which IsMouseModeOrMacroAction is false counts as running without further checks.
    return !IsMouseModeOrMacroAction(item.action) ||
           SpecialActionKeyRefusal(item.action, item.keyType, item.keyCode) == nullptr;
}

// Every action except kaMacro yields "mouse mode", including plain keys.
std::string SpecialActionNoun(int32_t action) { return action == kaMacro ? "macro" : "mouse mode"; }

namespace {

constexpr const char* kWhichKeysRun =
    "A macro or a mouse mode runs only on a plain key with a virtual-key code from 1 to 135 "
    "(letters, digits, F1 to F24, the numeric keypad, the arrow and editing keys, Enter, Tab, "
    "Space, Backspace and Escape).";

std::string KeyName(const TTandemicLayoutItem& item) {
    // A key without its own description is named by the virtual key of its keyCode.
    return item.desc.empty() ? KeyCodeVirtualKeyName(item.keyCode) : item.desc;
}

}  // namespace

std::string EntryCannotCarryMessage(const std::string& entryName, int32_t action) {
    const std::string noun = SpecialActionNoun(action);
    return "\"" + entryName + "\" cannot carry this key's " + noun + ". To give the key \"" +
           entryName + "\", clear its " + noun +
           " first (\"Clear Assignment\" in the key's menu), then choose \"" + entryName +
           "\" again.";
}

std::string NotRunningKeysNote(const TTandemicLayout& layout) {
    std::string keys;
    for (const TTandemicLayoutItem& item : layout.Items) {
        if (SpecialActionRuns(item)) continue;
        if (!keys.empty()) keys += ", ";
        keys += KeyName(item) + " (" + SpecialActionNoun(item.action) + ")";
    }
    // An empty result means every key runs, so callers can skip the note.
    if (keys.empty()) return {};
    return "The macro or mouse mode of these keys will not run: " + keys + ". " + kWhichKeysRun +
           " Give it to another key, or clear it with \"Clear Assignment\" in the key's menu.";
}

std::string ClearNotRunningQuestion(const TTandemicLayoutItem& item) {
    const std::string noun = SpecialActionNoun(item.action);
    return "The " + noun + " of " + KeyName(item) + " will not run: " + kWhichKeysRun +
           "\n\nClear the " + noun + " now? The key then sends " + KeyName(item) + " again.";
}

const char* MacroKeyRefusal(const TTandemicLayoutItem& item) {
    // The unassigned check comes first, so a kaDefault key gets "assign a key" rather than the
    // plain-key message.
    if (item.action == kaDefault) return kAssignBeforeMacro;
    return SpecialActionKeyRefusal(kaMacro, item.keyType, item.keyCode);
}

const char* MouseModeKeyRefusal(const TTandemicLayoutItem& item) {
    if (item.action == kaDefault) return kAssignBeforeMouseActions;
    // kaToggleArrowWithMouse only selects the mouse-mode wording, so this one rule serves all
    // three mouse modes.
    return SpecialActionKeyRefusal(kaToggleArrowWithMouse, item.keyType, item.keyCode);
}

MacroChoice MacroChoiceFromItem(const TTandemicLayoutItem& item) {
    return MacroChoice{MacroTextToMemo(item.strsetting1), FlagOn(item.intsetting1)};
}

void ApplyMacroChoice(TTandemicLayoutItem& item, const MacroChoice& choice) {
    // An empty text makes the key kaKey, yet keyType is still forced to 1 and the text and flag
    // are still written.
    item.action = choice.Text.empty() ? kaKey : kaMacro;
    item.keyType = 1;
    item.strsetting1 = MemoTextToMacro(choice.Text);
    item.intsetting1 = choice.PasteUsingClipboard ? 1 : 0;
}

std::string MouseModeTitle(MouseModeKind kind) {
    switch (kind) {
        case MouseModeKind::Arrow:
            return "Arrow with Mouse";
        case MouseModeKind::Scroll:
            return "Scroll with Mouse";
        case MouseModeKind::Actions:
            return "Actions with Mouse";
    }
    return {};
}

int32_t MouseModeToggleAction(MouseModeKind kind) {
    switch (kind) {
        case MouseModeKind::Arrow:
            return kaToggleArrowWithMouse;
        case MouseModeKind::Scroll:
            return kaToggleScrollWithMouse;
        case MouseModeKind::Actions:
            return kaToggleActionsWithMouse;
    }
    return kaKey;
}

int32_t MouseModeHoldAction(MouseModeKind kind) {
    switch (kind) {
        case MouseModeKind::Arrow:
            return kaShiftArrowWithMouse;
        case MouseModeKind::Scroll:
            return kaShiftScrollWithMouse;
        case MouseModeKind::Actions:
            return kaShiftActionsWithMouse;
    }
    return kaKey;
}

// When the result is false, kind is left untouched.
bool MouseModeForAction(int32_t action, MouseModeKind& kind) {
    switch (action) {
        case kaToggleArrowWithMouse:
        case kaShiftArrowWithMouse:
            kind = MouseModeKind::Arrow;
            return true;
        case kaToggleScrollWithMouse:
        case kaShiftScrollWithMouse:
            kind = MouseModeKind::Scroll;
            return true;
        case kaToggleActionsWithMouse:
        case kaShiftActionsWithMouse:
            kind = MouseModeKind::Actions;
            return true;
        default:
            return false;
    }
}

MouseModeChoice MouseModeChoiceFromItem(const TTandemicLayoutItem& item, MouseModeKind kind) {
    MouseModeChoice choice;
    // A stored 0 means unset and gives the default; other values are clamped, so 55 reads as 40
    // and -3 as 1.
    choice.Sensitivity = item.intsetting1 == 0
                             ? kDefaultSensitivity
                             : std::clamp(item.intsetting1, kMinSensitivity, kMaxSensitivity);
    choice.Side = SideFromSetting(item.intsetting2);
    if (kind == MouseModeKind::Actions) {
        // In actions mode every action other than the toggle counts as held, a plain key included.
        choice.WhileHeld = item.action != kaToggleActionsWithMouse;
        choice.Texts = {item.strsetting1, item.strsetting2, item.strsetting3, item.strsetting4};
    } else {
        // One dialog serves both modes, so either toggle action shows as toggle.
        choice.WhileHeld =
            item.action != kaToggleArrowWithMouse && item.action != kaToggleScrollWithMouse;
    }
    return choice;
}

void ApplyMouseModeChoice(TTandemicLayoutItem& item, MouseModeKind kind,
                          const MouseModeChoice& choice) {
    // Cleared makes a plain key, but sensitivity, side and texts are still stored, so reopening
    // the dialog shows them.
    if (choice.Cleared) {
        item.action = kaKey;
    } else {
        item.action = choice.WhileHeld ? MouseModeHoldAction(kind) : MouseModeToggleAction(kind);
    }
    // Clamped on write as well: a 0 is stored as 1 and later reads as 1, not as the default.
    item.intsetting1 = std::clamp(choice.Sensitivity, kMinSensitivity, kMaxSensitivity);
    item.intsetting2 = SideFromSetting(choice.Side);
    if (kind == MouseModeKind::Actions) {
        item.strsetting1 = choice.Texts[0];
        item.strsetting2 = choice.Texts[1];
        item.strsetting3 = choice.Texts[2];
        item.strsetting4 = choice.Texts[3];
    } else {
        // keyType is forced to 1 only for the arrow and scroll modes; the actions mode keeps the
        // key's type.
        item.keyType = 1;
    }
}

bool ClearAssignmentAsks(const TTandemicLayoutItem& item) { return IsPCSideAction(item.action); }

std::string ClearActionCaption(int32_t action) {
    const bool combination = action == kaKeyWithModifiers || action == kaKeyWithModifiersHeld;
    // Both modifier-combination actions share the caption Clear "Key Combination".
    return "Clear \"" + (combination ? "Key Combination" : ActionDisplayName(action)) + "\"";
}

void ApplyClearAssignment(TTandemicLayout& layout, int32_t index, ClearAssignmentChoice choice) {
    // An index out of range changes nothing.
    if (index < 0 || index >= kLayoutItemCount) return;
    switch (choice) {
        case ClearAssignmentChoice::NoChange:
            break;
        case ClearAssignmentChoice::ClearAction:
            // Only the action changes; keyCode, keyType and every setting stay.
            layout.Items[index].action = kaKey;
            break;
        case ClearAssignmentChoice::UnassignKey:
            layout.SetItem(kaDefault, index, "", 0, 0, 0);
            break;
    }
}

}  // namespace tandemic
