#pragma once

#include <string>

namespace tandemic {

// The clipboard's plain text (UTF-8). Safe to call from any thread.
class IClipboard {
public:
    virtual ~IClipboard() = default;

    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace tandemic
