#pragma once

// A hidden SDL window with a current OpenGL 4.5 core context, for tests that draw through the kit's
// OpenGL backend (start an Xvfb first). Header-only.
//
// The software GL driver is pinned in memory (RTLD_NODELETE) before the first context: the GL library
// unloads it when its display closes, after which the leak checker could no longer name the driver's
// own allocations and their suppressions would not match.

#include <SDL.h>
#include <dlfcn.h>

#include "orvel/platform/GraphicsDriver.h"

namespace testsupport {

struct GlWindowOptions {
    bool depthStencil = false;  // a 24-bit depth and 8-bit stencil buffer of the window's own
    bool shown = false;         // mapped at the top left of the screen, so the X server holds its pixels
    const char* title = "test";
};

class GlWindow {
public:
    GlWindow(int width, int height, const GlWindowOptions& options = {}) {
        orvel::keepGraphicsDriverLoaded();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        initialized_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.depthStencil ? 24 : 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, options.depthStencil ? 8 : 0);
        window_ = SDL_CreateWindow(options.title, options.shown ? 0 : SDL_WINDOWPOS_UNDEFINED,
                                   options.shown ? 0 : SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | (options.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
        if (window_ == nullptr) return;
        context_ = SDL_GL_CreateContext(window_);
        if (context_ != nullptr) SDL_GL_MakeCurrent(window_, context_);
    }

    ~GlWindow() {
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (initialized_) SDL_Quit();
    }

    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    bool ok() const { return context_ != nullptr; }
    void swap() { SDL_GL_SwapWindow(window_); }
    void drawableSize(uint32_t& width, uint32_t& height) const {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        width = uint32_t(w);
        height = uint32_t(h);
    }

private:
    bool initialized_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace testsupport
