#include "MonitorMoves.h"

namespace tandemic {

namespace {

// The probe lies 10 pixels past the edge of the current monitor, at half its height counted
// from the desktop's top, so a neighbour must overlap that line to be the nearest one.
void CursorBeside(IScreen& screen, bool right) {
    const std::vector<TScreenRect> monitors = screen.Monitors();
    if (monitors.empty()) return;
    const TScreenRect m = MonitorNearest(monitors, screen.CursorPos());
    const TScreenPoint probe{right ? m.Left + m.Width + 10 : m.Left - 10, m.Height / 2};
    const TScreenRect target = MonitorNearest(monitors, probe);
    screen.SetCursorPos({target.Left + target.Width / 2, target.Top + target.Height / 2});
}

}  // namespace

TScreenRect CurrentMonitor(const IScreen& screen) {
    return MonitorNearest(screen.Monitors(), screen.CursorPos());
}

void CursorToLeftMonitor(IScreen& screen) { CursorBeside(screen, false); }

void CursorToRightMonitor(IScreen& screen) { CursorBeside(screen, true); }

}  // namespace tandemic
