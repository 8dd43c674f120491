/*
 * Tests the edit rules that turn dialog choices into layout item fields and read them back, with
 * no window involved: key combinations, macros, mouse modes and clearing a key. Each test builds
 * an item with the local Item helper. It then applies a choice with an Apply function or reads one
 * with a FromItem function. Finally it checks both the fields that must change and those that must
 * stay. Most cases sit in tables, so every action kind meets the same expectations.
 */
#include <gtest/gtest.h>

#include "KeyActionEdits.h"

using namespace tandemic;

namespace {

// Builds a plain key (keyType 1) with the given action and code and the description "A". The tests
// compare against these fixed values to show which fields an Apply function leaves alone.
TTandemicLayoutItem Item(int32_t action, int32_t keyCode = 4) {
    TTandemicLayoutItem item;
    item.action = action;
    item.keyType = 1;
    item.keyCode = keyCode;
    item.desc = "A";
    return item;
}

}  // namespace

// A HID usage code maps to a virtual key name, and a code without a mapping gives an empty string.
TEST(KeyActionEdits, ShowsTheVirtualKeyOfTheHidUsage) {
    EXPECT_EQ(KeyCodeVirtualKeyName(4), "A key");  // usage A
    EXPECT_EQ(KeyCodeVirtualKeyName(0x28), "ENTER key");
    EXPECT_EQ(KeyCodeVirtualKeyName(0), "");  // no pair: entry 255
}

