#pragma once

namespace tandemic {

// Makes sure the system gives our keyboard hook enough time before it skips it.
class IHookTimeout {
public:
    virtual ~IHookTimeout() = default;
    virtual void FixHookTimeout() = 0;
};

}  // namespace tandemic
