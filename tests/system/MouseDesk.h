#pragma once

// What a desktop gets of the halves' mice: the halves' own mouse nodes, "Tandemic virtual
// pointer" and "Tandemic virtual keyboard", read without a grab and counted as the events come.

#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "EvdevNodes.h"
#include "ProgramHarness.h"

namespace tandemic::system {

// What reached one node: button presses and releases, wheel notches, motion counts and key
// presses.
struct Tally {
    std::array<int, 3> clicks{};    // presses: left, right, middle
    std::array<int, 3> releases{};  // the same, released
    int notches = 0;                // signed: positive away from the user
    int motionX = 0;
    int motionY = 0;
    std::map<int, int> keys;

    int Motion() const { return std::abs(motionX) + std::abs(motionY); }
    int Keys(int code) const { return keys.count(code) ? keys.at(code) : 0; }
    int Arrows() const { return Keys(KEY_UP) + Keys(KEY_DOWN) + Keys(KEY_LEFT) + Keys(KEY_RIGHT); }

    void Add(const input_event& e) {
        if (e.type == EV_KEY && (e.value == 0 || e.value == 1)) {
            const int button = e.code == BTN_LEFT     ? 0
                               : e.code == BTN_RIGHT  ? 1
                               : e.code == BTN_MIDDLE ? 2
                                                      : -1;
            if (button >= 0) {
                ++(e.value == 1 ? clicks : releases)[static_cast<size_t>(button)];
            } else if (e.value == 1) {
                ++keys[e.code];
            }
        } else if (e.type == EV_REL) {
            if (e.code == REL_X) motionX += e.value;
            if (e.code == REL_Y) motionY += e.value;
            if (e.code == REL_WHEEL) notches += e.value;
        }
    }

    std::string Text() const {
        std::ostringstream s;
        s << "clicks " << clicks[0] << "/" << clicks[1] << "/" << clicks[2] << " (released "
          << releases[0] << "/" << releases[1] << "/" << releases[2] << "), wheel " << notches
          << ", motion " << motionX << "," << motionY << ", arrows " << Arrows() << ", actions "
          << Keys(KEY_U) + Keys(KEY_D) + Keys(KEY_L) + Keys(KEY_R);
        return s.str();
    }
};

// The nodes a desktop reads, counted together as the events come (a node keeps only a few
// frames for a reader that waits).
class Desk {
public:
    Desk(const std::string& leftHalf, const std::string& rightHalf)
        : left_(HalfMouseNode(leftHalf)),
          right_(HalfMouseNode(rightHalf)),
          pointer_(VirtualPointerNode()),
          keyboard_(VirtualKeyboardNode()),
          reader_([this] { Read(); }) {}
    ~Desk() {
        stopping_ = true;
        reader_.join();
    }

    bool Valid() const {
        return left_.valid() && right_.valid() && pointer_.valid() && keyboard_.valid();
    }

    // Waits until the program has handled what the halves sent (its GUI thread may be busy,
    // painting under emulation) and then nothing came for a while.
    void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(600)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RunOnGui([] {});
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard lock(mutex_);
            const auto now = std::chrono::steady_clock::now();
            if (now - last_ >= quiet || now > limit) return;
        }
    }
    void Reset() {
        Settle(std::chrono::milliseconds(300));
        std::lock_guard lock(mutex_);
        left = right = pointer = keyboard = Tally{};
    }

    // What the desktop got from a half's mouse: its own node and our pointer.
    Tally LeftMouse() const { return WithPointer(left); }
    Tally RightMouse() const { return WithPointer(right); }
    // What came so far, while the events are still coming.
    Tally Keyboard() const {
        std::lock_guard lock(mutex_);
        return keyboard;
    }
    Tally RightOwn() const {
        std::lock_guard lock(mutex_);
        return right;
    }

    // The buttons our pointer holds down now.
    std::vector<int> PointerButtonsDown() const { return pointer_.KeysDown(); }

    // Read after Settle.
    Tally left, right, pointer, keyboard;

private:
    Tally WithPointer(const Tally& own) const {
        std::lock_guard lock(mutex_);
        Tally t = own;
        for (size_t i = 0; i < 3; ++i) {
            t.clicks[i] += pointer.clicks[i];
            t.releases[i] += pointer.releases[i];
        }
        t.notches += pointer.notches;
        t.motionX += pointer.motionX;
        t.motionY += pointer.motionY;
        return t;
    }

    void Read() {
        EventNode* nodes[] = {&left_, &right_, &pointer_, &keyboard_};
        Tally* tallies[] = {&left, &right, &pointer, &keyboard};
        bool gone[4] = {};
        while (!stopping_) {
            pollfd fds[4];
            for (int i = 0; i < 4; ++i) fds[i] = {gone[i] ? -1 : nodes[i]->fd(), POLLIN, 0};
            ::poll(fds, 4, 50);
            std::lock_guard lock(mutex_);
            for (int i = 0; i < 4; ++i) {
                // A half unplugged: its node says so at once, every time.
                if (fds[i].revents & (POLLERR | POLLHUP)) gone[i] = true;
                if (gone[i]) continue;
                input_event e;
                while (::read(nodes[i]->fd(), &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
                    if (e.type == EV_SYN && e.code == SYN_DROPPED) {
                        ADD_FAILURE() << nodes[i]->path() << " dropped events";
                    }
                    tallies[i]->Add(e);
                    last_ = std::chrono::steady_clock::now();
                }
            }
        }
    }

    EventNode left_, right_, pointer_, keyboard_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace tandemic::system
