#pragma once

// The whole program in a check's process, offscreen, with halves simulated in the guest: its
// window and services are those of its main(); the check drives the halves on a thread of its own.

#include <functional>
#include <string>

namespace tandemic {
class TMainForm;
class TTandemicLayout;
}  // namespace tandemic

namespace tandemic::system {

class EventNode;

constexpr const char* kProgramDeviceType = "Tandemic Crest";

// The user's folder below `home`: the shipped QWERTY layout, renamed `name` and changed by `edit`,
// on the Default layer, with the keyboard hook on. Fails the check (fatally) when it cannot.
void WriteDefaultLayerLayout(const std::string& home, const std::string& name,
                             const std::function<void(TTandemicLayout&)>& edit);

// Runs `work` on the program's GUI thread and waits for it.
void RunOnGui(const std::function<void()>& work);

// Waits until the program has grabbed the half's node; the start-up timer installs the hook two
// seconds after the start. Probed on the GUI thread, which takes the halves: never in its way.
bool WaitUntilTaken(EventNode& own);

// Starts the program on `home` as the session's autostart does (in the background, no tray),
// runs `drive` on a thread of its own and ends the program when it returns.
void RunProgramWhile(const std::string& home, const std::function<void(TMainForm&)>& drive);

// main() of a check binary: Qt offscreen, and the US keymap whatever the machine's default is.
int RunProgramChecks(int argc, char** argv);

}  // namespace tandemic::system
