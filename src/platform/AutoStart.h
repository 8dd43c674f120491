#pragma once

#include <string>

namespace tandemic {

// Whether the program starts, hidden in the tray, when the user logs on.
class IAutoStart {
public:
    virtual ~IAutoStart() = default;
    virtual bool IsRegistered() const = 0;
    // Registers programPath to be started with "--minimize"; false when that failed, with errno
    // telling why.
    virtual bool Register(const std::string& programPath) = 0;
    // The file that holds the registration, to name it to the user; empty when there is none.
    virtual std::string EntryPath() const { return {}; }
    // Removes the registration; true also when there was none.
    virtual bool Unregister() = 0;
};

}  // namespace tandemic
