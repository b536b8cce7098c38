#include "app/Application.h"

#include <filesystem>
#include <glm/mat4x4.hpp>
#include <string>

#include "app/StartupReport.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameFrame.h"
#include "halvo/game/Mission.h"
#include "halvo/game/MissionDrawn.h"
#include "kit/kit.h"
#include "orvel/core/Profiler.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"

namespace {

constexpr uint16_t kMainWindow = 0;
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

// The executable's file name without its extension, with forward slashes.
std::string windowTitle(const char* argument0) {
    if (argument0 == nullptr) {
        return "";
    }
    std::string stem = std::filesystem::path(argument0).stem().string();
    for (char& c : stem) {
        if (c == '\\') c = '/';
    }
    return stem;
}

}  // namespace

int applicationThreadMain(int argc, char** argv) {
    StartupReport& report = StartupReport::instance();
    report.stage("application thread started");
    orvel::AppState& state = orvel::appState();
    orvel::PlatformContext& platform = orvel::PlatformContext::instance();
    state.allocator = &platform.allocator();
    state.width = kWidth;
    state.height = kHeight;
    state.resetFlags = 0;
    state.debugFlags = 0;
    state.fileReader = std::make_unique<orvel::FileReader>();
    state.fileWriter = std::make_unique<orvel::FileWriter>();

    const bool profiling = orvel::profiler::create();
    if (profiling) {
        orvel::profiler::setThreadName("Application thread");
    }
    platform.setWindowTitle(kMainWindow, windowTitle(argc > 0 ? argv[0] : nullptr));
    platform.setWindowSize(kMainWindow, kWidth, kHeight);
    state.keyboard = std::make_unique<orvel::Keyboard>();
    state.mouse = std::make_unique<orvel::Mouse>();

    if (!platform.makeContextCurrent()) {
        throw std::runtime_error("Failed to make the GL context current on the application thread");
    }
    report.stage("GL context current");
    kit::Init init;
    init.type = kit::RendererType::OpenGL;
    init.width = kWidth;
    init.height = kHeight;
    init.resetFlags = state.resetFlags;
    init.swapBuffers = [&platform] { platform.swapBuffers(); };
    init.windowSize = [&platform](uint32_t& width, uint32_t& height) { platform.windowDrawableSize(width, height); };
    if (!kit::init(init)) {
        throw std::runtime_error("Failed to initialise the renderer (OpenGL 4.5 is required)");
    }
    kit::setDebug(state.debugFlags);
    report.stage("rendering kit initialised");

    // The same shutdown when the game fails to start (the error then reaches the platform layer).
    const auto shutDown = [&] {
        kit::shutdown();
        if (profiling) {
            orvel::profiler::destroy();
        }
        state.fileReader.reset();
        state.fileWriter.reset();
    };
    int result = 0;
    try {
        result = gameMain(argc, argv, state);
    } catch (...) {
        shutDown();
        throw;
    }
    shutDown();
    return result;
}

int gameMain(int, char**, orvel::AppState& state) {
    orvel::setGameServices(state.allocator, state.fileReader.get());
    orvel::PlatformContext::instance().setMouseCursorVisible(kMainWindow, false);
    {
        StartupReport& report = StartupReport::instance();
        halvo::EngineContext engine(&state);
        report.stage("engine context built");
        {
            halvo::GameContext game(&engine);
            report.stage("game context built (terrain loaded)");
            game.loadMission(halvo::GameContext::kDefaultMission);
            uint32_t lastFrameNumber = 0;
            uint32_t frameCount = 0;
            bool missionRan = false;
            while (!orvel::pumpEvents(state)) {
                const bool drawsEverything = report.enabled() && halvo::missionDrawnInFull(game, engine);
                lastFrameNumber = halvo::runGameFrame(engine, game, state, lastFrameNumber);
                ++frameCount;
                if (!report.enabled()) continue;
                if (frameCount == 1) report.stage("first frame");
                if (!missionRan && game.mission() != nullptr &&
                    game.mission()->state() == halvo::Mission::State::Loaded) {
                    missionRan = true;
                    report.stage("LoadMission ran");
                }
                if (report.frameDone(drawsEverything, frameCount)) break;
            }
            // Flush what is still in flight before the game and the services go.
            kit::frame();
            kit::frame();
        }
    }
    return 0;
}
