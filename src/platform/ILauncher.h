#pragma once

#include <string>
#include <vector>

namespace tandemic {

// Starts a program or opens a document, without a shell. Safe to call from any thread.
class ILauncher {
public:
    virtual ~ILauncher() = default;

    // Parameters are one text, split into arguments like a command line. False when nothing
    // could be started (the reason is logged).
    virtual bool Start(const std::string& program, const std::string& parameters) = 0;
    // The arguments reach the program exactly as given: nothing is split, quoted or expanded.
    // False when nothing could be started (the reason is logged).
    virtual bool StartWithArguments(const std::string& program,
                                    const std::vector<std::string>& arguments) = 0;
};

}  // namespace tandemic
