/*
 * Exercises the macro dialog on its own: the token tree, where a token lands in the macro text,
 * which drags are accepted, and the buttons' captions and results. MacroTokenInsertPosition is
 * checked directly first, then through InsertTokenAt and mMacroDragDrop, which insert at the
 * position it computes. Each test builds a fresh dialog in the fixture, and only the viewport test
 * shows it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>

#include "DialogsTestSupport.h"
#include "FormMacroSettings.h"

using namespace tandemic;

namespace {

class MacroEditor : public ::testing::Test {
protected:
    // Selects the token (or category) with this text.
    void Select(const QString& text) {
        // MatchRecursive searches categories and tokens alike; exactly one match is required, so
        // an ambiguous text fails instead of picking either.
        const auto found = form.tvMacros->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        form.tvMacros->setCurrentItem(found.front());
    }

    TfrmMacroSettings form;
};

TEST_F(MacroEditor, TreeHoldsTheSixCategoriesWithTheirTokens) {
    ASSERT_EQ(form.tvMacros->topLevelItemCount(), 6);
    const QStringList captions = {"Actions",      "Monitor Commands", "Control Keys",
                                  "Special Keys", "Function Keys",    "Date and Time"};
    // Child counts of the six categories, in the order of the captions.
    const int counts[] = {2, 2, 12, 16, 24, 21};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.tvMacros->topLevelItem(i)->text(0), captions[i]);
        EXPECT_EQ(form.tvMacros->topLevelItem(i)->childCount(), counts[i]) << i;
    }
    const QTreeWidgetItem* control = form.tvMacros->topLevelItem(2);
    EXPECT_EQ(control->child(0)->text(0), "{shift down}{shift up}");
    EXPECT_EQ(control->child(11)->text(0), "{rwin down}{rwin up}");
    EXPECT_EQ(form.tvMacros->topLevelItem(4)->child(23)->text(0), "{f24}");
    EXPECT_EQ(form.tvMacros->topLevelItem(5)->child(20)->text(0), "{ampm}");
    // Tokens cannot be edited in place in the tree.
    EXPECT_EQ(form.tvMacros->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(MacroEditor, DropPointInsideATokenMovesPastItsClosingBrace) {
    const QString text = "ab{tab}cd";
    // In "ab{tab}cd" the brace pair spans 2 to 6. Points 3 to 6 lie inside the token and move to
    // 7, just past '}', while 2 (before '{') and 7 stay put. Points past the end clamp to the
    // length, 9.
    struct Case {
        int p, expected;
    } cases[] = {
        {0, 0},  {1, 1}, {2, 2},  // outside any token
        {3, 7},  {4, 7}, {6, 7},  // inside {tab}
        {7, 7},  {8, 8}, {9, 9},  // after it
        {42, 9},                  // beyond the end: the end
    };
    for (const Case& c : cases) EXPECT_EQ(MacroTokenInsertPosition(text, c.p), c.expected) << c.p;
    // An unclosed brace has no end to move to; a second token is found from inside it.
    EXPECT_EQ(MacroTokenInsertPosition("ab{ta", 4), 4);
    EXPECT_EQ(MacroTokenInsertPosition("{a}x{b", 5), 5);
    EXPECT_EQ(MacroTokenInsertPosition("{a}{bc}", 5), 7);
}

TEST_F(MacroEditor, DroppedTokenLandsOutsideTheTokenUnderThePoint) {
    form.mMacro->setPlainText("ab{tab}cd");
    Select("{enter}");
    // Point 4 falls inside {tab} and moves to 7. Point 1 is outside any token, and the cursor ends
    // after the inserted "{esc}": 1 + 5 = 6.
    form.InsertTokenAt(4, "{enter}");
    EXPECT_EQ(form.mMacro->toPlainText(), "ab{tab}{enter}cd");
    form.InsertTokenAt(1, "{esc}");
    EXPECT_EQ(form.mMacro->toPlainText(), "a{esc}b{tab}{enter}cd");
    EXPECT_EQ(form.mMacro->textCursor().position(), 6);
}

TEST_F(MacroEditor, DropAtAViewportPointUsesTheCharacterThere) {
    form.resize(640, 420);
    form.show();
    form.mMacro->setPlainText("abcd");
    Select("{tab}");
    QTextCursor cursor(form.mMacro->document());
    cursor.setPosition(2);
    // The centre of character 2's cursor rectangle is a viewport point that the drop maps back to
    // character 2.
    const QPoint point = form.mMacro->cursorRect(cursor).center();
    form.mMacroDragDrop(point);
    EXPECT_EQ(form.mMacro->toPlainText(), "ab{tab}cd");
    form.hide();
}

TEST_F(MacroEditor, DragIsAcceptedOnlyForATokenOfTheTree) {
    Select("{pause}");
    // Accepted only when the source is the token tree and the selected item is a token; another
    // widget, nullptr or a selected category are refused.
    EXPECT_TRUE(form.mMacroDragOver(form.tvMacros));
    EXPECT_FALSE(form.mMacroDragOver(form.PasteUsingClipboard));
    EXPECT_FALSE(form.mMacroDragOver(nullptr));
    Select("Actions");
    EXPECT_FALSE(form.mMacroDragOver(form.tvMacros));
}

TEST_F(MacroEditor, DoubleClickInsertsATokenInPlaceOfTheSelection) {
    form.mMacro->setPlainText("hello world");
    QTextCursor cursor = form.mMacro->textCursor();
    // Selects "world" (6 to 11). A category leaves the text untouched, while a token replaces the
    // selection.
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    form.mMacro->setTextCursor(cursor);

    Select("Function Keys");
    form.tvMacrosDblClick();
    EXPECT_EQ(form.mMacro->toPlainText(), "hello world");

    Select("{f13}");
    form.tvMacrosDblClick();
    EXPECT_EQ(form.mMacro->toPlainText(), "hello {f13}");
}

TEST_F(MacroEditor, ClearStoresAnEmptyText) {
    form.mMacro->setPlainText("abc");
    // Clear both empties the text and accepts the dialog.
    form.bClear->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.mMacro->toPlainText().isEmpty());
}

TEST_F(MacroEditor, CaptionsAndButtons) {
    EXPECT_EQ(form.windowTitle(), "Macros");
    EXPECT_EQ(form.bOk->text(), "Save");
    EXPECT_EQ(form.bCancel->text(), "Cancel");
    EXPECT_EQ(form.bClear->text(), "Clear");
    EXPECT_EQ(form.PasteUsingClipboard->text(), "Paste using Clipboard");
    EXPECT_EQ(form.minimumSize(), QSize(430, 250));
    // Save accepts and Cancel rejects; result() reflects the last click.
    form.bOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    form.bCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

}  // namespace
