/*
 * Sends one NumLock press and release in a single SendKeys call, only when the key source reports
 * NumLock off.
 */
#include "ForceNumLock.h"

namespace tandemic {

void ForceNumLockOn(const IKeySource& keys, IInputSink& sink) {
    constexpr uint16_t kVkNumLock = 0x90;
    const std::optional<bool> on = keys.NumLockOn();
    if (!on || *on) return;
    const TKeyInput press[] = {{kVkNumLock, kKeyEventExtendedKey},
                               {kVkNumLock, kKeyEventExtendedKey | kKeyEventKeyUp}};
    sink.SendKeys(press);
}

}  // namespace tandemic
