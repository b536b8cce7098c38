// Frames per second in one 1280×720 window on a private Xvfb, each with and without 2× multisampling:
// - a bare clear-and-swap loop (with multisampling: clear a multisampled target, resolve it into the
//   window, swap), the least any frame can cost;
// - the kit's own frame: one view cleared and presented;
// - the engine's empty frame: renderer, eight passes, developer UI, kit frame, with the reset flags the
//   game applies (the renderer asks for 2× multisampling; the event pump applies it).
// - the game's frame with its default mission, once everything the mission created is drawn and the
//   soldiers have come to rest, with the same reset flags; each as the game draws it now and as it did
//   before ("before" 1): the picking pass drawn every frame, its read-back waiting for the GPU within
//   the frame, the GPU timer queries running with the statistics overlay hidden and the sky in one
//   draw; and with the sky and the HUD (the panel, a squad selected with its rings) or without them
//   ("shell" 1 or 0), in one run, so that each one's cost is read from rows measured side by side; and,
//   without multisampling, with each mesh's groups drawn in one draw instead of part by part in its
//   materials' colours ("parts" 0, as before meshes had parts), with the sky in one draw deciding per
//   pixel instead of its bands ("sky_bands" 0), with the developer window hidden ("dev_window" 0), or
//   with Dear ImGui's commands drawn whole with the textured program ("ui_solid" 0).
// - the large mission's frame at its start camera, paused once both armies are in (its drawing alone).
// The kit's, the engine's and the game's rows report their rate as a share of the bare loop's
// ("of_bare"); the game's also as a share of the engine's empty frame with the same setting
// ("of_empty"). Every row reports the CPU time per frame of all the process's threads ("cpu_all_ms"): on
// llvmpipe the rasteriser's threads are the process's, and on a loaded machine that time is steadier
// than the frame's wall time.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameFrame.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/DeveloperMenu.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/MissionDrawn.h"
#include "halvo/view/Sky.h"
#include "halvo/view/WorldDrawing.h"
#include "kit/kit.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/UiContext.h"
#include "support/GameSandbox.h"
#include "support/Xvfb.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kMultisampled = 1;   // the benchmarks' argument: 0 or 1
constexpr int kBefore = 1;         // the game's second argument: 1 for the frame as it was drawn before
constexpr int kWithSkyAndHud = 1;  // the game's third argument: 0 or 1
constexpr int kByParts = 1;        // the game's fourth argument: 0 or 1
// The game's fifth argument: 1 for the sky drawn in bands of rows, each with the program its pixels
// need (as the game draws it), 0 for one draw deciding per pixel (as it was drawn before).
constexpr int kSkyInBands = 1;
// The game's sixth argument: 1 for the developer window shown (as at start), 0 for it hidden (F1).
constexpr int kDeveloperWindowShown = 1;
// The game's seventh argument: 1 for Dear ImGui's one-colour runs drawn without the texture (as the game
// draws them), 0 for every command drawn whole with the textured program (as before).
constexpr int kUiSolidRunsApart = 1;

// One Xvfb and one window for the whole run, with the game window's buffers (depth 24, stencil 8).
struct Display {
    testsupport::Xvfb xvfb{kWidth, kHeight};
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    Display() {
        if (!xvfb.running() || SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (window != nullptr) context = SDL_GL_CreateContext(window);
        if (context != nullptr) SDL_GL_SetSwapInterval(0);
    }
    ~Display() {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    bool ok() const { return context != nullptr; }

    static Display& get() {
        static Display display;
        return display;
    }
};

// Puts the shared window's context back to OpenGL's defaults for what a clear and a swap depend on, and
// waits for the work queued by the previous row. Every row starts from here, so none measures what
// another left behind: the kit's last draws leave depth writes off (a later bare clear then skipped the
// depth buffer and ran several times faster) and llvmpipe still rasterising the previous row's frames.
void startRowOnDefaultState() {
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFu);
    glFinish();
}

// The kit started on the shared window for one benchmark.
struct KitOnWindow {
    bool started = false;

