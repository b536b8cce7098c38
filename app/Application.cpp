/*
 * Runs the game in one of two ways: in a window on the application thread, or headless on the
 * calling thread. Both read the options kept by setGameOptions, so that call has to come first,
 * and both go through prepareState and withKit. The windowed path makes the GL context current,
 * starts the kit, settles the multisampling once the device is known and enters gameMain's frame
 * loop. The headless path checks a replay or loads a mission and runs its ticks without frames in
 * between. In both, the game and engine contexts are destroyed before the kit shuts down, because
 * they live inside the function withKit calls.
 */
#include "app/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <glm/mat4x4.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/Multisampling.h"
#include "app/ReplayRun.h"
#include "app/StartupReport.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameFrame.h"
#include "halvo/replay/ReplayFormat.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/replay/ReplayRecorder.h"
#include "halvo/replay/ReplayWatch.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/HeadlessRun.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Simulation.h"
#include "halvo/view/GameSounds.h"
#include "halvo/view/MissionDrawn.h"
#include "halvo/view/PauseMenu.h"
#include "kit/kit.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/Profiler.h"
#include "orvel/core/ProfilerTrace.h"
#include "orvel/platform/Platform.h"
#include "orvel/platform/Screenshot.h"
#include "orvel/render/Renderer.h"

namespace {

constexpr uint16_t kMainWindow = 0;
constexpr const char* kScreenshotFolder = "screenshots";
// A test setting: every frame sleeps this many milliseconds more, as on a slow machine (at most
// kMaxFrameDelayMs), so that tests can check what input does when frames are long.
constexpr const char* kFrameDelayVariable = "HALVO_TEST_FRAME_DELAY_MS";
constexpr long kMaxFrameDelayMs = 1000;

// An unset variable gives no delay. Text that strtol cannot read counts as 0, a negative number is
// raised to 0 and 5000 is cut to 1000.
std::chrono::milliseconds frameDelay() {
    const char* value = std::getenv(kFrameDelayVariable);
    if (value == nullptr) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::clamp(std::strtol(value, nullptr, 10), 0L, kMaxFrameDelayMs));
}

// These three are plain globals without a lock: they are written before the application thread
// starts and read from then on.
CommandLineOptions gOptions;
std::vector<halvo::Command> gCommands;
halvo::PlayerSettings gSettings;
// The samples of the settings' "automatic": --msaa's count, or the renderer's default.
uint32_t gAutomaticMultisample = CommandLineOptions::kDefaultMultisample;
// F12 asks for the next frame shown to be saved; application thread only.
bool gScreenshotWanted = false;

// The back buffer about to be shown, as PNG in screenshots/ of the folder the game writes to.
void saveScreenshot(const orvel::AppState& state) {
    // The state's size is the starting value; both go in by reference, so the platform can put the
    // drawable size, which may differ from the window's, in its place.
    uint32_t width = state.width, height = state.height;
    orvel::PlatformContext::instance().windowDrawableSize(width, height);
    const std::filesystem::path file =
        orvel::gameFolders().user / kScreenshotFolder / orvel::screenshotFileName(std::chrono::system_clock::now());
    if (orvel::writePng(file, orvel::readBackBuffer(width, height))) {
        orvel::logf(orvel::LogLevel::Info, "Screenshot saved to %s", file.c_str());
    }
}

// The rendering kit's reset bits for `samples` samples per pixel (0, 2, 4 or 8).
uint32_t multisampleFlags(uint32_t samples) {
    // A count outside 2, 4 and 8 ends in the default and asks for no multisampling, as 0 does.
    switch (samples) {
        case 2: return kit::kResetMsaaX2;
        case 4: return kit::kResetMsaaX4;
        case 8: return kit::kResetMsaaX8;
        default: return 0;
    }
}

