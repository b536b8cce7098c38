#pragma once

// The size in pixels a window's GL drawable really has. SDL reports the size it asked the window system
// for: a full-screen window that nothing resizes (an X server without a window manager) keeps the size
// it was made with while SDL says it has the desktop's, and a frame drawn at SDL's size is then cut
// off at the window's edges. On X11 the server is asked; elsewhere SDL's drawable size is taken.
// Message thread only, as every SDL window call.

#include <cstdint>

struct SDL_Window;

namespace orvel {

struct DrawableSize {
    int32_t width = 0, height = 0;
};

DrawableSize realDrawableSize(SDL_Window* window);

}  // namespace orvel
