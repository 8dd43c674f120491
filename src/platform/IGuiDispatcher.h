#pragma once

#include <functional>

namespace tandemic {

// Runs work on the GUI thread.
class IGuiDispatcher {
public:
    virtual ~IGuiDispatcher() = default;

    // Queues the work and returns at once.
    virtual void Post(std::function<void()> work) = 0;
    // Runs the work on the GUI thread and returns when it is done (at once when called there).
    virtual void InvokeAndWait(std::function<void()> work) = 0;
    virtual bool OnGuiThread() const = 0;
};

}  // namespace tandemic
