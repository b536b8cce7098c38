// The game's frame on the null backend (CPU time: game update, logic, physics, instance updates, the
// kit's recording), with the default mission and with a large one, the cost of "Reload mission", and
// the cost of units walking and of squad orders.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "halvo/sim/GameObject.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/MakingWay.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Squad.h"
#include "halvo/sim/Unit.h"
#include "halvo/sim/UnitWalk.h"
#include "orvel/navigation/NavigationCrowd.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;

namespace {

constexpr int kScaleSoldiers = 2000, kScaleTrees = 2000;

// Soldiers of one side (so that nobody fights) on a grid one unit apart above the ground, trees on
// the grid between them.
std::string scaleMission() {
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << kScaleSoldiers << "; ++i) {\n"
      << "        Human@ h = Human();\n"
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

// Walking: the steering of 2000 walking soldiers, the path queries of a squad of 100 ordered in one
// click, and the frames of soldiers walking, physics included.
namespace {

constexpr int kSquadSize = 100;
// The squad's corner of the field and the point across the field it is sent to and back from.
const glm::vec3 kSquadCorner(-20.0f, 0.5f, -20.0f), kFarCorner(15.0f, 0.5f, 15.0f);

// A 10 by 10 block of soldiers one unit apart in the south-west corner of the field.
std::string squadMission() {
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << kSquadSize << "; ++i) {\n"
      << "        Human@ h = Human();\n"
      << "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
      << "                                    " << kSquadCorner.x << " + float(i % 10), 2.2, " << kSquadCorner.z
      << " + float(i / 10), 1));\n"
      << "    }\n"
      << "}\n";
    return s.str();
}

std::vector<halvo::Unit*> unitsOf(halvo::GameWorld& world) {
    std::vector<halvo::Unit*> units;
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        if (auto* unit = dynamic_cast<halvo::Unit*>(world.objectAt(world.denseSlots()[i]))) units.push_back(unit);
    }
    return units;
}

std::vector<halvo::EntityId> idsOf(const std::vector<halvo::Unit*>& units) {
    std::vector<halvo::EntityId> ids;
    for (const halvo::Unit* unit : units) ids.push_back(unit->entityId());
    return ids;
}

bool anyWalking(const std::vector<halvo::Unit*>& units) {
    for (const halvo::Unit* unit : units) {
        if (unit->walk().walking()) return true;
    }
    return false;
}

// Every soldier of the large mission sent to its own place mirrored through the middle of the field.
void sendAcross(const std::vector<halvo::Unit*>& units) {
    for (halvo::Unit* unit : units) {
        const glm::vec3 at((*unit->transform()->getWorldMatrix())[3]);
        unit->moveTo(glm::vec3(-at.x, at.y, -at.z));
    }
}

}  // namespace

// One frame's steering of 2000 walking soldiers, without the physics step: the world stands still
// between the iterations, and the frame time given is 0 so that no soldier counts as stalled.
static void SteeringOf2000WalkingSoldiers(benchmark::State& state) {
    GameOnNullKit game(scaleMission());
    if (!game.ok() || !startAndSettle(game, kScaleSoldiers + kScaleTrees)) {
        state.SkipWithError("the large mission did not load or settle");
        return;
    }
    halvo::GameWorld& world = game.game().world();
    const std::vector<halvo::Unit*> units = unitsOf(world);
    sendAcross(units);
    size_t walking = 0;
    for (const halvo::Unit* unit : units) walking += unit->walk().walking() ? 1 : 0;
    if (walking < size_t(kScaleSoldiers) * 9 / 10) {
        state.SkipWithError("the soldiers found no paths");
        return;
    }
    for (auto _ : state) halvo::steerUnits(world, 0.0f);
    state.counters["walking"] = double(walking);
}
BENCHMARK(SteeringOf2000WalkingSoldiers)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The path queries of a right click on a squad of 100: formation, matching and one query each, from
// one corner of the field to the other.
static void OrderASquadOf100(benchmark::State& state) {
    GameOnNullKit game(squadMission());
    if (!game.ok() || !startAndSettle(game, kSquadSize)) {
        state.SkipWithError("the squad did not load or settle");
        return;
    }
    halvo::GameWorld& world = game.game().world();
    const std::vector<halvo::EntityId> squad = idsOf(unitsOf(world));
    for (auto _ : state) halvo::orderSquad(world, squad, kFarCorner);
    state.counters["walking"] = double(anyWalking(unitsOf(world)) ? squad.size() : 0);
    // Memory a walking soldier holds for its walk: its path record, and its agent in the crowd.
    const orvel::NavigationPath& path = unitsOf(world).front()->path();
    state.counters["path_bytes_per_unit"] =
        double(path.corridor.capacity() * sizeof(dtPolyRef) + path.points.capacity() * sizeof(glm::vec3));
    state.counters["crowd_bytes_per_agent"] = double(orvel::NavigationCrowd::bytesPerAgent());
}
BENCHMARK(OrderASquadOf100)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Whole frames, physics included, while the squad of 100 walks across the field and back; the orders
// themselves are not timed. `making_way` 0 leaves standing soldiers where they stand (MakingWay.h).
static void FrameWithASquadOf100Walking(benchmark::State& state) {
    halvo::setMakingWay(state.range(0) != 0);
    GameOnNullKit game(squadMission());
    if (!game.ok() || !startAndSettle(game, kSquadSize)) {
        state.SkipWithError("the squad did not load or settle");
        return;
    }
    halvo::GameWorld& world = game.game().world();
    const std::vector<halvo::Unit*> units = unitsOf(world);
    const std::vector<halvo::EntityId> squad = idsOf(units);
    bool out = false;
    for (auto _ : state) {
        if (!anyWalking(units)) {
            state.PauseTiming();
            out = !out;
            halvo::orderSquad(world, squad, out ? kFarCorner : kSquadCorner + glm::vec3(4.5f, 0.0f, 4.5f));
            state.ResumeTiming();
        }
        game.frame();
    }
    halvo::setMakingWay(true);
}
BENCHMARK(FrameWithASquadOf100Walking)
    ->ArgName("making_way")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Whole frames, physics included, of the large mission while its 2000 soldiers walk across the field;
// `making_way` as above.
static void FrameWith2000SoldiersWalking(benchmark::State& state) {
    halvo::setMakingWay(state.range(0) != 0);
    GameOnNullKit game(scaleMission());
    if (!game.ok() || !startAndSettle(game, kScaleSoldiers + kScaleTrees)) {
        state.SkipWithError("the large mission did not load or settle");
        return;
    }
    const std::vector<halvo::Unit*> units = unitsOf(game.game().world());
    sendAcross(units);
    for (auto _ : state) game.frame();
    halvo::setMakingWay(true);
}
BENCHMARK(FrameWith2000SoldiersWalking)
    ->ArgName("making_way")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
