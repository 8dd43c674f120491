/*
 * Tests the device-key dialog: presetting a side, column and row updates its index label and its
 * result fields, and its three buttons close it with their result codes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "FormSetDeviceKey.h"
#include "PictureTestSupport.h"

using namespace tandemic;

TEST(FormSetDeviceKeyTest, TheChoiceGivesTheKeyIndexAndTheLabelFollowsIt) {
    TfrmSetDeviceKey dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Device Key"));
    EXPECT_TRUE(dialog.rbLeft->isChecked());
    EXPECT_EQ(dialog.cmbColumn->count(), 13);
    EXPECT_EQ(dialog.cmbRow->count(), 6);
    EXPECT_EQ(dialog.labIndex->text(), QStringLiteral("0"));

    struct Case {
        bool right;
        int column, row, side, index;
    };
    // Every case fits index = 66 × side + 6 × column + row; for example, right, column 12, row 5
    // gives 66 + 72 + 5 = 143.
    const Case cases[] = {{false, 0, 0, 0, 0},
                          {true, 12, 5, 1, 143},
                          {false, 11, 0, 0, 66},
                          {true, 0, 0, 1, 66},
                          {false, 3, 2, 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        dialog.Preset(c.right, c.column, c.row);
        EXPECT_EQ(dialog.labIndex->text(), QString::number(c.index));
        EXPECT_EQ(dialog.KeyIndex, c.index);
        EXPECT_EQ(dialog.Side, c.side);
        EXPECT_EQ(dialog.Column, c.column);
        EXPECT_EQ(dialog.Row, c.row);
    }
    // A place outside the lists keeps the previous choice.
    dialog.Preset(false, 13, 9);
    // Column 13 and row 9 lie past the 13 and 6 entries, so the combos keep the last case's column
    // 3 and row 2.
    EXPECT_EQ(dialog.cmbColumn->currentIndex(), 3);
    EXPECT_EQ(dialog.cmbRow->currentIndex(), 2);
}

TEST(FormSetDeviceKeyTest, OkCancelAndDelCloseWithTheirResults) {
    TfrmSetDeviceKey dialog;
    struct Case {
        QPushButton* TfrmSetDeviceKey::*button;
        int result;
    };
    const Case cases[] = {{&TfrmSetDeviceKey::Button1, TfrmSetDeviceKey::kOk},
                          {&TfrmSetDeviceKey::Button2, TfrmSetDeviceKey::kCancel},
                          {&TfrmSetDeviceKey::Button3, TfrmSetDeviceKey::kDelete}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        QPushButton* button = dialog.*c.button;
        // exec() blocks in its own event loop, so the click is queued to run once that loop starts
        // and ends it.
        QTimer::singleShot(0, button, &QPushButton::click);
        EXPECT_EQ(dialog.exec(), c.result);
    }
    EXPECT_EQ(TfrmSetDeviceKey::kDelete, 3);
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(dialog.Button3->text(), QStringLiteral("Del"));
}
