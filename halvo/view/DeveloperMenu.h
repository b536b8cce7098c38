#pragma once

// The "Developer tools" window (shown at start; F1 hides and shows it): reload the mission, rebuild the navigation
// mesh, switch the debug views, save a profiler trace, put the terrain into editing mode and reload every kind of
// resource. Drawn once a frame by the game context's update, inside the UI frame the renderer opens.

#include <cstdint>

namespace halvo {

class GameContext;

void drawDeveloperMenu(GameContext& game);

// F1's switch. A hidden window takes no mouse and keeps nothing of the screen clear (its right edge
// reads 0).
void setDeveloperWindowShown(bool shown);
bool developerWindowShown();

// How many of the window's buttons were clicked since the start (each click once, in its frame).
uint64_t developerButtonClicks();

// Whether the developer window takes the mouse this frame: the pointer is over one of its windows or
// one of its items is held. The game's own mouse controls leave the mouse alone then.
bool developerWindowWantsMouse();

// The right edge, in window pixels, of the developer window as last drawn (0 before it is): what
// the game writes across the screen keeps to the right of it.
float developerWindowRight();

}  // namespace halvo
