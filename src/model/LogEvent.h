#pragma once

#include <functional>
#include <string>

namespace tandemic {

// One line for the main window's debug log.
using TLogEvent = std::function<void(const std::string&)>;

}  // namespace tandemic
