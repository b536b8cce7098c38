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

class GlWindow {
public:
    GlWindow(int width, int height) {
        orvel::keepGraphicsDriverLoaded();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        initialized_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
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

private:
    bool initialized_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace testsupport
