/*
 * Picks the monitor nearest a point by the squared distance from the point to each monitor's
 * rectangle.
 */
#include <cstdint>
#include <limits>

#include "IScreen.h"

namespace tandemic {

namespace {

// Zero inside start..start+length-1, else the gap to the nearer edge, in 64 bits so squaring
// cannot overflow; start 0, length 1920, value 2000 gives 81.
int64_t AxisDistance(int value, int start, int length) {
    if (value < start) return int64_t{start} - value;
    const int64_t end = int64_t{start} + length - 1;
    return value > end ? value - end : 0;
}

}  // namespace

TScreenRect MonitorNearest(const std::vector<TScreenRect>& monitors, TScreenPoint point) {
    TScreenRect best;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const TScreenRect& m : monitors) {
        const int64_t dx = AxisDistance(point.X, m.Left, m.Width);
        const int64_t dy = AxisDistance(point.Y, m.Top, m.Height);
        const int64_t distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            best = m;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace tandemic
