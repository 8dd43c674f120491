#pragma once

#include <string>
#include <vector>

namespace tandemic {

// The file a program name stands for: a name with a '/' as it is when it is an executable file,
// else the first executable of that name on PATH; empty when there is none.
std::string FindExecutable(const std::string& program);

// Starts the executable with the arguments exactly as given (no shell), in a session of its own,
// not as our child, and with none of our file descriptors but the standard streams. Empty when
// it started, else the reason it did not.
std::string StartDetachedProcess(const std::string& executable,
                                 const std::vector<std::string>& arguments);

}  // namespace tandemic
