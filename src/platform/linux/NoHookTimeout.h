#pragma once

#include "HookTimeout.h"

namespace tandemic {

// Our key readers hand keys over with their own time-out; there is no system value to repair.
class NoHookTimeout : public IHookTimeout {
public:
    void FixHookTimeout() override {}
};

}  // namespace tandemic
