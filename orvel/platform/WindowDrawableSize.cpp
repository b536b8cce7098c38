/*
 * Starts from SDL's drawable size and replaces it with the X server's only when both queries
 * succeed.
 */
#include "orvel/platform/WindowDrawableSize.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace orvel {

DrawableSize realDrawableSize(SDL_Window* window) {
    DrawableSize size;
    SDL_GL_GetDrawableSize(window, &size.width, &size.height);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version before filling info; left unset, the call fails.
    SDL_VERSION(&info.version);
    // An SDL built with X11 may be running on Wayland, where info.x11 does not apply.
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
            size.width = attributes.width;
            size.height = attributes.height;
        }
    }
#endif
    return size;
}

}  // namespace orvel
