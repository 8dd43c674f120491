// The mouse modes at the edges of daily use, through the kernel: a click that crosses a mode's
// start or end, a half unplugged and plugged back, modes on both halves at once, a hold key
// held while its half goes away, and motion right behind a mode key's press. The whole program
// offscreen, two halves on uhid, every event counted where a desktop reads it.

#include <gtest/gtest.h>
#include <sched.h>

#include <QApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <future>
#include <iostream>
#include <thread>

#include "ClassTandemicLayout.h"
#include "EvdevNodes.h"
#include "GuestHalf.h"
#include "MainUnit.h"
#include "MouseDesk.h"
#include "ProgramHarness.h"
#include "TandemicActions.h"

namespace tandemic::system {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLeft = "Tandemic Crest - Left";
constexpr const char* kRight = "Tandemic Crest - Right";
// HID usages of the mode keys as the halves send them (F14 to F16).
constexpr const char* kLeftArrowKey = "69";    // arrows from the left half's mouse, held
constexpr const char* kRightScrollKey = "6A";  // scrolling with the right half's mouse, held
constexpr const char* kAnyArrowKey = "6B";     // arrows from either mouse, held
constexpr int kSensitivity = 10;               // 100 counts a step

void WriteEdgeLayout(const std::string& home) {
    WriteDefaultLayerLayout(home, "Mouse edges", [](TTandemicLayout& layout) {
        const struct {
            int action;
            int usage;
            int device;
        } keys[] = {{kaShiftArrowWithMouse, 0x69, 1},
                    {kaShiftScrollWithMouse, 0x6A, 2},
                    {kaShiftArrowWithMouse, 0x6B, 0}};
        for (size_t i = 0; i < std::size(keys); ++i) {
            auto& item = layout.Items[i];
            item.action = keys[i].action;
            item.keyType = 1;
            item.keyCode = keys[i].usage;
            item.intsetting1 = kSensitivity;
            item.intsetting2 = keys[i].device;
        }
    });
}

std::string Line(const std::string& command, const char* usage) { return command + " " + usage; }

void Report(const std::string& what, const Desk& desk) {
    std::cout << "tally [" << what << "] left mouse " << desk.LeftMouse().Text() << " (own node "
              << desk.left.Text() << "); right mouse " << desk.RightMouse().Text() << " (own node "
              << desk.right.Text() << "); pointer " << desk.pointer.Text() << "; keyboard "
              << desk.keyboard.Text() << "; pointer buttons down "
              << desk.PointerButtonsDown().size() << std::endl;
}

// Waits until the program holds the keyboard nodes of both halves as they are now.
void WaitUntilBothTaken() {
    for (const char* half : {kLeft, kRight}) {
        const std::string path = HalfKeyboardNode(half);
        ASSERT_FALSE(path.empty()) << half;
        EventNode own(path);
        ASSERT_TRUE(WaitUntilTaken(own)) << "the program never took the keys of " << half;
    }
    // Our keyboard and pointer are made with the hook; udev names their nodes.
    SettleUdev();
}

// The program on a fresh home with the halves plugged in; `drive` runs once it took them.
void RunWithHalves(const std::function<void(GuestHalf& left, GuestHalf& right)>& drive) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    WriteEdgeLayout(home.path().toStdString());
    if (::testing::Test::HasFatalFailure()) return;
    GuestHalf left(kLeft, GuestHalf::Shape::OneInterface);
    GuestHalf right(kRight, GuestHalf::Shape::OneInterface);
    RunProgramWhile(home.path().toStdString(), [&](TMainForm&) {
        WaitUntilBothTaken();
        if (::testing::Test::HasFatalFailure()) return;
        drive(left, right);
    });
}

