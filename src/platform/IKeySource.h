#pragma once

#include <optional>

#include "InputEvents.h"
#include "KeyRoute.h"

namespace tandemic {

// The keys of the halves. While started, a key the route leaves to the GUI thread is handed to
// `decide` there, whose verdict decides whether the key goes on to the rest of the system; every
// other key goes on at once and is reported to `told` on the GUI thread afterwards. The GUI
// thread gets the keys of a half in the order they were pressed, and no key goes out ahead of an
// earlier key of its half.
class IKeySource {
public:
    virtual ~IKeySource() = default;

    // False when the keys cannot be taken (the reason is logged); nothing is started then.
    virtual bool Start(TKeyHookFunc decide, TKeySeenFunc told) = 0;
    bool Start(TKeyHookFunc decide) { return Start(std::move(decide), nullptr); }
    // Which keys `decide` gets; until a route is set, every key. Any thread.
    virtual void SetRoute(TKeyRoutePtr route) = 0;
    // How many keys went on untold (under a route without TellPassed) since the last call.
    virtual int64_t TakeUntoldCount() = 0;
    virtual void Stop() = 0;
    virtual bool Started() const = 0;

    // The NumLock state of a taken half; empty when none is known.
    virtual std::optional<bool> NumLockOn() const = 0;
};

}  // namespace tandemic
