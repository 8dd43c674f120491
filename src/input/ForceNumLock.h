#pragma once

#include "IInputSink.h"
#include "IKeySource.h"

namespace tandemic {

// Switches NumLock on when a taken half shows it off. Without a known state nothing is sent:
// a blind press could as well switch it off.
void ForceNumLockOn(const IKeySource& keys, IInputSink& sink);

}  // namespace tandemic