    // `before`: the read-backs wait for the GPU and the timer queries always run, as they did.
    explicit KitOnWindow(uint32_t resetFlags, bool before = false) {
        Display& d = Display::get();
        if (!d.ok()) return;
        startRowOnDefaultState();
        kit::Init init;
        init.type = kit::RendererType::OpenGL;
        init.width = kWidth;
        init.height = kHeight;
        init.resetFlags = resetFlags;
        init.readsWaitForTheGpu = before;
        init.timeViewsAlways = before;
        init.swapBuffers = [&d] { SDL_GL_SwapWindow(d.window); };
        init.windowSize = [&d](uint32_t& w, uint32_t& h) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(d.window, &dw, &dh);
            w = uint32_t(dw);
            h = uint32_t(dh);
        };
        started = kit::init(init);
    }
    ~KitOnWindow() {
        if (started) kit::shutdown();
        if (Display::get().ok()) startRowOnDefaultState();
    }
};

// The bare loop's rate for each setting, for the other rows' "of_bare"; the engine's empty frame's, for
// the game's "of_empty".
double gBareFps[2] = {0, 0};
double gEmptyFps[2] = {0, 0};

}  // namespace

static void BareClearAndSwap(benchmark::State& state) {
    Display& d = Display::get();
    if (!d.ok()) {
        state.SkipWithError("no GL window");
        return;
    }
    const bool multisampled = state.range(0) == kMultisampled;
    startRowOnDefaultState();
    GLuint fbo = 0, color = 0, depth = 0;
    if (multisampled) {
        glCreateRenderbuffers(1, &color);
        glCreateRenderbuffers(1, &depth);
        glNamedRenderbufferStorageMultisample(color, 2, GL_RGBA8, kWidth, kHeight);
        glNamedRenderbufferStorageMultisample(depth, 2, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (multisampled) {
            glBlitNamedFramebuffer(fbo, 0, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
        }
        SDL_GL_SwapWindow(d.window);
    }
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gBareFps[multisampled ? 1 : 0] = double(state.iterations()) / seconds;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo != 0) glDeleteFramebuffers(1, &fbo);
    const GLuint rbs[2] = {color, depth};
    glDeleteRenderbuffers(2, rbs);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

namespace {

// The CPU time all of the process's threads have used: the game's and llvmpipe's rasteriser threads, which
// share the cores. Less disturbed than the frame's wall time on a machine loaded by other work.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times `frame` and reports its rate, and its share of the bare loop's rate with the same setting.
// Also reports the mean GPU time of each view the kit measured, in milliseconds, as "gpu_<view name>"
// (the views' names with blanks as underscores; "gpu_<number>" for a view without one).
template <typename Frame>
double runFrames(benchmark::State& state, bool multisampled, Frame&& frame) {
    std::array<double, kit::kMaxViews> gpuNanoseconds{};
    std::array<uint32_t, kit::kMaxViews> gpuFrames{};
    const double processStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        const kit::Stats* stats = kit::getStats();
        for (kit::ViewId id = 0; id < kit::kMaxViews; ++id) {
            if (!(stats->gpuTimedViews & (1u << id))) continue;
            gpuNanoseconds[id] += double(stats->gpuTimeView[id]);
            ++gpuFrames[id];
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processSeconds = processCpuSeconds() - processStart;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    constexpr double kMillisecondsPerSecond = 1e3;
    state.counters["cpu_all_ms"] =
        processSeconds * kMillisecondsPerSecond / double(std::max<int64_t>(1, state.iterations()));
    const double bare = gBareFps[multisampled ? 1 : 0];
    if (bare > 0) state.counters["of_bare"] = double(state.iterations()) / seconds / bare;
    constexpr double kNanosecondsPerMillisecond = 1e6;
    for (kit::ViewId id = 0; id < kit::kMaxViews; ++id) {
        if (gpuFrames[id] == 0) continue;
        std::string name = kit::getStats()->viewName[id];
        if (name.empty()) name = std::to_string(id);
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters["gpu_" + name] = gpuNanoseconds[id] / gpuFrames[id] / kNanosecondsPerMillisecond;
    }
    return double(state.iterations()) / seconds;
}

}  // namespace

// The kit alone: one view cleared and presented, no renderer and no UI.
static void KitClearAndPresent(benchmark::State& state) {
    const bool multisampled = state.range(0) == kMultisampled;
    KitOnWindow kitWindow(multisampled ? kit::kResetMsaaX2 : kit::kResetNone);
    if (!kitWindow.started) {
        state.SkipWithError("no GL window or kit");
        return;
    }
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x7F7F7FFF);
    runFrames(state, multisampled, [] {
        kit::touch(0);
        kit::frame();
    });
}

static void EngineEmptyFrame(benchmark::State& state) {
    const bool multisampled = state.range(0) == kMultisampled;
    KitOnWindow kitWindow(kit::kResetNone);
    if (!kitWindow.started) {
        state.SkipWithError("no GL window or kit");
        return;
    }
    orvel::AppState app;
    app.width = kWidth;
    app.height = kHeight;
    app.keyboard = std::make_unique<orvel::Keyboard>();
    app.mouse = std::make_unique<orvel::Mouse>();
    orvel::Renderer renderer;
    const glm::mat4 identity(1.0f);
    renderer.beginFrame(app);
    renderer.render(identity, identity);
    // The game applies the reset flags the renderer asks for (2× multisampling) at its first event.
    kit::reset(kWidth, kHeight, multisampled ? app.resetFlags : kit::kResetNone);
    gEmptyFps[multisampled ? 1 : 0] = runFrames(state, multisampled, [&] {
        renderer.beginFrame(app);
        renderer.render(identity, identity);
    });
}

// The game as it runs: engine and game context on the window, the default mission loaded in a sandbox
// of the built game's data, frames through the game's own frame function.
static void GameDefaultMissionFrame(benchmark::State& state) {
    const bool multisampled = state.range(0) == kMultisampled;
    const bool before = state.range(1) == kBefore;
    const bool shell = state.range(2) == kWithSkyAndHud;
    const bool parts = state.range(3) == kByParts;
    const bool skyInBands = state.range(4) == kSkyInBands;
    const bool developerWindow = state.range(5) == kDeveloperWindowShown;
    const bool uiSolidRuns = state.range(6) == kUiSolidRunsApart;
    KitOnWindow kitWindow(kit::kResetNone, before);
    if (!kitWindow.started) {
        state.SkipWithError("no GL window or kit");
        return;
    }
    testsupport::GameSandbox sandbox;
    sandbox.useDefaultMission();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(sandbox.gameDir());
    orvel::AppState app;
    app.width = kWidth;
    app.height = kHeight;
    app.keyboard = std::make_unique<orvel::Keyboard>();
    app.mouse = std::make_unique<orvel::Mouse>();
    app.fileReader = std::make_unique<orvel::FileReader>();
    halvo::Sky::drawnInBands = !before && skyInBands;
    orvel::UiContext::solidRunsApart = !before && uiSolidRuns;
    {
        halvo::EngineContext engine(&app);
        halvo::GameContext game(&engine);
        engine.meshSelectables()->setPassEveryFrame(before);
        engine.meshRenderers()->setDrawParts(parts);
        game.loadMission(halvo::GameContext::kDefaultMission);
        uint32_t frameNumber = 0;
        constexpr auto kSettleLimit = std::chrono::seconds(120);
        const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
        bool settled = false;
        while (!settled && std::chrono::steady_clock::now() < deadline) {
            frameNumber = halvo::runGameFrame(engine, game, app, frameNumber);
            settled = halvo::missionDrawnInFull(game, engine) && engine.loaderScheduler()->pendingCount() == 0 &&
                      engine.physicsWorld()->bodiesAtRest();
        }
        if (!settled) {
            state.SkipWithError("the default mission was not drawn in full and at rest in time");
        } else {
            // The player's squad selected, as a player mostly has it: the panel's cells and the rings.
            std::vector<halvo::EntityId> squad;
            const halvo::GameWorld& world = game.world();
            for (uint16_t i = 0; i < world.objectCount(); ++i) {
                const auto* unit = dynamic_cast<const halvo::Unit*>(world.objectAt(world.denseSlots()[i]));
                if (unit != nullptr && unit->faction() == halvo::kPlayerFaction) squad.push_back(unit->entityId());
            }
            game.restoreSelection(0, squad);
            game.showHud = shell;
            game.worldDrawing().setShowSky(shell);
            if (!developerWindow) halvo::setDeveloperWindowShown(false);
            // As the event pump applies them in the game: the reset flags the renderer asks for.
            kit::reset(kWidth, kHeight, multisampled ? app.resetFlags : kit::kResetNone);
            const uint64_t passes = engine.meshSelectables()->passesDrawn();
            const double fps = runFrames(state, multisampled,
                                         [&] { frameNumber = halvo::runGameFrame(engine, game, app, frameNumber); });
            const double empty = gEmptyFps[multisampled ? 1 : 0];
            if (empty > 0) state.counters["of_empty"] = fps / empty;
            // Picking passes per frame: 1 before, and now next to none with the pointer and camera still.
            state.counters["picks"] = double(engine.meshSelectables()->passesDrawn() - passes) /
                                      double(std::max<int64_t>(1, state.iterations()));
        }
        kit::frame();
        kit::frame();
    }
    halvo::Sky::drawnInBands = true;
    orvel::UiContext::solidRunsApart = true;
    halvo::setDeveloperWindowShown(true);
    std::error_code error;
    std::filesystem::current_path(previous, error);
}

// The large mission (missions/battlefield.as, 10,000 soldiers on the 1,024-unit map) at its start
// camera over the map's middle, once both armies have marched in and everything is drawn: the game
// paused there, so that the row is the frame's drawing (terrain tiles, soldiers, trees, minimap, HUD)
// and not the ticks of the battle, with the game's own choice of multisampling (none on llvmpipe).
static void GameBattlefieldFrame(benchmark::State& state) {
    KitOnWindow kitWindow(kit::kResetNone);
    if (!kitWindow.started) {
        state.SkipWithError("no GL window or kit");
        return;
    }
    testsupport::GameSandbox sandbox;
    std::filesystem::copy_file(std::filesystem::path(HALVO_GAME_DIR) / "missions" / "battlefield.as",
                               sandbox.gameDir() / "missions" / "battlefield.as");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(sandbox.gameDir());
    orvel::AppState app;
    app.width = kWidth;
    app.height = kHeight;
    app.keyboard = std::make_unique<orvel::Keyboard>();
    app.mouse = std::make_unique<orvel::Mouse>();
    app.fileReader = std::make_unique<orvel::FileReader>();
    {
        halvo::EngineContext engine(&app);
        halvo::GameContext game(&engine);
        game.loadMission("battlefield");
        constexpr uint16_t kSoldiers = 10000;
        uint32_t frameNumber = 0;
        constexpr auto kSettleLimit = std::chrono::seconds(600);
        const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
        bool settled = false;
        while (!settled && std::chrono::steady_clock::now() < deadline) {
            frameNumber = halvo::runGameFrame(engine, game, app, frameNumber);
            settled = game.world().objectCount() >= kSoldiers && halvo::missionDrawnInFull(game, engine) &&
                      engine.loaderScheduler()->pendingCount() == 0;
        }
        if (!settled) {
            state.SkipWithError("the battlefield was not drawn in full in time");
        } else {
            game.simulation().clock().setPaused(true);
            kit::reset(kWidth, kHeight, app.resetFlags);
            runFrames(state, false, [&] { frameNumber = halvo::runGameFrame(engine, game, app, frameNumber); });
            state.counters["objects"] = game.world().objectCount();
        }
        kit::frame();
        kit::frame();
    }
    std::error_code error;
    std::filesystem::current_path(previous, error);
}

BENCHMARK(BareClearAndSwap)->Arg(0)->Arg(kMultisampled)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(KitClearAndPresent)->Arg(0)->Arg(kMultisampled)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(EngineEmptyFrame)->Arg(0)->Arg(kMultisampled)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(GameDefaultMissionFrame)
    ->ArgNames({"msaa", "before", "shell", "parts", "sky_bands", "dev_window", "ui_solid"})
    ->ArgsProduct({{0, kMultisampled},
                   {0, kBefore},
                   {0, kWithSkyAndHud},
                   {kByParts},
                   {kSkyInBands},
                   {kDeveloperWindowShown},
                   {kUiSolidRunsApart}})
    // Each of the frame's parts switched off alone, without multisampling, to read its cost.
    ->Args({0, 0, kWithSkyAndHud, 0, kSkyInBands, kDeveloperWindowShown, kUiSolidRunsApart})
    ->Args({0, 0, kWithSkyAndHud, kByParts, 0, kDeveloperWindowShown, kUiSolidRunsApart})
    ->Args({0, 0, kWithSkyAndHud, kByParts, kSkyInBands, 0, kUiSolidRunsApart})
    ->Args({0, 0, kWithSkyAndHud, kByParts, kSkyInBands, kDeveloperWindowShown, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(GameBattlefieldFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