// The executable's file name without its extension, with forward slashes.
std::string windowTitle(const char* argument0) {
    if (argument0 == nullptr) {
        return "";
    }
    // stem drops the folder and the last extension: /opt/games/halvo.exe gives "halvo".
    std::string stem = std::filesystem::path(argument0).stem().string();
    for (char& c : stem) {
        // Where the platform does not treat a backslash as a separator, stem keeps it as part of
        // the name: games\halvo.exe becomes "games/halvo".
        if (c == '\\') c = '/';
    }
    return stem;
}

// The services of the application state every game has, windowed or not.
void prepareState(orvel::AppState& state) {
    // Has to run before withKit, which reads debugFlags from the state and resets the file reader
    // and writer made here.
    state.allocator = &orvel::PlatformContext::instance().allocator();
    state.width = gOptions.width;
    state.height = gOptions.height;
    state.resetFlags = 0;
    // A first value from the options. The windowed path replaces it once the kit has started and
    // the device can be asked what it is.
    state.multisampleFlags = multisampleFlags(gOptions.multisample);
    state.debugFlags = 0;
    state.fileReader = std::make_unique<orvel::FileReader>();
    state.fileWriter = std::make_unique<orvel::FileWriter>();
    state.keyboard = std::make_unique<orvel::Keyboard>();
    state.mouse = std::make_unique<orvel::Mouse>();
}

// Runs `game` between the kit's start and its shutdown, which also writes the profiler's trace.
int withKit(const kit::Init& init, bool profiling, orvel::AppState& state, const std::function<int()>& game) {
    if (!kit::init(init)) {
        throw std::runtime_error(init.type == kit::RendererType::Null
                                     ? "Failed to initialise the rendering kit's null backend"
                                     : "Failed to initialise the renderer (OpenGL 4.5 is required)");
    }
    kit::setDebug(state.debugFlags);
    // The same shutdown when the game fails to start (the error then reaches the platform layer).
    const auto shutDown = [&] {
        // The order matters: the kit stops first, then the trace is written from the profiler's
        // recording, and after that the profiler may be destroyed. The state outlives this call,
        // so its file services are dropped by hand at the end.
        kit::shutdown();
        if (profiling && !gOptions.traceFile.empty()) {
            orvel::profiler::writeChromeTrace(gOptions.traceFile);
        }
        if (profiling) {
            orvel::profiler::destroy();
        }
        state.fileReader.reset();
        state.fileWriter.reset();
    };
    int result = 0;
    try {
        result = game();
    } catch (...) {
        // By the time this handler runs, the locals of game() have been unwound, so its contexts
        // are gone before the kit shuts down, just as after a normal return.
        shutDown();
        throw;
    }
    shutDown();
    return result;
}

// The seed, the mission and the command file's commands, as every game starts.
void startGame(halvo::GameContext& game) {
    const uint64_t seed = gameSeed(gOptions, std::chrono::system_clock::now());
    // The seed is set before the mission loads and before any command is given. It is logged as
    // well, so that a game seeded from the clock can be played again with --seed.
    game.world().setSeed(seed);
    orvel::logf(orvel::LogLevel::Info, "Simulation seed %llu (%s)", static_cast<unsigned long long>(seed),
                gOptions.seed ? "--seed" : "from the clock");
    game.loadMission(gOptions.mission.empty() ? halvo::GameContext::kDefaultMission : gOptions.mission);
    // The commands are handed over in the order of the list, after the mission has been asked for.
    for (const halvo::Command& command : gCommands) game.simulation().give(command);
    // Passes the optional on as it is; without --ticks it holds no tick.
    game.simulation().stopAt(gOptions.lastTick);
}

// The run's last line, on standard output alone.
void printRunEnd(const halvo::GameContext& game) {
    std::printf("%s\n", halvo::runEndLine(game.simulation(), game.world()).c_str());
    // Standard output is usually buffered in blocks when it goes to a pipe or a file; flushing
    // hands the line on at once.
    std::fflush(stdout);
}

}  // namespace