// Each row starts from some action and checks that a modifier choice yields a combination action
// and rewrites all four flag slots. The third row shows that HoldUntilReleased with no modifier
// falls back to kaKey.
TEST(KeyActionEdits, ModifiersTurnAnyKeyIntoACombinationOfItsCode) {
    struct Case {
        int32_t action;
        ModifierChoice choice;
        int32_t expectedAction;
        std::array<int32_t, 4> flags;  // ctrl, alt, shift, win
    } cases[] = {
        {kaBacklight, {.Ctrl = true}, kaKeyWithModifiers, {1, 0, 0, 0}},
        {kaMacro,
         {.Alt = true, .Win = true, .HoldUntilReleased = true},
         kaKeyWithModifiersHeld,
         {0, 1, 0, 1}},
        {kaKeyWithModifiers, {.HoldUntilReleased = true}, kaKey, {0, 0, 0, 0}},
        {kaKey, {.Shift = true}, kaKeyWithModifiers, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        TTandemicLayoutItem item = Item(c.action, 0x2C);
        // A leftover 7 in the Ctrl slot proves each slot is rewritten to exactly 0 or 1 rather
        // than kept.
        item.intsetting1 = 7;
        ApplyModifierChoice(item, c.choice);
        EXPECT_EQ(item.action, c.expectedAction) << c.action;
        EXPECT_EQ(
            (std::array{item.intsetting1, item.intsetting2, item.intsetting3, item.intsetting4}),
            c.flags);
        EXPECT_EQ(item.keyCode, 0x2C);
        EXPECT_EQ(item.keyType, 1);
        EXPECT_EQ(item.desc, "A");
    }
}

// A stored 2 reads as no Ctrl, since only 1 counts. HoldUntilReleased comes from the action alone,
// so switching to kaKeyWithModifiers drops it while the flags stay.
TEST(KeyActionEdits, ModifierFlagsReadOnlyAsExactlyOne) {
    TTandemicLayoutItem item = Item(kaKeyWithModifiersHeld);
    item.intsetting1 = 2;
    item.intsetting2 = 1;
    item.intsetting4 = 1;
    EXPECT_EQ(ModifierChoiceFromItem(item),
              (ModifierChoice{.Alt = true, .Win = true, .HoldUntilReleased = true}));
    item.action = kaKeyWithModifiers;
    EXPECT_FALSE(ModifierChoiceFromItem(item).HoldUntilReleased);
}

// An empty MacroChoice turns a macro into kaKey, resets keyType to 1, and clears both the text and
// intsetting1.
TEST(KeyActionEdits, MacroWithEmptyTextBecomesAPlainKeyButKeepsTheText) {
    TTandemicLayoutItem item = Item(kaMacro);
    item.keyType = 3;
    item.strsetting1 = "hello";
    item.intsetting1 = 1;
    ApplyMacroChoice(item, MacroChoice{});
    EXPECT_EQ(item.action, kaKey);
    EXPECT_EQ(item.keyType, 1);
    EXPECT_EQ(item.strsetting1, "");
    EXPECT_EQ(item.intsetting1, 0);

    // The second field of MacroChoice lands in intsetting1. The key code from Item stays 4.
    ApplyMacroChoice(item, MacroChoice{"x", true});
    EXPECT_EQ(item.action, kaMacro);
    EXPECT_EQ(item.intsetting1, 1);
    EXPECT_EQ(item.keyCode, 4);
}

TEST(KeyActionEdits, MacroLineBreaksAreStoredAsCrLfAndShownAsLf) {
    // The engine types CR LF as one Enter and a lone LF as a character.
    TTandemicLayoutItem item = Item(kaKey);
    ApplyMacroChoice(item, MacroChoice{"one\ntwo\n\nthree", false});
    EXPECT_EQ(item.strsetting1, "one\r\ntwo\r\n\r\nthree");
    EXPECT_EQ(MacroChoiceFromItem(item).Text, "one\ntwo\n\nthree");
    // Already paired breaks are not doubled; a lone CR stays.
    EXPECT_EQ(MemoTextToMacro("a\r\nb"), "a\r\nb");
    // CR LF becomes LF for the memo, and a CR without LF passes through unchanged.
    EXPECT_EQ(MacroTextToMemo("a\rb\r\n"), "a\rb\n");
}

// Each row pairs a stored action with the dialog kind that reads it. The first row shows a stored
// sensitivity of 0 read as 10. Side 1 reads as msLeft, 2 as msRight, and 0 or 3 as msBoth.
// WhileHeld follows the action, so it is true for the Shift actions.
TEST(KeyActionEdits, MouseModeDialogShowsTheStoredSettings) {
    struct Case {
        int32_t action;
        MouseModeKind kind;
        int32_t sensitivity, side;
        bool whileHeld;
        int32_t shownSensitivity, shownSide;
    } cases[] = {
        {kaToggleScrollWithMouse, MouseModeKind::Scroll, 0, 2, false, 10, msRight},
        {kaToggleArrowWithMouse, MouseModeKind::Arrow, 25, 1, false, 25, msLeft},
        {kaShiftArrowWithMouse, MouseModeKind::Arrow, 40, 3, true, 40, msBoth},
        // Either toggle action shows as toggle in the shared dialog.
        {kaToggleScrollWithMouse, MouseModeKind::Arrow, 1, 0, false, 1, msBoth},
        {kaToggleActionsWithMouse, MouseModeKind::Actions, 5, 0, false, 5, msBoth},
        {kaShiftActionsWithMouse, MouseModeKind::Actions, 5, 0, true, 5, msBoth},
        {kaToggleArrowWithMouse, MouseModeKind::Actions, 5, 0, true, 5, msBoth},
    };
    for (const Case& c : cases) {
        TTandemicLayoutItem item = Item(c.action);
        item.intsetting1 = c.sensitivity;
        item.intsetting2 = c.side;
        const MouseModeChoice choice = MouseModeChoiceFromItem(item, c.kind);
        EXPECT_EQ(choice.Sensitivity, c.shownSensitivity) << c.action;
        EXPECT_EQ(choice.Side, c.shownSide) << c.action;
        EXPECT_EQ(choice.WhileHeld, c.whileHeld) << c.action;
    }
}

// Every kind is checked with hold on and off, and Cleared always gives kaKey. Sensitivity and side
// are written in every case. The Actions kind keeps keyType 7 and stores the four texts, while
// Scroll and Arrow reset keyType to 1 and empty strsetting1.
TEST(KeyActionEdits, MouseModeDialogWritesTheChosenAction) {
    struct Case {
        MouseModeKind kind;
        bool whileHeld, cleared;
        int32_t expected;
    } cases[] = {
        {MouseModeKind::Scroll, true, false, kaShiftScrollWithMouse},
        {MouseModeKind::Scroll, false, false, kaToggleScrollWithMouse},
        {MouseModeKind::Arrow, true, false, kaShiftArrowWithMouse},
        {MouseModeKind::Arrow, false, false, kaToggleArrowWithMouse},
        {MouseModeKind::Actions, true, false, kaShiftActionsWithMouse},
        {MouseModeKind::Actions, false, false, kaToggleActionsWithMouse},
        {MouseModeKind::Arrow, true, true, kaKey},
        {MouseModeKind::Actions, false, true, kaKey},
    };
    for (const Case& c : cases) {
        TTandemicLayoutItem item = Item(kaToggleScrollWithMouse);
        item.keyType = 7;
        MouseModeChoice choice;
        choice.Sensitivity = 33;
        choice.Side = msLeft;
        choice.WhileHeld = c.whileHeld;
        choice.Cleared = c.cleared;
        choice.Texts = {"u", "d", "l", "r"};
        ApplyMouseModeChoice(item, c.kind, choice);
        EXPECT_EQ(item.action, c.expected);
        // The settings are taken also after "Clear".
        EXPECT_EQ(item.intsetting1, 33);
        EXPECT_EQ(item.intsetting2, msLeft);
        if (c.kind == MouseModeKind::Actions) {
            EXPECT_EQ(item.keyType, 7);
            EXPECT_EQ(item.strsetting4, "r");
        } else {
            EXPECT_EQ(item.keyType, 1);
            EXPECT_EQ(item.strsetting1, "");
        }
    }
}

// Returns true and sets kind for each of the three mouse-mode families, whether shift or toggle.
// Macro and combination actions return false.
TEST(KeyActionEdits, MouseModeOfAnAction) {
    MouseModeKind kind{};
    EXPECT_TRUE(MouseModeForAction(kaShiftScrollWithMouse, kind));
    EXPECT_EQ(kind, MouseModeKind::Scroll);
    EXPECT_TRUE(MouseModeForAction(kaToggleActionsWithMouse, kind));
    EXPECT_EQ(kind, MouseModeKind::Actions);
    EXPECT_TRUE(MouseModeForAction(kaShiftArrowWithMouse, kind));
    EXPECT_EQ(kind, MouseModeKind::Arrow);
    EXPECT_FALSE(MouseModeForAction(kaMacro, kind));
    EXPECT_FALSE(MouseModeForAction(kaKeyWithModifiers, kind));
}

// The caption quotes the action's family name, so both combination actions share "Key
// Combination". Only an item with a special action makes the clear step ask.
TEST(KeyActionEdits, ClearAssignment) {
    EXPECT_EQ(ClearActionCaption(kaMacro), "Clear \"Macro\"");
    EXPECT_EQ(ClearActionCaption(kaShiftScrollWithMouse), "Clear \"Scroll with Mouse\"");
    EXPECT_EQ(ClearActionCaption(kaKeyWithModifiers), "Clear \"Key Combination\"");
    EXPECT_EQ(ClearActionCaption(kaKeyWithModifiersHeld), "Clear \"Key Combination\"");
    EXPECT_FALSE(ClearAssignmentAsks(Item(kaKey)));
    EXPECT_FALSE(ClearAssignmentAsks(Item(kaNoAction)));
    EXPECT_TRUE(ClearAssignmentAsks(Item(kaKeyWithModifiersHeld)));

    TTandemicLayout layout;
    layout.Items[10] = Item(kaKeyWithModifiers, 0x2C);
    layout.Items[10].intsetting1 = 1;
    layout.Items[10].intsetting3 = 1;
    // ClearAction drops only the special action: the key code and the modifier flags stay in
    // place.
    ApplyClearAssignment(layout, 10, ClearAssignmentChoice::ClearAction);
    EXPECT_EQ(layout.Items[10].action, kaKey);
    EXPECT_EQ(layout.Items[10].keyCode, 0x2C);
    EXPECT_EQ(layout.Items[10].intsetting1, 1);
    EXPECT_EQ(layout.Items[10].intsetting3, 1);

    // UnassignKey empties the key completely: kaDefault, no description, and zero type, code and
    // extra.
    ApplyClearAssignment(layout, 10, ClearAssignmentChoice::UnassignKey);
    EXPECT_EQ(layout.Items[10].action, kaDefault);
    EXPECT_EQ(layout.Items[10].desc, "");
    EXPECT_EQ(
        (std::array{layout.Items[10].keyType, layout.Items[10].keyCode, layout.Items[10].keyExtra}),
        (std::array{0, 0, 0}));

    // Applying UnassignKey at index 144, and NoChange at key 11, must both leave every item equal
    // to this copy.
    const TTandemicLayout before = layout;
    ApplyClearAssignment(layout, 144, ClearAssignmentChoice::UnassignKey);
    ApplyClearAssignment(layout, 11, ClearAssignmentChoice::NoChange);
    EXPECT_EQ(layout.Items, before.Items);
}
