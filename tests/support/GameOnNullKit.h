#pragma once

// The whole game, engine and game context, in this process on the kit's recording null backend,
// working in a sandbox of its own. Frames run the application's frame steps; loads run on the loader
// worker, so tests run frames until what they wait for has arrived. Every frame lasts exactly one tick
// of game time (kFrameSeconds), however long it takes, unless the test paces frames otherwise: what a
// test sees never depends on how busy the machine is.

#include <chrono>
#include <filesystem>
#include <functional>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameFrame.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "kit/KitTestSupport.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/SelectionBuffer.h"
#include "support/GameSandbox.h"

namespace testsupport {

// How the machine the game runs on differs from the test's own.
struct NullKitMachine {
    // What the engine is told the machine's hardware threads are (EngineContext's argument); -1: the
    // machine's own.
    int hardwareThreads = -1;
    // The loader sleeps this long before it starts on the game's first load, as a slow disk would.
    std::chrono::milliseconds loaderDelay{0};
};

class GameOnNullKit {
public:
    static constexpr uint32_t kWidth = 1280, kHeight = 720;
    static constexpr double kFrameSeconds = halvo::TickClock::kTickSeconds;

    // `mission`: the source of "missions/default.as"; empty for the game's own default mission.
    // `prepare` may change the sandbox before the game starts in it.
    explicit GameOnNullKit(const std::string& mission = "", const std::function<void(const GameSandbox&)>& prepare = {},
                           const NullKitMachine& machine = {})
        : nullKit_(8u << 20, 2u << 20) {
        if (mission.empty()) {
            sandbox_.useDefaultMission();
        } else {
            sandbox_.writeMission("default", mission);
        }
        if (prepare) prepare(sandbox_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(sandbox_.gameDir());
        state_.width = kWidth;
        state_.height = kHeight;
        state_.keyboard = std::make_unique<orvel::Keyboard>();
        state_.mouse = std::make_unique<orvel::Mouse>();
        state_.fileReader = std::make_unique<orvel::FileReader>();
        kit::reset(kWidth, kHeight);
        engine_ = std::make_unique<halvo::EngineContext>(&state_, machine.hardwareThreads);
        if (machine.loaderDelay.count() > 0) {
            engine_->loaderScheduler()->submit([delay = machine.loaderDelay] { std::this_thread::sleep_for(delay); });
        }
        game_ = std::make_unique<halvo::GameContext>(engine_.get());
        engine_->frameTimer().setFixedFrameSeconds(kFrameSeconds);
    }

    ~GameOnNullKit() {
        game_.reset();
        engine_.reset();
        std::error_code error;
        std::filesystem::current_path(previous_, error);
    }

    bool ok() const { return nullKit_.ok; }
    halvo::EngineContext& engine() { return *engine_; }
    halvo::GameContext& game() { return *game_; }
    orvel::AppState& state() { return state_; }
    const GameSandbox& sandbox() const { return sandbox_; }

    // The world's units, in the order they entered it.
    // Where the game's camera shows the world point `p`, in window pixels.
    halvo::PixelPosition pixelOf(const glm::vec3& p) const {
        const glm::vec4 clip = game_->projectionMatrix() * game_->viewMatrix() * glm::vec4(p, 1.0f);
        return {int32_t((clip.x / clip.w + 1.0f) * 0.5f * float(kWidth)),
                int32_t((1.0f - clip.y / clip.w) * 0.5f * float(kHeight))};
    }
    // The pointer moved to `p`, no button changed.
    void mouseAt(halvo::PixelPosition p) { state_.mouse->setPosition(p.x, p.y, 0, kWidth, kHeight); }

    std::vector<halvo::Unit*> units() {
        std::vector<halvo::Unit*> found;
        const halvo::GameWorld& world = game_->world();
        for (uint16_t i = 0; i < world.objectCount(); ++i) {
            if (auto* unit = dynamic_cast<halvo::Unit*>(world.objectAt(world.denseSlots()[i]))) found.push_back(unit);
        }
        return found;
    }

    // Every later frame lasts `seconds` (0: as long as it takes).
    void setFrameSeconds(double seconds) { engine_->frameTimer().setFixedFrameSeconds(seconds); }
    halvo::Simulation& simulation() { return game_->simulation(); }

    // One frame; afterwards the presses, releases and clicks of the frame are forgotten, as the event
    // pump does before the next one.
    void frame() {
        lastFrameNumber_ = halvo::runGameFrame(*engine_, *game_, state_, lastFrameNumber_);
        if (afterFrame) afterFrame();
        if (state_.mouse) state_.mouse->beginFrame();
        if (state_.keyboard) state_.keyboard->beginFrame();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    // Runs frames until `done` holds, at most `limit` of wall time; whether it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Called after each frame, before its input is forgotten (as the application runs its sound).
    std::function<void()> afterFrame;

    // Runs frames until the clicks made have been answered (their pick read back) and their commands
    // carried out by a tick; whether they were.
    bool answerClicks() {
        if (!runUntil([&] { return !game_->clickWaiting(); })) return false;
        frame();
        return true;
    }

    // Stands in for the picking draw, which the null kit does not rasterise: from now on the picking
    // target of each frame holds the id of the unit whose position lies within `radius` pixels of the
    // spot that frame's pick points at (the nearest), or nothing.
    void pickUnitsByTheirPixels(int32_t radius) {
        engine_->renderer()->addRenderCallback(
            [this, radius](orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
                if (pass != orvel::RenderPass::Selection || !engine_->selectionBuffer()) return;
                const glm::vec2 spot = engine_->meshSelectables()->pickPosition() * glm::vec2(kWidth, kHeight);
                uint32_t id = 0;
                float nearest = float(radius);
                for (const halvo::Unit* unit : units()) {
                    const halvo::PixelPosition p = pixelOf(unit->position());
                    const float distance = glm::distance(glm::vec2(p.x, p.y), spot);
                    if (distance <= nearest) nearest = distance, id = unit->entityId();
                }
                // The target is cleared to its texels' value; a texel's bytes are the id's from the lowest.
                const uint32_t rgba = (id & 0xFFu) << 24 | (id >> 8 & 0xFFu) << 16 | (id >> 16 & 0xFFu) << 8 | id >> 24;
                kit::setViewClear(engine_->selectionBuffer()->pickingView(), kit::kClearColor | kit::kClearDepth, rgba,
                                  1.0f, 0);
            });
    }

    // Lets every queued load finish.
    void settle() { engine_->loaderScheduler()->wait(); }

private:
    testsupport::NullKit nullKit_;
    GameSandbox sandbox_;
    std::filesystem::path previous_;
    orvel::AppState state_;
    std::unique_ptr<halvo::EngineContext> engine_;
    std::unique_ptr<halvo::GameContext> game_;
    uint32_t lastFrameNumber_ = 0;
};

}  // namespace testsupport