void setGameOptions(const CommandLineOptions& options, std::vector<halvo::Command> commands,
                    const halvo::PlayerSettings& settings) {
    gOptions = options;
    gCommands = std::move(commands);
    gSettings = settings;
}

int applicationThreadMain(int argc, char** argv) {
    StartupReport& report = StartupReport::instance();
    report.stage("application thread started");
    orvel::AppState& state = orvel::appState();
    orvel::PlatformContext& platform = orvel::PlatformContext::instance();
    prepareState(state);
    const uint32_t startWidth = gOptions.width, startHeight = gOptions.height;

    // When the profiler is not created, profiling stays false and withKit skips both the trace and
    // the profiler's destruction, even if --trace was given.
    const bool profiling = orvel::profiler::create();
    if (profiling) {
        orvel::profiler::setThreadName("Application thread");
    }
    platform.setWindowTitle(kMainWindow, windowTitle(argc > 0 ? argv[0] : nullptr));
    // In full screen the window keeps the size the platform gave it.
    if (!gOptions.fullscreen) platform.setWindowSize(kMainWindow, startWidth, startHeight);

    // The OpenGL backend needs a current context on the thread that starts it, so this comes
    // before withKit.
    if (!platform.makeContextCurrent()) {
        throw std::runtime_error("Failed to make the GL context current on the application thread");
    }
    report.stage("GL context current");
    kit::Init init;
    init.type = kit::RendererType::OpenGL;
    init.width = startWidth;
    init.height = startHeight;
    init.resetFlags = state.resetFlags;
    // The picture is taken before the swap, because the back buffer's contents are undefined
    // afterwards. The flag is cleared first, so one key press saves one picture.
    init.swapBuffers = [&platform, &state] {
        if (gScreenshotWanted) {
            gScreenshotWanted = false;
            saveScreenshot(state);
        }
        platform.swapBuffers();
    };
    init.windowSize = [&platform](uint32_t& width, uint32_t& height) { platform.windowDrawableSize(width, height); };
    return withKit(init, profiling, state, [&] {
        report.stage("rendering kit initialised");
        const kit::Caps& caps = *kit::getCaps();
        // The command line wins over the settings; where neither asks, the renderer decides.
        const std::optional<uint32_t> asked =
            gOptions.multisampleGiven ? std::optional<uint32_t>(gOptions.multisample) : gSettings.multisample;
        const MultisampleChoice multisample = chooseMultisample(asked, caps.deviceName, caps.softwareRenderer);
        // What the pause menu falls back to when the player picks "automatic". Without --msaa it
        // is worked out as if nothing had been asked, so a setting of 8 in use now does not leak
        // into it.
        gAutomaticMultisample = gOptions.multisampleGiven
                                    ? gOptions.multisample
                                    : chooseMultisample(std::nullopt, caps.deviceName, caps.softwareRenderer).samples;
        if (!multisample.reason.empty()) orvel::log(orvel::LogLevel::Info, multisample.reason.c_str());
        // Replaces the value prepareState took from the options. It is done before gameMain, so
        // the first frame already uses the settled count.
        state.multisampleFlags = multisampleFlags(multisample.samples);
        return gameMain(argc, argv, state);
    });
}

