// The game's frame on the null backend (CPU time: game update, logic, physics, instance updates, the
// kit's recording), with the default mission and with a large one, and the cost of "Reload mission".
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "game/GameOnNullKit.h"
#include "halvo/game/GameObject.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Mission.h"
#include "halvo/game/Unit.h"

using gametest::GameOnNullKit;

namespace {

constexpr int kScaleSoldiers = 2000, kScaleTrees = 2000;

// Soldiers on a grid one unit apart above the ground, trees on the grid between them.
std::string scaleMission() {
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << kScaleSoldiers << "; ++i) {\n"
      << "        Human@ h = Human(i % 2 == 0 ? UnitFaction::GoodGuys : UnitFaction::BadGuys);\n"
      << "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
      << "                                    float(i % 45) - 22, 2.2, float(i / 45) - 22, 1));\n"
      << "    }\n"
      << "    for (int i = 0; i < " << kScaleTrees << "; ++i) {\n"
      << "        Animal@ t = Animal();\n"
      << "        t.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
      << "                                    float(i % 45) - 21.5, 0.3, float(i / 45) - 21.5, 1));\n"
      << "    }\n"
      << "}\n";
    return s.str();
}

// Loads the mission and runs frames until it is populated and every soldier has come to rest.
bool startAndSettle(GameOnNullKit& game, size_t objects) {
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.runUntil([&] { return game.game().world().objectCount() == objects; })) return false;
    game.settle();
    halvo::GameWorld& world = game.game().world();
    return game.runUntil(
        [&] {
            for (uint16_t i = 0; i < world.objectCount(); ++i) {
                auto* unit = dynamic_cast<halvo::Unit*>(world.objectAt(world.denseSlots()[i]));
                if (unit != nullptr && unit->rigidBody()->body() != nullptr && unit->rigidBody()->body()->isActive()) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(300));
}

}  // namespace

static void DefaultMissionFrame(benchmark::State& state) {
    GameOnNullKit game;
    if (!game.ok() || !startAndSettle(game, 31)) {
        state.SkipWithError("the default mission did not load or settle");
        return;
    }
    for (auto _ : state) game.frame();
}
BENCHMARK(DefaultMissionFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void ScaleMissionFrame(benchmark::State& state) {
    GameOnNullKit game(scaleMission());
    if (!game.ok() || !startAndSettle(game, kScaleSoldiers + kScaleTrees)) {
        state.SkipWithError("the large mission did not load or settle");
        return;
    }
    for (auto _ : state) game.frame();
}
BENCHMARK(ScaleMissionFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// "Reload mission" with the large mission: the world cleared and every object made again by the
// script (the module is already loaded, so "LoadMission" runs in the reload's frame).
static void ScaleMissionReload(benchmark::State& state) {
    GameOnNullKit game(scaleMission());
    if (!game.ok() || !startAndSettle(game, kScaleSoldiers + kScaleTrees)) {
        state.SkipWithError("the large mission did not load or settle");
        return;
    }
    // The two halves reported apart: the world's clear and the script run.
    using Clock = std::chrono::steady_clock;
    Clock::duration clearing{}, scripting{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        game.game().loadMission(halvo::GameContext::kDefaultMission);
        const Clock::time_point cleared = Clock::now();
        game.game().mission()->update();
        clearing += cleared - start;
        scripting += Clock::now() - cleared;
    }
    const auto perIteration = [&](Clock::duration total) {
        return benchmark::Counter(std::chrono::duration<double, std::milli>(total).count() /
                                  double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
    };
    state.counters["clear_ms"] = perIteration(clearing);
    state.counters["script_ms"] = perIteration(scripting);
}
BENCHMARK(ScaleMissionReload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same reload followed by the frame that puts the new soldiers' bodies where the script placed
// them and steps the world once: what the player waits for after pressing "Reload mission".
static void ScaleMissionReloadAndFrame(benchmark::State& state) {
    GameOnNullKit game(scaleMission());
    if (!game.ok() || !startAndSettle(game, kScaleSoldiers + kScaleTrees)) {
        state.SkipWithError("the large mission did not load or settle");
        return;
    }
    for (auto _ : state) {
        game.game().loadMission(halvo::GameContext::kDefaultMission);
        game.game().mission()->update();
        game.frame();
    }
}
BENCHMARK(ScaleMissionReloadAndFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
