/*
 * Install starts the key source with two callbacks: keys still to be decided go through KeyEvent
 * to OnKey, whose verdict is returned to the source, and keys already passed reach OnKeyPassed
 * only. Uninstall stops the source, and the destructor runs it.
 */
#include "ClassEventHook.h"

namespace tandemic {

void TEventHook::SetKeySource(IKeySource* source) {
    if (!installed_) source_ = source;
}

bool TEventHook::Install() {
    if (installed_ || source_ == nullptr) return false;
    installed_ = source_->Start([this](const TKeyHookEvent& event) { return KeyEvent(event); },
                                [this](const TKeyHookEvent& event) {
                                    if (OnKeyPassed) OnKeyPassed(event);
                                });
    return installed_;
}

void TEventHook::Uninstall() {
    if (!installed_) return;
    source_->Stop();
    installed_ = false;
}

int32_t TEventHook::KeyEvent(const TKeyHookEvent& event) {
    // Without an OnKey handler, every key passes.
    const int32_t verdict = OnKey ? OnKey(event) : kKeyPass;
    if (verdict == kKeySwallowAndPaste && OnPasteClipboard) OnPasteClipboard();
    return verdict;
}

}  // namespace tandemic
