/*
 * When its build macro is defined, opens a fixed list of GL libraries and never closes them, so
 * they stay mapped; without the macro the function is empty.
 */
#include "orvel/platform/GraphicsDriver.h"

#include <dlfcn.h>

namespace orvel {

void keepGraphicsDriverLoaded() {
#if defined(ORVEL_KEEP_GRAPHICS_DRIVER_LOADED)
    // The initialiser of a function-local static runs once, however often this is called.
    static const bool pinned = [] {
        static const char* const kLibraries[] = {
            "libGLdispatch.so.0",
            "libGLX.so.0",
            "libGL.so.1",
            "libGLX_mesa.so.0",
            "libEGL_mesa.so.0",
            "libglapi.so.0",
            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        };
        for (const char* library : kLibraries) {
            // A library that is not installed is simply skipped.
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        }
        return true;
    }();
    (void)pinned;
#endif
}

}  // namespace orvel
