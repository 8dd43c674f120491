#pragma once

#include <vector>

namespace tandemic {

struct TScreenPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TScreenPoint&, const TScreenPoint&) = default;
};

struct TScreenRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

// Pointer position and monitors, in desktop coordinates. Safe to call from any thread.
class IScreen {
public:
    virtual ~IScreen() = default;

    virtual TScreenPoint CursorPos() const = 0;
    virtual void SetCursorPos(TScreenPoint point) = 0;
    virtual std::vector<TScreenRect> Monitors() const = 0;
};

// The monitor nearest to a point (distance 0 inside a monitor; the first on a tie). A
// default rectangle when there are no monitors.
TScreenRect MonitorNearest(const std::vector<TScreenRect>& monitors, TScreenPoint point);

}  // namespace tandemic
