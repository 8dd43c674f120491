/*
 * Drives four Qt dialogs directly without showing most of them: the key-combination form, the
 * mouse action settings, the actions-with-mouse form and the clear-assignment prompt. Each test
 * checks fixed texts and ranges, that Fill followed by Choice returns what was filled, that clicks
 * on buttons change the choice or the dialog result, and that showing a dialog again resets its
 * clear flags.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "DialogsTestSupport.h"
#include "FormActionsWithMouse.h"
#include "FormMouseActionSettings.h"
#include "ModifiersUnit.h"
#include "formclearassignment.h"

using namespace tandemic;

namespace {

// An empty fixture that only groups the dialog tests under one name.
class ActionDialogs : public ::testing::Test {};

TEST_F(ActionDialogs, ModifiersFormShowsAndReturnsTheChoice) {
    TModifiersForm form;
    EXPECT_EQ(form.windowTitle(), "Key Combinations");
    EXPECT_EQ(form.WIN->text(), "WIN / COMMAND");
    EXPECT_EQ(form.HoldUntilReleasedMode->text(), "Hold until Key is Released");
    // Designated initializers leave the unnamed fields at their defaults; the last entry is all
    // defaults.
    const ModifierChoice choices[] = {
        {.Ctrl = true, .Shift = true},
        {.Alt = true, .Win = true, .HoldUntilReleased = true},
        {},
    };
    for (const ModifierChoice& choice : choices) {
        form.Fill(choice);
        // The round trip holds only if Fill sets every field that Choice reads back.
        EXPECT_EQ(form.Choice(), choice);
    }
    form.Fill({.Ctrl = true});
    // Starting from Ctrl alone, the three clicks turn HoldUntilReleased on, Ctrl off and Shift on,
    // which gives the expected choice.
    form.HoldUntilReleasedMode->click();
    form.CTRL->click();
    form.SHIFT->click();
    EXPECT_EQ(form.Choice(), (ModifierChoice{.Shift = true, .HoldUntilReleased = true}));
    // result() reflects the last button that closed the dialog: Button1 accepts and Button2
    // rejects.
    form.Button1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    form.Button2->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(ActionDialogs, MouseActionSettingsShowTheModeAndItsSettings) {
    TfrmMouseActionSettings form;
    EXPECT_EQ(form.windowTitle(), "Mouse Actions");
    EXPECT_EQ(form.tbSensitivity->minimum(), 1);
    EXPECT_EQ(form.tbSensitivity->maximum(), 40);
    // WhileHeld is left false here, which is why the toggle button ends up checked.
    form.Fill(MouseModeKind::Scroll, "F13 key", {.Sensitivity = 25, .Side = msRight});
    EXPECT_EQ(form.labMouseActionName->text(), "Scroll with Mouse");
    EXPECT_EQ(form.labActionKey->text(), "F13 key");
    EXPECT_EQ(form.labSensitivity->text(), "25");
    EXPECT_TRUE(form.rbMouseSensRight->isChecked());
    EXPECT_TRUE(form.rbToggle->isChecked());

    form.rbShift->click();
    form.rbMouseSensLeft->click();
    form.tbSensitivity->setValue(3);
    const MouseModeChoice choice = form.Choice();
    // Checking rbShift is what sets WhileHeld to true in the returned choice.
    EXPECT_EQ(choice, (MouseModeChoice{.Sensitivity = 3, .Side = msLeft, .WhileHeld = true}));

    // A second Fill replaces every earlier setting: WhileHeld picks rbShift, and the Side left at
    // its default checks the both-sides button.
    form.Fill(MouseModeKind::Arrow, "A key", {.WhileHeld = true});
    EXPECT_EQ(form.labMouseActionName->text(), "Arrow with Mouse");
    EXPECT_TRUE(form.rbShift->isChecked());
    EXPECT_TRUE(form.rbMouseSensBoth->isChecked());
}

TEST_F(ActionDialogs, ClearInTheMouseDialogsIsAcceptedAndResetAtTheNextShowing) {
    TfrmMouseActionSettings arrow;
    TfrmActionsWithMouse actions;
    for (QDialog* dialog : {static_cast<QDialog*>(&arrow), static_cast<QDialog*>(&actions)}) {
        // The Clear button is found by object name rather than through a member.
        auto* clear = dialog->findChild<QPushButton*>("Button3");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->text(), "Clear");
        clear->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_TRUE(arrow.Choice().Cleared);
    EXPECT_TRUE(actions.Choice().Cleared);
    // Showing the dialogs resets Cleared; both are hidden again so no window stays open.
    arrow.show();
    actions.show();
    EXPECT_FALSE(arrow.Cleared);
    EXPECT_FALSE(actions.Cleared);
    arrow.hide();
    actions.hide();
}

// The slider's value is the motion per step; both dialogs say so, below it, in one line.
TEST_F(ActionDialogs, TheMouseDialogsSayWhatTheSensitivityMeans) {
    TfrmMouseActionSettings arrow;
    TfrmActionsWithMouse actions;
    for (QDialog* dialog : {static_cast<QDialog*>(&arrow), static_cast<QDialog*>(&actions)}) {
        auto* hint = dialog->findChild<QLabel*>("labSensitivityHint");
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), "The mouse motion for each step: a higher value is slower.");
        // No word wrap keeps the hint on one line. isVisibleTo checks it would show with its
        // dialog, even though the dialog itself is never shown.
        EXPECT_FALSE(hint->wordWrap());
        EXPECT_TRUE(hint->isVisibleTo(dialog));
    }
}

TEST_F(ActionDialogs, ActionsWithMouseCarriesTheFourTexts) {
    TfrmActionsWithMouse form;
    EXPECT_EQ(form.windowTitle(), "Actions with Mouse");
    // The combo starts with no items but is editable, so any text can be typed in.
    EXPECT_EQ(form.cmbActionsWithMouseUp->count(), 0);
    EXPECT_TRUE(form.cmbActionsWithMouseUp->isEditable());
    EXPECT_TRUE(form.grpMacroKey->isHidden());
    MouseModeChoice choice;
    choice.Sensitivity = 12;
    choice.Side = msLeft;
    choice.WhileHeld = true;
    // The fourth text belongs to the right combo, which the edit below changes.
    choice.Texts = {"{up}", "{down}", "{run calc}", ""};
    form.Fill("B key", choice);
    EXPECT_EQ(form.Choice(), choice);
    form.cmbActionsWithMouseRight->setEditText("{monitor right}");
    // The toggle button clears WhileHeld, matching the change made to the expected choice.
    form.rbToggle->click();
    choice.Texts[3] = "{monitor right}";
    choice.WhileHeld = false;
    EXPECT_EQ(form.Choice(), choice);
}

TEST_F(ActionDialogs, ClearAssignmentReportsTheButtonThatClosedIt) {
    TfrmClearAssignment form;
    EXPECT_EQ(form.windowTitle(), "Clear Assignment");
    EXPECT_EQ(form.labMsg->text(),
              "Clear the special key action for this key, or remove the key assignment "
              "completely?");
    EXPECT_EQ(form.bUnassignKey->text(), "Unassign Key");
    EXPECT_EQ(form.bNoChange->text(), "No Change");

    form.bClearAction->click();
    EXPECT_EQ(form.Choice(), ClearAssignmentChoice::ClearAction);
    // Unassign Key sets its own flag and clears ClearAction, so only one of the two flags is true
    // at a time.
    form.bUnassignKey->click();
    EXPECT_TRUE(form.UnassignKey);
    EXPECT_FALSE(form.ClearAction);
    EXPECT_EQ(form.Choice(), ClearAssignmentChoice::UnassignKey);
    form.bNoChange->click();
    EXPECT_EQ(form.Choice(), ClearAssignmentChoice::NoChange);
    // Showing the form resets UnassignKey for the next use.
    form.show();
    EXPECT_FALSE(form.UnassignKey);
    form.hide();
}

}  // namespace
