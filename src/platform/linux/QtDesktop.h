#pragma once

// Qt implementations of the desktop services. Create them on the GUI thread after the
// application object; they may then be used from any thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IClipboard.h"
#include "IGuiDispatcher.h"
#include "ILauncher.h"
#include "IScreen.h"

namespace tandemic {

class TQtGuiDispatcher : public IGuiDispatcher {
public:
    TQtGuiDispatcher();
    ~TQtGuiDispatcher() override;

    void Post(std::function<void()> work) override;
    void InvokeAndWait(std::function<void()> work) override;
    bool OnGuiThread() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether programs may place the pointer: X11 lets them; a Wayland compositor does not, and
// on its X server (Xwayland) it depends on the window under the pointer.
enum class TPointerPlacement { Allowed, Checked, Refused };

// Pointer and monitors through QCursor and QScreen, on the GUI thread.
class TQtScreen : public IScreen {
public:
    explicit TQtScreen(IGuiDispatcher& gui, std::function<void(const std::string&)> log = {},
                       TPointerPlacement placement = DesktopPointerPlacement())
        : gui_(gui), log_(std::move(log)), placement_(placement) {}

    // What this session allows; call it after the application object exists.
    static TPointerPlacement DesktopPointerPlacement();

    TScreenPoint CursorPos() const override;
    // Where the desktop refuses, the pointer stays and the log says so once per run.
    void SetCursorPos(TScreenPoint point) override;
    std::vector<TScreenRect> Monitors() const override;

private:
    void SayRefused();

    IGuiDispatcher& gui_;
    std::function<void(const std::string&)> log_;
    TPointerPlacement placement_;
    bool refusalLogged_ = false;  // GUI thread only
};

class TQtClipboard : public IClipboard {
public:
    explicit TQtClipboard(IGuiDispatcher& gui) : gui_(gui) {}

    std::string Text() const override;
    void SetText(const std::string& text) override;

private:
    IGuiDispatcher& gui_;
};

// Programs start detached with their arguments; anything else is opened with xdg-open.
class TQtLauncher : public ILauncher {
public:
    explicit TQtLauncher(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

    bool Start(const std::string& program, const std::string& parameters) override;
    // Defined in DetachedProcess.cpp: started without inheriting our file descriptors.
    bool StartWithArguments(const std::string& program,
                            const std::vector<std::string>& arguments) override;

private:
    std::function<void(const std::string&)> log_;
};

}  // namespace tandemic
