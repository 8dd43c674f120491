#pragma once

#include <functional>
#include <memory>
#include <string>

#include "IGuiDispatcher.h"
#include "IInputSink.h"
#include "IKeySource.h"
#include "IRawMouseSource.h"

namespace tandemic {

// The halves' input nodes and our own uinput devices. libudev finds the halves (and follows
// hot-plug); their keyboard nodes are grabbed while the key source runs, their mouse nodes
// are read without a grab while the mouse source runs. Everything not swallowed goes out
// through "Tandemic virtual keyboard" and "Tandemic virtual pointer".
class TLinuxInputBackend {
public:
    using Log = std::function<void(const std::string&)>;

    TLinuxInputBackend(IGuiDispatcher& gui, Log log, std::string uinputPath = "/dev/uinput");
    ~TLinuxInputBackend();
    TLinuxInputBackend(const TLinuxInputBackend&) = delete;
    TLinuxInputBackend& operator=(const TLinuxInputBackend&) = delete;

    // Told once per run, on the GUI thread, when a device the hook needs (/dev/uinput, a half's
    // event node) cannot be used: the node, the reason and the fix. A problem met before the
    // receiver is set is told when it is set. Every such problem also goes to the log and, once,
    // to standard error.
    void SetNotice(Log notice);

    IKeySource& Keys();
    IRawMouseSource& Mice();
    // Creates the uinput devices on first use; without /dev/uinput output is dropped (logged
    // once).
    IInputSink& Sink();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tandemic
