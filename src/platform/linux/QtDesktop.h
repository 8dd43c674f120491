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

// Pointer and monitors through QCursor and QScreen, on the GUI thread.
class TQtScreen : public IScreen {
public:
    explicit TQtScreen(IGuiDispatcher& gui) : gui_(gui) {}

    TScreenPoint CursorPos() const override;
    void SetCursorPos(TScreenPoint point) override;
    std::vector<TScreenRect> Monitors() const override;

private:
    IGuiDispatcher& gui_;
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