int headlessMain() {
    orvel::AppState& state = orvel::appState();
    prepareState(state);
    const bool profiling = orvel::profiler::create();
    if (profiling) orvel::profiler::setThreadName("Application thread");
    kit::Init init;
    init.type = kit::RendererType::Null;
    init.width = uint16_t(gOptions.width);
    init.height = uint16_t(gOptions.height);
    return withKit(init, profiling, state, [&] {
        orvel::setGameServices(state.allocator, state.fileReader.get());
        halvo::EngineContext engine(&state);
        // The inner block ends the game before the engine context it points to, and result is
        // declared outside it to outlast both the game and its recorder.
        int result = 0;
        {
            halvo::GameContext game(&engine);
            if (!gOptions.replayFile.empty()) {
                // A replay check takes the place of a normal run: startGame is not called, no
                // recorder is made and the check's result becomes the exit code.
                result = checkReplay(game, gOptions);
                kit::frame();
                kit::frame();
                return result;
            }
            // Made before startGame, so that it is in place when the seed, the mission and the
            // commands go in. Being declared after the game, it is also destroyed before it.
            const std::unique_ptr<halvo::ReplayRecorder> recorder = recordGame(game, gOptions);
            startGame(game);
            if (halvo::waitUntilReady(game.simulation(), *engine.loaderScheduler())) {
                // What the loads handed the kit is carried out once, as a frame would.
                kit::frame();
                // Without --ticks the last tick is empty and the run has no tick limit from the
                // command line.
                halvo::runTicksBackToBack(game.simulation(), game.world(), gOptions.lastTick);
                printRunEnd(game);
            } else {
                orvel::log(orvel::LogLevel::Error,
                           "Headless: the mission's script or the navigation mesh did not load; no tick ran");
                result = 1;
            }
            kit::frame();
            kit::frame();
        }
        return result;
    });
}

