// The mouse modes as a user meets them: the whole program offscreen, two halves on uhid, and the
// events counted where a desktop reads them (the halves' own mouse nodes, "Tandemic virtual
// pointer" and "Tandemic virtual keyboard"). Each check runs every situation with the window
// hidden and shown, after a normal start, after "Raw Capture Mode" or after "Dual Mode".

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <array>
#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "ClassTandemicLayout.h"
#include "EvdevNodes.h"
#include "FormMacroSettings.h"
#include "GuestHalf.h"
#include "KeyActionEdits.h"
#include "MainUnit.h"
#include "MouseDesk.h"
#include "ProgramHarness.h"
#include "TandemicActions.h"

namespace tandemic::system {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLeft = "Tandemic Crest - Left";
constexpr const char* kRight = "Tandemic Crest - Right";
// HID usages of the mode keys (F14 to F17) as the half sends them.
constexpr const char* kArrowKey = "69";
constexpr const char* kScrollKey = "6A";
constexpr const char* kActionsKey = "6B";
constexpr const char* kToggleArrowKey = "6C";
constexpr int kSensitivity = 10;

// The user's folder: the shipped QWERTY layout with the left half's mouse modes on F14 to F17,
// assigned to the Default layer.
void WriteUserLayout(const std::string& home) {
    WriteDefaultLayerLayout(home, "Mouse check", [](TTandemicLayout& layout) {
        const struct {
            int action;
            int usage;
        } keys[] = {{kaShiftArrowWithMouse, 0x69},
                    {kaShiftScrollWithMouse, 0x6A},
                    {kaShiftActionsWithMouse, 0x6B},
                    {kaToggleArrowWithMouse, 0x6C}};
        for (size_t i = 0; i < std::size(keys); ++i) {
            auto& item = layout.Items[i];
            item.action = keys[i].action;
            item.keyType = 1;
            item.keyCode = keys[i].usage;
            item.intsetting1 = kSensitivity;
            item.intsetting2 = 1;  // the left half's mouse only
            if (keys[i].action == kaShiftActionsWithMouse) {
                item.strsetting1 = "u";
                item.strsetting2 = "d";
                item.strsetting3 = "l";
                item.strsetting4 = "r";
            }
        }
    });
}

// Whether what the first n commands of a group brought has arrived where it is counted.
using Arrived = std::function<bool(int n)>;

// Sends the commands in groups of ten, each once what the groups before it brought has arrived
// (a generous bound; past it the rest goes out at once and the counts tell what was lost). The
// kernel keeps only a few dozen frames of a node for a reader that is late, and a busy guest
// can hold up any reader that long, the desk's as well as the program's, which alone reads a
// half taken for a mode: sent all at once, frames would be dropped before anyone counts them.
void Paced(int count, const std::function<void(int i)>& send, const Arrived& arrived) {
    constexpr int kGroup = 10;
    const auto limit = std::chrono::steady_clock::now() + 5s;
    bool paced = true;
    for (int i = 0; i < count; ++i) {
        while (paced && i > 0 && i % kGroup == 0 && !arrived(i)) {
            if (std::chrono::steady_clock::now() > limit) paced = false;
            std::this_thread::sleep_for(2ms);
        }
        send(i);
    }
}

void Moves(GuestHalf& half, int count, int dx, int dy, const Arrived& arrived) {
    const std::string line = "move " + std::to_string(dx) + " " + std::to_string(dy);
    Paced(
        count, [&](int) { half.Command(line); }, arrived);
}

// Arrived when the moves so far made their steps (one per `perStep` counts of the motion), as
// `steps` counts them.
Arrived Steps(int countsPerMove, int perStep, const std::function<int()>& steps) {
    return [=](int n) { return steps() >= n * countsPerMove / perStep; };
}

// Moves while a mode key of the half is held, with time for the program to take the key before
// and the motion before the release.
void MovesWhileHeld(GuestHalf& half, const char* key, int count, int dx, int dy,
                    const Arrived& arrived) {
    half.Command(std::string("press ") + key);
    std::this_thread::sleep_for(200ms);
    Moves(half, count, dx, dy, arrived);
    std::this_thread::sleep_for(200ms);
    half.Command(std::string("release ") + key);
}

// Clicks of the left half's buttons, each counted once released where the desktop gets the
// left mouse.
void Clicks(GuestHalf& half, int count, const Desk& desk) {
    const std::array<std::string, 3> masks = {"1", "2", "4"};
    for (size_t b = 0; b < masks.size(); ++b) {
        const int before = desk.LeftMouse().releases[b];
        Paced(
            2 * count, [&](int i) { half.Command(i % 2 == 0 ? "button " + masks[b] : "button 0"); },
            [&](int n) { return desk.LeftMouse().releases[b] - before >= n / 2; });
    }
}

void Wheel(GuestHalf& half, int count, const Desk& desk) {
    Paced(
        count, [&](int) { half.Command("wheel 1"); },
        [&](int n) { return desk.LeftMouse().notches >= n; });
}

void Report(const std::string& where, const std::string& what, const Desk& desk) {
    std::cout << "tally [" << where << "] " << what << ": left mouse " << desk.LeftMouse().Text()
              << " (own node " << desk.left.Text() << "); right mouse " << desk.right.Text()
              << "; keyboard " << desk.keyboard.Text() << std::endl;
}

// Every situation once; `where` names the start and the window's state.
void Situations(GuestHalf& left, GuestHalf& right, Desk& desk, const std::string& where) {
    SCOPED_TRACE(where);
    // No mode on: the mouse as without the program.
    desk.Reset();
    // The motion the desktop got as it comes: the left half's own node and our pointer.
    const Arrived leftMotion = [&](int n) { return desk.LeftMouse().Motion() >= 5 * n; };
    const auto arrows = [&] { return desk.Keyboard().Arrows(); };
    Clicks(left, 20, desk);
    Wheel(left, 20, desk);
    Moves(left, 100, 0, 5, leftMotion);
    desk.Settle();
    Report(where, "no mode", desk);
    EXPECT_EQ(desk.LeftMouse().clicks, (std::array<int, 3>{20, 20, 20}));
    EXPECT_EQ(desk.LeftMouse().notches, 20);
    EXPECT_EQ(desk.LeftMouse().Motion(), 500);
    EXPECT_EQ(desk.keyboard.keys.size(), 0u);

    // Arrow mode held: arrows at the sensitivity's pace, the pointer still, clicks click once,
    // the other half an ordinary mouse.
    desk.Reset();
    left.Command(std::string("press ") + kArrowKey);
    std::this_thread::sleep_for(200ms);
    Moves(left, 100, 0, 5, Steps(5, 10 * kSensitivity, arrows));
    Clicks(left, 5, desk);
    Moves(right, 100, 5, 0, [&](int n) { return desk.RightOwn().Motion() >= 5 * n; });
    std::this_thread::sleep_for(200ms);
    left.Command(std::string("release ") + kArrowKey);
    desk.Settle();
    Report(where, "arrow mode held, 100 moves of 5", desk);
    EXPECT_EQ(desk.keyboard.Keys(KEY_DOWN), 500 / (10 * kSensitivity));
    EXPECT_EQ(desk.keyboard.Arrows(), 500 / (10 * kSensitivity));
    EXPECT_EQ(desk.LeftMouse().Motion(), 0);
    EXPECT_EQ(desk.LeftMouse().clicks, (std::array<int, 3>{5, 5, 5}));
    EXPECT_EQ(desk.right.Motion(), 500);
    EXPECT_EQ(desk.keyboard.Keys(KEY_F14), 0) << "the mode key reached the system";

    // Arrow mode toggled on and off again.
    desk.Reset();
    left.Command(std::string("tap ") + kToggleArrowKey);
    std::this_thread::sleep_for(200ms);
    Moves(left, 40, -5, 0, Steps(5, 10 * kSensitivity, arrows));
    std::this_thread::sleep_for(200ms);
    left.Command(std::string("tap ") + kToggleArrowKey);
    std::this_thread::sleep_for(200ms);
    Moves(left, 20, 0, 5, leftMotion);
    desk.Settle();
    Report(where, "arrow mode toggled, 40 moves of -5, off, 20 moves of 5", desk);
    EXPECT_EQ(desk.keyboard.Keys(KEY_LEFT), 2);
    EXPECT_EQ(desk.keyboard.Arrows(), 2);
    EXPECT_EQ(desk.LeftMouse().Motion(), 100);

    // Scroll mode held: wheel steps at the sensitivity's pace.
    desk.Reset();
    MovesWhileHeld(left, kScrollKey, 100, 0, 5,
                   Steps(5, 10 * kSensitivity, [&] { return -desk.LeftMouse().notches; }));
    desk.Settle();
    Report(where, "scroll mode held, 100 moves of 5", desk);
    EXPECT_EQ(desk.LeftMouse().notches, -5);
    EXPECT_EQ(desk.LeftMouse().Motion(), 0);

    desk.Reset();
    MovesWhileHeld(left, kScrollKey, 20, 0, -12,
                   Steps(12, 10 * kSensitivity, [&] { return desk.LeftMouse().notches; }));
    desk.Settle();
    Report(where, "scroll mode held, 20 moves of -12", desk);
    EXPECT_EQ(desk.LeftMouse().notches, 2);
    EXPECT_EQ(desk.LeftMouse().Motion(), 0);

    // Actions mode held: the down text at the sensitivity's pace.
    desk.Reset();
    MovesWhileHeld(left, kActionsKey, 100, 0, 5,
                   Steps(5, 10 * kSensitivity, [&] { return desk.Keyboard().Keys(KEY_D); }));
    desk.Settle(1500ms);
    Report(where, "actions mode held, 100 moves of 5", desk);
    EXPECT_EQ(desk.keyboard.Keys(KEY_D), 5);
    EXPECT_EQ(desk.keyboard.Keys(KEY_U) + desk.keyboard.Keys(KEY_L) + desk.keyboard.Keys(KEY_R), 0);
    EXPECT_EQ(desk.LeftMouse().Motion(), 0);

    // The mode key released right after the motion: all of it became arrows, and what came
    // after the release moves the pointer.
    desk.Reset();
    left.Command(std::string("press ") + kArrowKey);
    std::this_thread::sleep_for(200ms);
    Moves(left, 100, 0, 5, Steps(5, 10 * kSensitivity, arrows));
    left.Command(std::string("release ") + kArrowKey);
    Moves(left, 20, 0, 5, leftMotion);
    desk.Settle();
    Report(where, "arrow mode released right after 100 moves of 5, then 20 moves of 5", desk);
    EXPECT_EQ(desk.keyboard.Keys(KEY_DOWN), 5);
    EXPECT_EQ(desk.LeftMouse().Motion(), 100);
}

// A macro on a key the PC cannot act on (";", whose virtual key lies beyond F24) is refused with
// a message and nothing is stored; the key then types its character, as the message said.
void MacroOnAKeyBeyondTheSpecialKeys(GuestHalf& left, TMainForm& window, Desk& desk) {
    constexpr int kSemicolon = 0x33;
    QStringList messages;
    bool stored = false;
    RunOnGui([&] {
        const auto found =
            window.LayoutsTree->findItems("Mouse check", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        window.LayoutsTree->setCurrentItem(found.front());
        TTandemicLayout* layout = window.Tandemic->FindLayout("Mouse check");
        ASSERT_NE(layout, nullptr);
        int key = -1;
        for (int i = 0; i < kLayoutItemCount && key < 0; ++i) {
            if (layout->Items[i].keyType == 1 && layout->Items[i].keyCode == kSemicolon) key = i;
        }
        ASSERT_GE(key, 0);
        window.SelectedKey = key;
        window.MessageHandler = [&](const QString& text) { messages << text; };
        window.DialogHandler = [&](QDialog&) {
            window.frmMacroSettings->mMacro->setPlainText("xyz");
            return static_cast<int>(QDialog::Accepted);
        };
        window.mnuMacroClick();
        stored = layout->Items[key].action == kaMacro;
        window.MessageHandler = nullptr;
        window.DialogHandler = nullptr;
    });
    std::cout << "macro on ';': " << (stored ? "stored" : "not stored") << ", messages "
              << messages.size() << std::endl;
    EXPECT_EQ(messages, QStringList{kKeyOutOfSpecialRange});
    EXPECT_FALSE(stored);
    desk.Reset();
    left.Command("tap 33");
    desk.Settle();
    Report("normal start", "';' tapped", desk);
    EXPECT_EQ(desk.keyboard.Keys(KEY_SEMICOLON), 1);
    EXPECT_EQ(desk.keyboard.keys.size(), 1u);
}

enum class Start { Normal, RawCapture, DualMode };

void DriveHalves(GuestHalf& left, GuestHalf& right, TMainForm& window, Start start) {
    const std::string keyboardNode = HalfKeyboardNode(kLeft);
    ASSERT_FALSE(keyboardNode.empty());
    EventNode own(keyboardNode);
    ASSERT_TRUE(WaitUntilTaken(own)) << "the program never took the half's keys";
    // Our keyboard and pointer are made with the hook; udev names their nodes.
    SettleUdev();
    const char* command = start == Start::RawCapture ? "mnuRawCapture"
                          : start == Start::DualMode ? "mnuDualMode"
                                                     : nullptr;
    if (command != nullptr) {
        RunOnGui([&] {
            auto* action = window.findChild<QAction*>(command);
            ASSERT_NE(action, nullptr);
            action->trigger();
        });
    }
    Desk desk(kLeft, kRight);
    ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
    const std::string name = start == Start::RawCapture ? "Raw Capture Mode"
                             : start == Start::DualMode ? "Dual Mode"
                                                        : "normal start";
    if (start == Start::Normal) MacroOnAKeyBeyondTheSpecialKeys(left, window, desk);
    Situations(left, right, desk, name + ", window hidden");
    RunOnGui([&] { window.show(); });
    std::this_thread::sleep_for(1s);
    RunOnGui([] {});
    Situations(left, right, desk, name + ", window shown");
    EXPECT_FALSE(own.NextKey(100ms)) << "a key leaked through the half's own node";
}

void RunProgram(Start start) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    WriteUserLayout(home.path().toStdString());
    if (::testing::Test::HasFatalFailure()) return;
    GuestHalf left(kLeft, GuestHalf::Shape::OneInterface);
    GuestHalf right(kRight, GuestHalf::Shape::OneInterface);
    RunProgramWhile(home.path().toStdString(),
                    [&](TMainForm& window) { DriveHalves(left, right, window, start); });
}

TEST(MouseModeCheck, NormalStart) { RunProgram(Start::Normal); }
TEST(MouseModeCheck, RawCaptureMode) { RunProgram(Start::RawCapture); }
TEST(MouseModeCheck, DualMode) { RunProgram(Start::DualMode); }

}  // namespace
}  // namespace tandemic::system

int main(int argc, char** argv) { return tandemic::system::RunProgramChecks(argc, argv); }
