// The developer tools window: built when the developer menu's "Dev Tools" first opens it, shown
// without blocking the main window.

#include "DevToolsUnit.h"
#include "ForceNumLock.h"
#include "MainUnit.h"

namespace tandemic {

void TMainForm::InitDevTools() {
    DevToolsForm.SetMaker([this]() -> TDevToolsForm* {
        if (Services.Hid == nullptr || Services.Sleeper == nullptr) return nullptr;
        auto* window = new TDevToolsForm(*Services.Hid, *Services.Sleeper, this);
        // Its key-set list reads the data folders.
        window->ExePath = ResourcePath;
        window->MessageHandler = DialogMessages(window);
        // The device link may not reach the input side; the window asks us.
        window->OnForceNumLock = [this] {
            if (Services.Keys != nullptr && Services.Sink != nullptr) {
                ForceNumLockOn(*Services.Keys, *Services.Sink);
            }
        };
        return window;
    });
    connect(mnuDevTools, &QAction::triggered, this, [this] { mnuDevToolsClick(); });
}

void TMainForm::mnuDevToolsClick() {
    if (DevToolsForm == nullptr) return;
    DevToolsForm->show();
    DevToolsForm->raise();
    DevToolsForm->activateWindow();
}

}  // namespace tandemic