int gameMain(int, char**, orvel::AppState& state) {
    int result = 0;
    orvel::setGameServices(state.allocator, state.fileReader.get());
    orvel::PlatformContext::instance().setMouseCursorVisible(kMainWindow, false);
    {
        StartupReport& report = StartupReport::instance();
        halvo::EngineContext engine(&state);
        report.stage("engine context built");
        {
            halvo::GameContext game(&engine);
            report.stage("game context built (terrain loaded)");
            game.setSettings(gSettings);
            const std::filesystem::path settingsFile = halvo::defaultPlayerSettingsFile();
            halvo::GameSounds sounds(game, settingsFile);
            // What the menu changes of the window takes effect at once; the rest stays as it is.
            halvo::PlayerSettings shown = gSettings;
            halvo::PauseMenu menu(game, sounds, settingsFile, [&](const halvo::PlayerSettings& settings) {
                orvel::PlatformContext& platform = orvel::PlatformContext::instance();
                if (settings.multisample != shown.multisample) {
                    // An empty setting means automatic and takes the count settled when the kit
                    // started.
                    state.multisampleFlags = multisampleFlags(settings.multisample.value_or(gAutomaticMultisample));
                }
                if (settings.fullscreen != shown.fullscreen)
                    platform.setWindowFullscreen(kMainWindow, settings.fullscreen);
                // A size picked in full screen is not applied to the window right away. The last
                // condition covers leaving full screen: the size is then set even if the numbers
                // are the same, for example still 1280x720.
                if (!settings.fullscreen && (settings.width != shown.width || settings.height != shown.height ||
                                             settings.fullscreen != shown.fullscreen)) {
                    platform.setWindowSize(kMainWindow, settings.width, settings.height);
                }
                shown = settings;
            });
            std::unique_ptr<halvo::ReplayRecorder> recorder;
            std::unique_ptr<halvo::ReplayWatch> watch;
            std::string why;
            bool playing = true;
            if (!gOptions.replayFile.empty()) {
                halvo::Replay replay;
                std::unique_ptr<halvo::ReplayPlayer> player;
                // A replay can be refused when it is read or when it is started. Both ways leave
                // player null and the reason in why, so one test below handles them.
                if (readPlayableReplay(gOptions.replayFile, replay, why)) {
                    player = playReplay(game, std::move(replay), gOptions.replayFile, why);
                }
                if (player) {
                    watch = std::make_unique<halvo::ReplayWatch>(game, std::move(player));
                } else {
                    std::fprintf(stderr, "halvo: --replay: %s\n", why.c_str());
                    orvel::log(orvel::LogLevel::Error, why.c_str());
                    // Clearing playing skips the frame loop but not the cleanup after it, so a
                    // refused replay still leaves in the normal order, with exit code 2.
                    result = CommandLine::kExitUsage;
                    playing = false;
                }
            } else {
                // A recorder is made when a game is played, not when a replay is watched.
                recorder = recordGame(game, gOptions);
                startGame(game);
            }
            // A replay picked in the developer window is watched from the next frame on; one refused
            // leaves the game as it was.
            std::optional<std::filesystem::path> wanted;
            game.replayFolder = replayFolder();
            // The callback just notes the file. The switch happens at the top of the next pass
            // through the loop, so the game is not replaced while one of its own frames is still
            // running.
            game.watchReplay = [&wanted](const std::filesystem::path& file) { wanted = file; };
            const std::chrono::milliseconds delay = frameDelay();
            uint32_t lastFrameNumber = 0;
            uint32_t frameCount = 0;
            bool missionRan = false;
            while (playing && !orvel::pumpEvents(state)) {
                if (wanted) {
                    halvo::Replay replay;
                    if (readPlayableReplay(*wanted, replay, why)) {
                        // The old recorder and watch both belong to the game that is about to be
                        // taken over, so they go before playReplay starts on it. Reading the file
                        // comes first, so an unreadable one costs neither.
                        recorder.reset();
                        watch.reset();
                        std::unique_ptr<halvo::ReplayPlayer> player = playReplay(game, std::move(replay), *wanted, why);
                        if (player) watch = std::make_unique<halvo::ReplayWatch>(game, std::move(player));
                    }
                    if (!watch) {
                        orvel::log(orvel::LogLevel::Error, why.c_str());
                        game.showNotice("Cannot watch the replay: " + why);
                    }
                    wanted.reset();
                }
                if (watch) watch->beforeFrame();
                // Just raises the flag; the picture is saved in the kit's swap callback, where the
                // finished frame is in the back buffer.
                if (game.settings().keys.pressed(*state.keyboard, halvo::KeyAction::Screenshot))
                    gScreenshotWanted = true;
                // Asked before the frame runs and passed to frameDone after it. Without a report
                // the question is skipped.
                const bool drawsEverything = report.enabled() && halvo::missionDrawnInFull(game, engine);
                orvel::profiler::markFrame();
                {
                    orvel::profiler::ScopedCpuSample frameSample("Game frame");
                    // Each call's result goes into the next call, starting from 0.
                    lastFrameNumber = halvo::runGameFrame(engine, game, state, lastFrameNumber);
                    sounds.update(state);
                    menu.update(state);
                }
                // Quitting from the menu leaves before the tick test, so no run-end line is
                // printed for it.
                if (menu.quitChosen()) break;
                if (delay.count() > 0) std::this_thread::sleep_for(delay);
                ++frameCount;
                // Tests for at least the tick rather than for equality, so the loop also ends if
                // the count has moved past it between two frames.
                if (gOptions.lastTick && game.simulation().tick() >= *gOptions.lastTick) {
                    printRunEnd(game);
                    break;
                }
                // The rest of the pass serves the start-up report alone.
                if (!report.enabled()) continue;
                if (frameCount == 1) report.stage("first frame");
                // The mission may still be absent in the first frames. The flag makes this stage
                // be reported once, in the first frame that finds the mission loaded.
                if (!missionRan && game.mission() != nullptr &&
                    game.mission()->state() == halvo::Mission::State::Loaded) {
                    missionRan = true;
                    report.stage("LoadMission ran");
                }
                // The report can end the run itself by returning true.
                if (report.frameDone(drawsEverything, frameCount)) break;
            }
            // The callback refers to wanted, a local that is destroyed before the game is, so it
            // is taken away while both still exist.
            game.watchReplay = {};
            // Flush what is still in flight before the game and the services go.
            kit::frame();
            kit::frame();
        }
    }
    return result;
}
