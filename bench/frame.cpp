// Frames per second of the engine's empty frame (renderer, eight passes, developer UI, kit frame)
// against a bare clear-and-swap loop, both in an SDL window on a private Xvfb.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <memory>

#include "kit/kit.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "support/Xvfb.h"

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    Window() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (window != nullptr) context = SDL_GL_CreateContext(window);
        if (context != nullptr) SDL_GL_SetSwapInterval(0);
    }
    ~Window() {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    bool ok() const { return context != nullptr; }
};

// A window with the kit initialised on it, for the kit's own frames.
struct KitWindow {
    testsupport::Xvfb xvfb;
    Window window;
    bool started = false;

    KitWindow() {
        if (!window.ok()) return;
        kit::Init init;
        init.type = kit::RendererType::OpenGL;
        init.swapBuffers = [this] { SDL_GL_SwapWindow(window.window); };
        started = kit::init(init);
    }
    ~KitWindow() {
        if (started) kit::shutdown();
    }
};

}  // namespace

static void BareClearAndSwap(benchmark::State& state) {
    testsupport::Xvfb xvfb;
    Window w;
    if (!w.ok()) {
        state.SkipWithError("no GL window");
        return;
    }
    for (auto _ : state) {
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(w.window);
    }
    glFinish();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BareClearAndSwap)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

static void EngineEmptyFrame(benchmark::State& state) {
    KitWindow kitWindow;
    if (!kitWindow.started) {
        state.SkipWithError("no GL window or kit");
        return;
    }
    orvel::AppState app;
    app.keyboard = std::make_unique<orvel::Keyboard>();
    app.mouse = std::make_unique<orvel::Mouse>();
    orvel::Renderer renderer;
    const glm::mat4 identity(1.0f);
    for (auto _ : state) {
        renderer.beginFrame(app);
        renderer.render(identity, identity);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EngineEmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The kit alone: one view cleared and presented, no renderer and no UI.
static void KitClearOnly(benchmark::State& state) {
    KitWindow kitWindow;
    if (!kitWindow.started) {
        state.SkipWithError("no GL window or kit");
        return;
    }
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x7F7F7FFF);
    for (auto _ : state) {
        kit::touch(0);
        kit::frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(KitClearOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