// The halves and the program on the guest's first processor while it lives: the halves'
// processes and the program's threads start from this thread and keep it.
class OneProcessor {
public:
    OneProcessor() {
        ::sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(0, &first);
        EXPECT_EQ(::sched_setaffinity(0, sizeof first, &first), 0);
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof all_, &all_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t all_{};
};

void ExpectEveryPressReleased(const Desk& desk) {
    EXPECT_EQ(desk.left.clicks, desk.left.releases) << "the half's own node";
    EXPECT_EQ(desk.pointer.clicks, desk.pointer.releases) << "our pointer";
    EXPECT_TRUE(desk.PointerButtonsDown().empty()) << "our pointer holds a button down";
    EXPECT_EQ(desk.LeftMouse().clicks[0], 5);
    EXPECT_EQ(desk.LeftMouse().releases[0], 5);
}

// A click or drag that crosses a mode's start or its end reaches the desktop whole: every press
// has its release on the same device, and nothing stays held.
TEST(MouseModeEdgeCheck, AClickPressedBeforeAModeAndReleasedInItStaysWhole) {
    RunWithHalves([](GuestHalf& left, GuestHalf&) {
        Desk desk(kLeft, kRight);
        ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
        desk.Reset();
        for (int i = 0; i < 5; ++i) {
            left.Command("button 1");
            std::this_thread::sleep_for(100ms);
            left.Command(Line("press", kLeftArrowKey));
            std::this_thread::sleep_for(200ms);
            left.Command("button 0");
            std::this_thread::sleep_for(200ms);
            left.Command(Line("release", kLeftArrowKey));
            std::this_thread::sleep_for(200ms);
        }
        desk.Settle();
        Report("pressed before the mode key, released while the mode is on (5 times)", desk);
        SCOPED_TRACE("pressed before the mode");
        ExpectEveryPressReleased(desk);
    });
}

// The release comes right behind the first motion after the mode's end, while the mouse waits
// for its buttons to be given back.
TEST(MouseModeEdgeCheck, AClickPressedInAModeAndReleasedAfterItStaysWhole) {
    RunWithHalves([](GuestHalf& left, GuestHalf&) {
        Desk desk(kLeft, kRight);
        ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
        desk.Reset();
        for (int i = 0; i < 5; ++i) {
            left.Command(Line("press", kLeftArrowKey));
            std::this_thread::sleep_for(200ms);
            left.Command("button 1");
            std::this_thread::sleep_for(200ms);
            left.Command(Line("release", kLeftArrowKey));
            std::this_thread::sleep_for(200ms);
            left.Command("move 0 5");
            left.Command("button 0");
            std::this_thread::sleep_for(200ms);
        }
        desk.Settle();
        Report("pressed while the mode is on, released after it (5 times)", desk);
        SCOPED_TRACE("pressed while the mode is on");
        ExpectEveryPressReleased(desk);
        EXPECT_EQ(desk.LeftMouse().Motion(), 25) << "the drag after the mode";
    });
}

// A half unplugged and plugged back comes with new nodes: its modes work on them as before.
TEST(MouseModeEdgeCheck, AHalfPluggedBackKeepsItsModes) {
    RunWithHalves([](GuestHalf& left, GuestHalf& right) {
        // Both halves are known to the program by their motion first, as in daily use.
        for (GuestHalf* half : {&left, &right}) {
            half->Command("move 1 0");
            half->Command("move -1 0");
        }
        std::this_thread::sleep_for(300ms);
        RunOnGui([] {});
        for (GuestHalf* half : {&left, &right}) {
            half->Command("unplug");
            std::this_thread::sleep_for(500ms);
            half->Command("plug");
            half->WaitUntilPlugged();
        }
        WaitUntilBothTaken();
        Desk desk(kLeft, kRight);
        ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
        desk.Reset();
        left.Command(Line("press", kLeftArrowKey));
        std::this_thread::sleep_for(200ms);
        left.Command("moves 100 0 5 2");
        std::this_thread::sleep_for(200ms);
        left.Command(Line("release", kLeftArrowKey));
        right.Command(Line("press", kRightScrollKey));
        std::this_thread::sleep_for(200ms);
        right.Command("moves 100 0 5 2");
        std::this_thread::sleep_for(200ms);
        right.Command(Line("release", kRightScrollKey));
        desk.Settle();
        Report("both halves plugged back, each mode key held + 100 moves of 5", desk);
        EXPECT_EQ(desk.keyboard.Keys(KEY_DOWN), 5) << "arrows of the left half";
        EXPECT_EQ(desk.LeftMouse().Motion(), 0);
        EXPECT_EQ(desk.RightMouse().notches, -5) << "notches of the right half";
        EXPECT_EQ(desk.RightMouse().Motion(), 0);
    });
}

// Arrows on the left half and scrolling on the right half at once, their motion interleaved:
// each mode steps on its own half's motion.
TEST(MouseModeEdgeCheck, ModesOnBothHalvesAtOnceKeepTheirMotionApart) {
    RunWithHalves([](GuestHalf& left, GuestHalf& right) {
        Desk desk(kLeft, kRight);
        ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
        desk.Reset();
        left.Command(Line("press", kLeftArrowKey));
        right.Command(Line("press", kRightScrollKey));
        std::this_thread::sleep_for(200ms);
        for (int i = 0; i < 100; ++i) {
            left.Command("move 0 5");
            right.Command("move 0 5");
        }
        std::this_thread::sleep_for(200ms);
        left.Command(Line("release", kLeftArrowKey));
        right.Command(Line("release", kRightScrollKey));
        desk.Settle();
        Report("left half arrows, right half scrolls, 100 moves of 5 each", desk);
        EXPECT_EQ(desk.keyboard.Keys(KEY_DOWN), 5);
        EXPECT_EQ(desk.keyboard.Arrows(), 5);
        EXPECT_EQ(desk.RightMouse().notches, -5);
        EXPECT_EQ(desk.LeftMouse().Motion() + desk.RightMouse().Motion(), 0);
    });
}

// A hold mode key is down when its half goes away: the mode ends, so the other half's mouse is
// the desktop's again. (The kernel itself sends the releases of a device it removes; a reader
// that finds the node gone before it read them must not lose them.)
TEST(MouseModeEdgeCheck, AHoldKeyHeldWhileItsHalfGoesAwayEndsTheMode) {
    RunWithHalves([](GuestHalf& left, GuestHalf& right) {
        Desk desk(kLeft, kRight);
        ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
        desk.Reset();
        left.Command(Line("press", kAnyArrowKey));
        std::this_thread::sleep_for(300ms);
        left.Command("unplug");
        std::this_thread::sleep_for(500ms);
        right.Command("moves 100 0 5 2");
        desk.Settle();
        Report("a hold key of both mice held at the unplug, then 100 moves of 5 on the other",
               desk);
        EXPECT_EQ(desk.keyboard.Arrows(), 0) << "the mode stayed on";
        EXPECT_EQ(desk.RightMouse().Motion(), 500);
        EXPECT_TRUE(desk.keyboard.keys.empty());
    });
}

// The first motion 2 ms after the mode key's press, while the GUI thread is busy: none of it
// reaches the desktop, and all of it drives the mode (100 counts a press: one arrow each); a count
// that leaked is used once.
// The halves and the program share one processor of the guest: an emulated processor stalls for
// milliseconds whenever the busy host takes its thread away, while a half on the other one goes
// on sending; on one processor such a stall holds up the half as well.
TEST(MouseModeEdgeCheck, MotionRightBehindTheModeKeyNeverReachesTheDesktop) {
    const OneProcessor one;
    RunWithHalves([](GuestHalf& left, GuestHalf&) {
        Desk desk(kLeft, kRight);
        ASSERT_TRUE(desk.Valid()) << "a node a desktop reads is missing";
        desk.Reset();
        for (int i = 0; i < 20; ++i) {
            // The GUI thread busy for a moment at each press, as while it paints: the reader
            // alone can take the mouse in time.
            std::promise<void> busy;
            QMetaObject::invokeMethod(
                qApp,
                [&busy] {
                    busy.set_value();
                    std::this_thread::sleep_for(30ms);
                },
                Qt::QueuedConnection);
            busy.get_future().wait();
            left.Command(std::string("moves 10 0 10 2 ") + kLeftArrowKey);
            std::this_thread::sleep_for(100ms);
        }
        desk.Settle();
        Report(
            "20 presses of the mode key, each with 10 moves of 10 from 2 ms after it, the GUI "
            "thread busy for 30 ms at each",
            desk);
        EXPECT_EQ(desk.LeftMouse().Motion(), 0) << "counts reached the desktop";
        // Motion the desktop got never also drives the mode: each count is used once.
        EXPECT_EQ(desk.keyboard.Keys(KEY_DOWN) * 100 + desk.LeftMouse().Motion(), 2000);
        EXPECT_EQ(desk.keyboard.Arrows(), desk.keyboard.Keys(KEY_DOWN));
    });
}

}  // namespace
}  // namespace tandemic::system
