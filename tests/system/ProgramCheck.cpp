// The whole program, offscreen, as a user runs it with a layout on the Default layer: a macro key
// and a mouse-mode key on a half do what the layout says, through the kernel's evdev and uinput.
// The program's window and services are those of its main(); this binary only drives the half.

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <thread>

#include "ClassTandemicLayout.h"
#include "EvdevNodes.h"
#include "GuestHalf.h"
#include "MainUnit.h"
#include "ProgramHarness.h"
#include "TandemicActions.h"

namespace tandemic::system {
namespace {

using namespace std::chrono_literals;

constexpr int kF13 = 0x68;  // HID usages of the keys the layout makes special
constexpr int kF14 = 0x69;

// The user's folder: the shipped QWERTY layout with a macro on F13 and a hold key for the arrow
// mode on F14, assigned to the Default layer.
void WriteUserLayout(const std::string& home) {
    WriteDefaultLayerLayout(home, "System check", [](TTandemicLayout& layout) {
        auto& macro = layout.Items[0];
        macro.action = kaMacro;
        macro.keyType = 1;
        macro.keyCode = kF13;
        macro.intsetting1 = 0;  // typed, not pasted
        macro.strsetting1 = "abc";
        auto& arrows = layout.Items[1];
        arrows.action = kaShiftArrowWithMouse;
        arrows.keyType = 1;
        arrows.keyCode = kF14;
        arrows.intsetting1 = 10;
        arrows.intsetting2 = 1;  // the left half's mouse only
    });
}

// Key-downs from the node until `count` came or nothing more comes in time.
std::vector<int> KeyDowns(EventNode& node, size_t count, std::chrono::milliseconds timeout = 3s) {
    std::vector<int> downs;
    while (downs.size() < count) {
        const auto event = node.NextKey(timeout);
        if (!event) break;
        if (event->value == 1) downs.push_back(event->code);
    }
    return downs;
}

// What a user does with the halves while the program runs; on its own thread. `half` is the
// left one.
void DriveHalves(GuestHalf& half, GuestHalf& other, QWidget& window) {
    const std::string halfNode = HalfKeyboardNode("Tandemic Crest - Left");
    ASSERT_FALSE(halfNode.empty());
    EventNode own(halfNode);
    ASSERT_TRUE(WaitUntilTaken(own)) << "the program never took the half's keys";
    SettleUdev();
    EventNode virtualKeyboard(VirtualKeyboardNode());
    ASSERT_TRUE(virtualKeyboard.valid()) << "no Tandemic virtual keyboard";

    // The macro key types its text; the key itself does not reach the system.
    half.Command("tap 68");
    EXPECT_EQ(KeyDowns(virtualKeyboard, 3), (std::vector<int>{KEY_A, KEY_B, KEY_C}));
    EXPECT_TRUE(KeyDowns(virtualKeyboard, 1, 500ms).empty());

    // With Caps Lock on (the desktop sets the LED on our keyboard) the same text needs Shift.
    half.Discard("led ");
    virtualKeyboard.Write(EV_LED, LED_CAPSL, 1);
    ASSERT_TRUE(half.WaitFor("led 02", 3s)) << "the Caps Lock LED never reached the program";
    half.Command("tap 68");
    EXPECT_EQ(KeyDowns(virtualKeyboard, 6),
              (std::vector<int>{KEY_LEFTSHIFT, KEY_A, KEY_LEFTSHIFT, KEY_B, KEY_LEFTSHIFT, KEY_C}));
    virtualKeyboard.Write(EV_LED, LED_CAPSL, 0);
    ASSERT_TRUE(half.WaitFor("led 00", 3s));

    // The mouse modes hear the halves' mice once raw input is on ("Dual Mode").
    RunOnGui([&] {
        auto* dualMode = window.findChild<QAction*>("mnuDualMode");
        ASSERT_NE(dualMode, nullptr);
        dualMode->trigger();
    });
    half.Command("press 69");
    std::this_thread::sleep_for(200ms);
    // The mode belongs to the left half: the right half's mouse stays a mouse. A step takes
    // 100 counts at sensitivity 10.
    other.Command("move 0 110");
    EXPECT_TRUE(KeyDowns(virtualKeyboard, 1, 500ms).empty());
    half.Command("move 0 110");
    EXPECT_EQ(KeyDowns(virtualKeyboard, 1), (std::vector<int>{KEY_DOWN}));
    half.Command("move 110 0");
    EXPECT_EQ(KeyDowns(virtualKeyboard, 1), (std::vector<int>{KEY_RIGHT}));
    half.Command("move 0 -110");
    EXPECT_EQ(KeyDowns(virtualKeyboard, 1), (std::vector<int>{KEY_UP}));
    half.Command("release 69");
    std::this_thread::sleep_for(200ms);
    // With the hold key up the mouse is a mouse again.
    half.Command("move 0 110");
    EXPECT_TRUE(KeyDowns(virtualKeyboard, 1, 500ms).empty());
    EXPECT_FALSE(own.NextKey(100ms)) << "a key leaked through the half's own node";
}

TEST(ProgramCheck, MacroAndMouseModeKeysOfAHalfDoWhatTheLayoutSays) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    WriteUserLayout(home.path().toStdString());
    if (HasFatalFailure()) return;
    GuestHalf half("Tandemic Crest - Left", GuestHalf::Shape::OneInterface);
    GuestHalf other("Tandemic Crest - Right", GuestHalf::Shape::OneInterface);
    RunProgramWhile(home.path().toStdString(),
                    [&](TMainForm& window) { DriveHalves(half, other, window); });
}

}  // namespace
}  // namespace tandemic::system

int main(int argc, char** argv) { return tandemic::system::RunProgramChecks(argc, argv); }
