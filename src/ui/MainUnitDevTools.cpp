// The developer tools window: created once with the other dialogs, shown without blocking the
// main window by the developer menu's "Dev Tools".

#include "DevToolsUnit.h"
#include "ForceNumLock.h"
#include "MainUnit.h"

namespace tandemic {

void TMainForm::InitDevTools() {
    if (Services.Hid == nullptr || Services.Sleeper == nullptr) return;
    DevToolsForm = new TDevToolsForm(*Services.Hid, *Services.Sleeper, this);
    // Its key-set list reads the data folders.
    DevToolsForm->ExePath = ResourcePath;
    DevToolsForm->MessageHandler = DialogMessages(DevToolsForm);
    // The device link may not reach the input side; the window asks us.
    DevToolsForm->OnForceNumLock = [this] {
        if (Services.Keys != nullptr && Services.Sink != nullptr) {
            ForceNumLockOn(*Services.Keys, *Services.Sink);
        }
    };
    connect(mnuDevTools, &QAction::triggered, this, [this] { mnuDevToolsClick(); });
}

void TMainForm::mnuDevToolsClick() {
    if (DevToolsForm == nullptr) return;
    DevToolsForm->show();
    DevToolsForm->raise();
    DevToolsForm->activateWindow();
}

}  // namespace tandemic
