#pragma once

#include "IScreen.h"

namespace tandemic {

// The monitor nearest to the pointer.
TScreenRect CurrentMonitor(const IScreen& screen);

// Put the pointer at the centre of the monitor beside the current one; with none on that side,
// at the centre of the current one. Nothing happens while no monitor is known.
void CursorToLeftMonitor(IScreen& screen);
void CursorToRightMonitor(IScreen& screen);

}  // namespace tandemic
